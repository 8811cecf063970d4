// Models drawn in a real window on the render path KORVEX_SHADERPATH names:
// the same picture whichever way the bones are computed and the vertices
// skinned, a skeletal pose that puts a vertex where its bone takes it, an
// entity skinned once however often a frame draws it, transparent models
// drawn far before near, an entity behind a wall left out by its occlusion
// query, and a ragdoll that falls, settles on the floor and stops at the
// time it is given.
#include "cameraworld.h"
#include "modeltest.h"
#include "models.h"
#include "shaderenv.h"
#include "game.h"
#include "glcaps.h"
#include "physics.h"
#include "ragdoll.h"
#include "rendercull.h"
#include "renderframe.h"
#include "shader.h"

#include <cmath>

namespace
{
    using namespace vaworlds;
    const int W = shaderenv::WIDTH, H = shaderenv::HEIGHT;

    struct drawtest : cameraworld::cameratest
    {
        testsupport::tempdir scratch;
        string savedhome;
        int savedmillis = lastmillis, savedgpuskel = gpuskel, savedmatskel = matskel;
        bool savedvbo = hasVBO;

        void SetUp() override
        {
            cameratest::SetUp();
            modeltest::usefixtures();
            copystring(savedhome, homedir);
            sethomedir(shaderenv::home().c_str());
            fov = 90;
            place(vec(480, 400, 520), 0);
        }

        void TearDown() override
        {
            capturestdout([] { clear_mdls(); });
            hasVBO = savedvbo;
            gpuskel = savedgpuskel;
            matskel = savedmatskel;
            lastmillis = savedmillis;
            copystring(homedir, savedhome);
            cameratest::TearDown();
        }

        // The view of the camera without the world: cleared, the frame's
        // matrices, view volume and depth test set up, then the draws.
        template<class F> std::vector<uchar> view(F draw, bool clear = true)
        {
            if(clear) shaderenv::clearframe();
            aspect = float(W) / H;
            curfov = fov;
            fovy = 2 * atan2(tan(curfov / 2 * RAD), aspect) / RAD;
            farplane = 2 * worldsize;
            project(fovy, aspect, farplane);
            transplayer();
            readmatrices();
            setenvmatrix();
            visiblecubes();
            glEnable(GL_CULL_FACE);
            glEnable(GL_DEPTH_TEST);
            glEnable(GL_TEXTURE_2D);
            // No fog within the view (the model shaders fade into it as the
            // world's do).
            glFogi(GL_FOG_MODE, GL_LINEAR);
            glFogf(GL_FOG_START, 0);
            glFogf(GL_FOG_END, 1e6f);
            if(defaultshader && renderpath != R_FIXEDFUNCTION) defaultshader->set();
            draw();
            glDisable(GL_CULL_FACE);
            glDisable(GL_DEPTH_TEST);
            EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
            std::vector<uchar> rgb(W * H * 3);
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            glReadPixels(0, 0, W, H, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
            return rgb;
        }

        // The pixels that are not the black background.
        static int covered(const std::vector<uchar> &f)
        {
            int n = 0;
            for(size_t i = 0; i < f.size(); i += 3) if(f[i] > 8 || f[i + 1] > 8 || f[i + 2] > 8) n++;
            return n;
        }

        // Pixels of two pictures differing by more than a few steps in any channel.
        static int differing(const std::vector<uchar> &a, const std::vector<uchar> &b, int tolerance)
        {
            int n = 0;
            for(size_t i = 0; i < a.size(); i += 3)
            {
                bool differs = false;
                loopk(3) if(abs(int(a[i + k]) - int(b[i + k])) > tolerance) differs = true;
                n += differs;
            }
            return n;
        }

        // Vertices in buffer objects or in memory: the models' buffers are
        // made again the other way.
        void usebuffers(bool buffers)
        {
            if(hasVBO == buffers || !savedvbo) return;
            cleanupmodels();
            hasVBO = buffers;
        }

        static void draw(const char *name, const vec &o, int anim, dynent *d = nullptr, float yaw = 0, float trans = 1, int flags = 0)
        {
            rendermodel(nullptr, name, anim, o, nullptr, yaw, 0, flags, d, nullptr, 0, 0, trans);
        }
    };

