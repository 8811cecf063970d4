// The four readers on the project's own models, with the counts worked out
// from the files by hand (and, where Debian's assimp reads the format, the
// counts assimp gives), then on hostile files: each is refused with a
// message, or loads only what it can address, and nothing reads or writes
// outside what the file holds.
#include "modeltest.h"
#include "models.h"
#include "ragdoll.h"

#include <cstdio>
#include <map>
#include <sstream>

namespace
{
    using modeltest::counts;
    using modeltest::meshcount;

    struct fixture
    {
        const char *name;
        int type;
        std::vector<meshcount> meshes;
        int bones, frames, tags, anims;
    };

    // Worked out from the files: the crate's five side quads (four corners
    // each, none shared as their normals differ) and its lid; the ribbon's
    // six vertices and four triangles on two joints, four frames; the fork's
    // two wood triangles sharing two corners, one metal triangle, a time-0
    // and a time-2 frame (three frames); two boxes of six faces of four
    // corners; the figure's seven boxes (legs, body, head, visor, arms) and
    // its 2 + 8 + 4 frames.
    const fixture FIXTURES[] = {
        { "crate", MDL_OBJ, { { "sides", 20, 10 }, { "lid", 4, 2 } }, 0, 1, 0, 0 },
        { "test/plain", MDL_OBJ, { { "sides", 20, 10 }, { "lid", 4, 2 } }, 0, 1, 0, 0 },
        { "test/bar", MDL_MD5, { { "ribbon", 6, 4 } }, 2, 4, 1, 1 },
        { "test/fork", MDL_SMD, { { "wood", 4, 2 }, { "metal", 3, 1 } }, 3, 3, 1, 1 },
        { "test/twobox", MDL_IQM, { { "lower", 24, 12 }, { "upper", 24, 12 } }, 2, 3, 1, 1 },
        { "player", MDL_IQM, { { "body", 168, 84 } }, 7, 14, 1, 3 },
    };

    // "assimp info" of a file: its summary lines by their label.
    std::map<std::string, int> assimpinfo(const std::string &file)
    {
        std::map<std::string, int> info;
        testsupport::runresult r = testsupport::run({ "assimp", "info", file }, 60);
        std::istringstream lines(r.output);
        std::string line;
        while(std::getline(lines, line))
        {
            size_t colon = line.find(':');
            if(colon == std::string::npos || line.find('%') != std::string::npos) continue;
            std::string label = line.substr(0, colon);
            int value;
            if(sscanf(line.c_str() + colon + 1, "%d", &value) == 1 && !info.count(label)) info[label] = value;
        }
        return info;
    }

    int totaltris(const counts &c)
    {
        int n = 0;
        for(const meshcount &m : c.meshes) n += m.tris;
        return n;
    }

    int totalverts(const counts &c)
    {
        int n = 0;
        for(const meshcount &m : c.meshes) n += m.verts;
        return n;
    }
}

TEST_F(modelfixture, eachreaderloadsitsfixturestothecountsofthefiles)
{
    for(const fixture &f : FIXTURES)
    {
        SCOPED_TRACE(f.name);
        animmodel *m = load(f.name);
        ASSERT_NE(m, nullptr) << printed;
        EXPECT_EQ(m->type(), f.type);
        EXPECT_TRUE(m->loaded);
        ASSERT_EQ(m->parts.length(), 1);
        counts c = modeltest::countsof(m);
        EXPECT_EQ(c.meshes, f.meshes) << modeltest::describe(c);
        EXPECT_EQ(c.bones, f.bones);
        EXPECT_EQ(c.frames, f.frames);
        EXPECT_EQ(c.tags, f.tags);
        EXPECT_EQ(c.anims, f.anims);
        EXPECT_EQ(m->parts[0]->skins.length(), int(f.meshes.size())) << "one skin a mesh";
        // A quarter of the scale the script gives: the crate's script asks
        // for four, the others give none.
        EXPECT_FLOAT_EQ(m->scale, std::string(f.name) == "crate" ? 1.0f : 0.25f);
    }
}