    // The ways of skinning, with the vertices in buffer objects or, as
    // where the driver has none, in memory.
    struct skinning { const char *name; int gpu, mat; bool buffers; };
    const skinning SKINNINGS[] = { { "cpu, matrices", 0, 1, true }, { "cpu, dual quaternions", 0, 0, true },
                                   { "gpu, matrices", 1, 1, true }, { "gpu, dual quaternions", 1, 0, true },
                                   { "cpu, dual quaternions, in memory", 0, 0, false },
                                   { "gpu, matrices, in memory", 1, 1, false } };
}

TEST_F(drawtest, eachskinningdrawsthesamepicture)
{
    struct shown { const char *model; vec at; int anim, millis; float yaw; };
    // The crate is static; the ribbon loops its four frames (drawn 150 ms
    // in, half way from its 30 to its 60 degree frame); the boxes and the
    // figure are caught in their bend and walk.
    const shown models[] = {
        { "crate", vec(480, 412, 520), ANIM_MAPMODEL | ANIM_LOOP, 0, 30 },
        { "test/bar", vec(480, 410, 517), ANIM_IDLE | ANIM_LOOP, 150, 0 },
        { "test/twobox", vec(480, 410, 517), ANIM_IDLE | ANIM_LOOP, 170, 30 },
        { "player", vec(480, 420, 512), ANIM_FORWARD | ANIM_LOOP, 310, 60 },
    };
    for(const shown &s : models)
    {
        SCOPED_TRACE(s.model);
        std::vector<uchar> first;
        for(const skinning &k : SKINNINGS)
        {
            SCOPED_TRACE(k.name);
            gpuskel = k.gpu;
            matskel = k.mat;
            usebuffers(k.buffers);
            lastmillis = 10000 + s.millis;
            std::vector<uchar> f = view([&] { draw(s.model, s.at, s.anim, nullptr, s.yaw); });
            EXPECT_GT(covered(f), 30) << "the model is in the picture";
            if(first.empty()) first = f;
            else EXPECT_LE(differing(first, f, 12), 6) << "the same picture as " << SKINNINGS[0].name;
        }
        usebuffers(true);
    }
    EXPECT_EQ(shaderenv::console().find("error"), std::string::npos) << shaderenv::console();
}

// The glare scene sees a model only where it glares: with its glare off it
// is drawn black (still hiding what glares behind it), with the default
// glare it is nowhere brighter than in the normal view. Each way of
// skinning has its glare variant. The glare scene is the shader path's.
TEST_F(drawtest, intheglaresceneamodelshowsonlyitsglare)
{
    if(renderpath == R_FIXEDFUNCTION) GTEST_SKIP() << "the fixed path draws no glare scene";
    struct shown { const char *model; vec at; int anim; };
    const shown models[] = {
        { "crate", vec(480, 412, 520), ANIM_MAPMODEL | ANIM_LOOP },
        { "test/bar", vec(480, 410, 517), ANIM_IDLE | ANIM_LOOP },
        { "player", vec(480, 420, 512), ANIM_FORWARD | ANIM_LOOP },
    };
    for(const shown &s : models)
    {
        SCOPED_TRACE(s.model);
        animmodel *m = (animmodel *)loadmodel(s.model);
        ASSERT_NE(m, nullptr);
        for(const skinning &k : SKINNINGS)
        {
            if(!k.buffers) continue;
            SCOPED_TRACE(k.name);
            gpuskel = k.gpu;
            matskel = k.mat;
            lastmillis = 10000;
            std::vector<uchar> normal = view([&] { draw(s.model, s.at, s.anim); });
            glaring = true;
            std::vector<uchar> glared = view([&] { draw(s.model, s.at, s.anim); });
            m->setglare(0, 0);
            std::vector<uchar> dark = view([&] { draw(s.model, s.at, s.anim); });
            m->setglare(1, 1);
            glaring = false;
            EXPECT_GT(covered(normal), 30) << "the model is in the picture";
            EXPECT_EQ(covered(dark), 0) << "without glare the model is black";
            int brighter = 0;
            for(size_t i = 0; i < normal.size(); i++) brighter += glared[i] > normal[i] + 8;
            EXPECT_EQ(brighter, 0) << "the glare is a part of the model's own light";
        }
    }
}

TEST_F(drawtest, askeletalposeputsavertexwhereitsbonetakesit)
{
    // The ribbon's corner (2, 0, 16) hangs on the tip joint at (0, 0, 8);
    // frame 1 turns the tip 30 degrees about x (the file's rotation, seen
    // through the mirrored y), taking the corner to (2, -8 sin 30, 8 + 8 cos 30).
    animmodel *bar = (animmodel *)loadmodel("test/bar");
    ASSERT_NE(bar, nullptr);
    skelmodel::skelmeshgroup *g = (skelmodel::skelmeshgroup *)bar->parts[0]->meshes;
    const float theta = 30 * RAD;
    const vec expected(2, -8 * sinf(theta), 8 + 8 * cosf(theta));
    for(int mat : { 1, 0 })
    {
        SCOPED_TRACE(mat ? "matrices" : "dual quaternions");
        gpuskel = 0;
        matskel = mat;
        lastmillis = 20000 + 100;
        view([&] { draw("test/bar", vec(480, 410, 517), ANIM_IDLE | ANIM_LOOP, nullptr); });
        // The skinned vertices of the last draw, in the mesh's own units.
        uchar *data = hasVBO ? g->vdata : g->vbocache[0].vdata;
        ASSERT_NE(data, nullptr);
        skelmodel::skelmesh *m = (skelmodel::skelmesh *)g->meshes[0];
        const vec &corner = *(const vec *)&data[(m->voffset + 5) * g->vertsize];
        EXPECT_NEAR(corner.x, expected.x, 1e-3f);
        EXPECT_NEAR(corner.y, expected.y, 1e-3f);
        EXPECT_NEAR(corner.z, expected.z, 1e-3f);
        // The root's corner (2, 0, 0) does not move.
        const vec &base = *(const vec *)&data[(m->voffset + 1) * g->vertsize];
        EXPECT_NEAR(base.dist(vec(2, 0, 0)), 0, 1e-4f);
    }
}

TEST_F(drawtest, anentitydrawntwiceinaframeisskinnedonce)
{
    gpuskel = 0;
    matskel = 1;
    animmodel *player = (animmodel *)loadmodel("player");
    ASSERT_NE(player, nullptr);
    skelmodel::skelmeshgroup *g = (skelmodel::skelmeshgroup *)player->parts[0]->meshes;
    fpsent d; // a body as the game draws it: a player record
    lastmillis = 30000;
    view([&] { draw("player", vec(480, 420, 512), ANIM_FORWARD | ANIM_LOOP, &d); });
    uchar *data = hasVBO ? g->vdata : nullptr;
    if(!data) loopi(skelmodel::skelmeshgroup::MAXVBOCACHE) if(g->vbocache[i].vdata && g->vbocache[i].millis == lastmillis) data = g->vbocache[i].vdata;
    ASSERT_NE(data, nullptr);
    // A mark in the skinned vertices: a second skinning would overwrite it.
    const vec mark(-12345, 0, 0);
    *(vec *)data = mark;
    int entries = modeltest::skeletonof(player)->skelcache.length();
    view([&] { draw("player", vec(480, 420, 512), ANIM_FORWARD | ANIM_LOOP, &d); }, false);
    EXPECT_EQ(*(vec *)data, mark) << "the second draw of the frame skinned again";
    EXPECT_EQ(modeltest::skeletonof(player)->skelcache.length(), entries) << "one set of bones for both draws";
    // In the next frame the pose moves on and the vertices are skinned anew.
    lastmillis += 60;
    view([&] { draw("player", vec(480, 420, 512), ANIM_FORWARD | ANIM_LOOP, &d); });
    EXPECT_NE(*(vec *)data, mark);
}

TEST_F(drawtest, transparentmodelsaredrawnfarbeforenear)
{
    // Two flat-coloured crates half transparent, the red one in front of the
    // blue one. Each lays down its depth before its colour: the far one is
    // only seen through the near one if it went first.
    std::string red = shaderenv::solidimage("red.png", 4, 4, 255, 0, 0), blue = shaderenv::solidimage("blue.png", 4, 4, 0, 0, 255);
    for(const char *colour : { "red", "blue" })
    {
        std::string file = "data/models/tint/" + std::string(colour) + "/obj.lua";
        testsupport::shell("mkdir -p '" + shaderenv::home() + "/data/models/tint/" + colour + "'");
        testsupport::writefile(shaderenv::home() + "/" + file,
                               "obj.dir('crate') obj.load('crate.obj') obj.skin('*', '../../test/" + std::string(colour) +
                               ".png') CAPI.mdlfullbright(1)");
    }
    (void)red;
    (void)blue;
    const vec nearpos(480, 416, 520), farpos(480, 440, 520);
    auto overlap = [&](bool batched)
    {
        std::vector<uchar> f = view([&]
        {
            if(batched) startmodelbatches();
            // Submitted near first: the batch puts them in order.
            draw("tint/red", nearpos, ANIM_MAPMODEL, nullptr, 0, 0.5f);
            draw("tint/blue", farpos, ANIM_MAPMODEL, nullptr, 0, 0.5f);
            if(batched) endmodelbatches();
        });
        const uchar *p = &f[((H / 2) * W + W / 2) * 3];
        return std::vector<int>{ p[0], p[1], p[2] };
    };
    std::vector<int> batched = overlap(true);
    EXPECT_GT(batched[0], 100) << "the red one in front";
    EXPECT_GT(batched[2], 40) << "the blue one seen through it: it was drawn first";
    // Drawn at once, in the order given, the near one hides the far one.
    std::vector<int> direct = overlap(false);
    EXPECT_GT(direct[0], 100);
    EXPECT_LT(direct[2], 10);
}

TEST_F(drawtest, anentitybehindawallisleftoutbyitsocclusionquery)
{
    // A wall of 64-cubes across y = 448..512 between the camera and the
    // entity's place; the same entity in the open for comparison. The crate
    // ten times its size: 40 units across, some 16 pixels at 160.
    testsupport::shell("mkdir -p '" + shaderenv::home() + "/data/models/bigcrate'");
    testsupport::writefile(shaderenv::home() + "/data/models/bigcrate/obj.lua",
                           "obj.dir('crate') obj.load('crate.obj') obj.skin('*', 'skin.png') CAPI.mdlscale(1000)");
    int oldoqfrags = oqfrags;
    for(bool walled : { true, false })
    {
        SCOPED_TRACE(walled ? "behind the wall" : "in the open");
        emptyworld(10);
        if(walled) for(int x = 256; x < 768; x += 64) for(int z = 384; z < 768; z += 64) solid(x, 448, z, 64, 1);
        allchanged(false);
        fpsent d;
        const vec at(480, 560, 520);
        int drawn = 0;
        loopi(3)
        {
            lastmillis = 40000 + 16 * i;
            shaderenv::drawframe();
            int before = d.lastrendered;
            view([&] { draw("bigcrate", at, ANIM_MAPMODEL, &d, 0, 1, MDL_CULL_QUERY); }, false);
            drawn += d.lastrendered != before;
        }
        if(!hasOQ || !oqfrags) { EXPECT_EQ(drawn, 3); continue; }
        // The first frame draws it inside its query; behind the wall that
        // query saw nothing, so the frames after only query its box.
        EXPECT_EQ(drawn, walled ? 1 : 3);
        if(walled) { EXPECT_GT(d.occluded, 0); }
    }
    oqfrags = oldoqfrags;
}

TEST_F(drawtest, aragdolldroppedonthefloorsettlesandstopsatitstime)
{
    // A floor: the world below z = 512 solid.
    emptyworld(10);
    for(int x = 0; x < 1024; x += 512) for(int y = 0; y < 1024; y += 512) solid(x, y, 0, 512, 1);
    allchanged(false);
    float oldgravity = GRAVITY;
    GRAVITY = 200;
    gpuskel = 0;
    animmodel *player = (animmodel *)loadmodel("player");
    ASSERT_NE(player, nullptr);
    fpsent d;
    d.o = vec(480, 440, 560);
    lastmillis = 50000;
    // The dying draw starts the ragdoll from the pose drawn.
    view([&] { draw("player", d.feetpos(), ANIM_DYING | ANIM_RAGDOLL, &d); });
    ASSERT_NE(d.ragdoll, nullptr);
    ragdolldata &r = *d.ragdoll;
    float start = r.center.z;
    int contact = 0;
    curtime = 10;
    for(int t = 0; t < 4000; t += 10)
    {
        lastmillis += 10;
        int before = r.collidemillis;
        moveragdoll(&d);
        if(!before && r.collidemillis) contact = lastmillis;
    }
    curtime = 0;
    EXPECT_LT(r.center.z, start - 4) << "it fell";
    loopv(r.skel->verts) EXPECT_GE(r.verts[i].pos.z, 512 - 0.5f) << "vertex " << i << " is not in the floor";
    EXPECT_LT(r.center.z, 512 + 12) << "it lies on the floor";
    ASSERT_GT(contact, 0) << "it touched the floor";
    EXPECT_EQ(r.collidemillis, contact + 1500) << "it stops 1.5 s after its last first contact";
    // Past that time nothing moves any more.
    vec frozen = r.verts[0].pos;
    curtime = 10;
    loopi(20)
    {
        lastmillis += 10;
        moveragdoll(&d);
    }
    curtime = 0;
    EXPECT_EQ(r.verts[0].pos, frozen);
    // Drawn without the ragdoll flag, the figure follows its ragdoll.
    view([&] { draw("player", d.feetpos(), ANIM_DYING, &d); });
    cleanragdoll(&d);
    GRAVITY = oldgravity;
}