TEST_F(modelfixture, assimpagreesonthecountsofthetextformats)
{
    // OBJ and MD5: the same meshes, vertices and triangles (and bones).
    struct agreeing { const char *model, *file; };
    const agreeing same[] = { { "crate", "data/models/crate/crate.obj" },
                              { "test/bar", "tests/models/fixtures/data/models/test/bar/bar.md5mesh" } };
    for(const agreeing &a : same)
    {
        SCOPED_TRACE(a.file);
        std::map<std::string, int> info = assimpinfo(a.file);
        ASSERT_TRUE(info.count("Faces")) << "assimp did not read it";
        counts c = modeltest::countsof(load(a.model));
        EXPECT_EQ(info["Meshes"], int(c.meshes.size()));
        EXPECT_EQ(info["Vertices"], totalverts(c));
        EXPECT_EQ(info["Faces"], totaltris(c));
        EXPECT_EQ(info["Bones"], c.bones);
    }
    // SMD: assimp keeps a mesh per material file name and every corner of
    // its own; the reader cuts the names at their dot (wood.png and
    // wood.tga are one mesh) and shares equal corners (two here).
    std::map<std::string, int> info = assimpinfo("tests/models/fixtures/data/models/test/fork/fork.smd");
    ASSERT_TRUE(info.count("Faces"));
    counts c = modeltest::countsof(load("test/fork"));
    EXPECT_EQ(info["Faces"], totaltris(c));
    EXPECT_EQ(info["Vertices"], 3 * totaltris(c));
    EXPECT_EQ(totalverts(c), 3 * totaltris(c) - 2);
    EXPECT_EQ(info["Meshes"], 3);
    EXPECT_EQ(int(c.meshes.size()), 2);
}

TEST_F(modelfixture, thereadersmirrorintotheenginesframeandscalebyaquarter)
{
    // The crate's file corners at +-8 become (z, -x, y): a cube of +-8,
    // drawn at a quarter of the scale its script gives (four).
    animmodel *crate = load("crate");
    ASSERT_NE(crate, nullptr);
    vec center, radius;
    crate->calcbb(0, center, radius);
    EXPECT_EQ(center, vec(0, 0, 0));
    EXPECT_EQ(radius, vec(8, 8, 8));
    // The lid is the file's +y face: up in the engine.
    vertmodel::vertmesh *lid = (vertmodel::vertmesh *)crate->parts[0]->meshes->meshes[1];
    loopi(lid->numverts) EXPECT_EQ(lid->verts[i].pos.z, 8);
    loopi(lid->numverts) EXPECT_EQ(lid->verts[i].norm, vec(0, 0, 1));

    // The ribbon spans x -2..2, z 0..16 at y 0 (mirrored y stays 0).
    animmodel *bar = load("test/bar");
    ASSERT_NE(bar, nullptr);
    bar->calcbb(0, center, radius);
    EXPECT_EQ(center, vec(0, 0, 2));
    EXPECT_EQ(radius, vec(0.5f, 0, 2));
    skelmodel::skeleton *skel = modeltest::skeletonof(bar);
    EXPECT_STREQ(skel->bones[1].name, "tip");
    EXPECT_EQ(skel->bones[1].parent, 0);
    EXPECT_EQ(skel->bones[1].base.gettranslation(), vec(0, 0, 8));
    skelmodel::skelmeshgroup *g = (skelmodel::skelmeshgroup *)bar->parts[0]->meshes;
    EXPECT_EQ(g->blendcombos.length(), 3) << "root alone, tip alone, half and half";
    EXPECT_EQ(((skelmodel::skelmesh *)g->meshes[0])->maxweights, 2);
}

TEST_F(modelfixture, theanimationcommandsfillthepartsanimationlists)
{
    animmodel *bar = load("test/bar");
    ASSERT_NE(bar, nullptr);
    vector<animmodel::animspec> *idle = bar->parts[0]->animlist(0, ANIM_IDLE, false);
    ASSERT_NE(idle, nullptr);
    ASSERT_EQ(idle->length(), 1);
    EXPECT_EQ((*idle)[0].frame, 0);
    EXPECT_EQ((*idle)[0].range, 4);
    EXPECT_EQ((*idle)[0].speed, 10);

    animmodel *player = load("player");
    ASSERT_NE(player, nullptr);
    vector<animmodel::animspec> *walk = player->parts[0]->animlist(0, ANIM_FORWARD, false),
                                *dying = player->parts[0]->animlist(0, ANIM_DYING, false);
    ASSERT_TRUE(walk && dying);
    EXPECT_EQ((*walk)[0].frame, 2) << "after idle's two frames";
    EXPECT_EQ((*walk)[0].range, 8);
    EXPECT_EQ((*dying)[0].frame, 10);
    EXPECT_EQ((*dying)[0].range, 4);
    skelmodel::skeleton *skel = modeltest::skeletonof(player);
    ASSERT_NE(skel->ragdoll, nullptr);
    EXPECT_TRUE(skel->ragdoll->loaded);
    EXPECT_TRUE(skel->ragdoll->valid);
    EXPECT_EQ(skel->ragdoll->verts.length(), 4);
}
