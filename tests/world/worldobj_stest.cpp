// OBJ export of the vertex arrays: the file opens in assimp with the
// geometry it was given, grouped by variant slot.
#include "objexport.h"

#include <map>
#include <set>
#include <tuple>
#include <vector>

namespace
{
    using namespace maptest;
    using namespace objexport;

    // Reads the number after the first occurrence of the key; atoi skips the blanks between them.
    // A missing key gives -1, which no real count equals.
    int infocount(const std::string &info, const std::string &key)
    {
        size_t pos = info.find(key);
        return pos == std::string::npos ? -1 : atoi(info.c_str() + pos + key.size());
    }

    TEST_F(worldobj, exportopensinassimpwithitsgeometry)
    {
        testva a, b;
        addbox(a, vec(0, 0, 0), vec(1024, 512, 64));
        addbox(b, vec(512, 256, 0), vec(600, 300, 64));
        valist.add(a.finish());
        valist.add(b.finish());

        string name = "level";
        writeobj(name);
        std::string obj = testsupport::readfile(home.file("level.obj"));
        ASSERT_FALSE(obj.empty());
        EXPECT_EQ(obj.rfind("# obj file of Drovik 2 level\n\nmtllib level.mtl\n\n", 0), 0u) << obj.substr(0, 80);
        EXPECT_NE(obj.find("\nv 0 0 0\n"), std::string::npos) << "(512, 256, 0) is the centre of the floor";
        // Groups are ordered by slot number: 3 comes before 12, although as text slot12 would sort
        // first.
        EXPECT_LT(obj.find("g slot3\nusemtl slot3\n\n"), obj.find("g slot12\nusemtl slot12\n\n"));
        std::string mtl = testsupport::readfile(home.file("level.mtl"));
        EXPECT_EQ(mtl.rfind("# mtl file of Drovik 2 level\n\nnewmtl slot3\nmap_Kd ", 0), 0u) << mtl;

        // Corners of one slot that share position and texture coordinate are
        // one vertex once joined.
        std::map<int, std::set<std::tuple<float, float, float, float, float>>> corners;
        int faces = 0;
        // Counts from the input what assimp should report. Within one testva, i runs on from set
        // to set because their indices lie one after another, while k restarts with each set.
        for(testva *t : { &a, &b })
            for(size_t s = 0, i = 0; s < t->sets.size(); s++)
                for(int k = 0; k < t->sets[s].length[1]; k++, i++)
                {
                    const vertex &v = t->verts[t->indices[i]];
                    // Keyed by slot, so a corner used by two slots counts twice, and one that both
                    // boxes share within a slot counts once.
                    corners[t->sets[s].texture].insert(std::make_tuple(v.pos.x, v.pos.y, v.pos.z, v.u, v.v));
                    if(k % 3 == 0) faces++;
                }
        int verts = 0;
        for(auto &c : corners) verts += int(c.second.size());

        testsupport::runresult info = testsupport::shell("assimp info '" + home.file("level.obj") + "' --join-identical-vertices");
        ASSERT_EQ(info.status, 0) << info.output;
        // Two vertex arrays went in, but the meshes follow the slots, so each slot's triangles
        // from both boxes form one mesh.
        EXPECT_EQ(infocount(info.output, "Meshes:"), 2) << info.output;
        EXPECT_EQ(infocount(info.output, "Faces:"), faces) << info.output;
        EXPECT_EQ(infocount(info.output, "Vertices:"), verts) << info.output;
        // The export centres the floor and makes height the second axis. World y, 512 long,
        // spreads over the first axis from -256, and world x, 1024 long, over the third from -512.
        EXPECT_NE(info.output.find("Minimum point      (-256.000000 0.000000 -512.000000)"), std::string::npos) << info.output;
    }

    TEST_F(worldobj, emptyworldwritesonlytheheaders)
    {
        string name = "empty";
        writeobj(name);
        EXPECT_EQ(testsupport::readfile(home.file("empty.obj")), "# obj file of Drovik 2 level\n\nmtllib empty.mtl\n\n\n\n");
        EXPECT_EQ(testsupport::readfile(home.file("empty.mtl")), "# mtl file of Drovik 2 level\n\n");
    }

    TEST_F(worldobj, coordinatesarewholeorthreedecimals)
    {
        testva t;
        t.addquad(1, vec(0, 0, 0), vec(1, 0, 0), vec(1, 1.5f, 0), vec(0, 1, 0));
        t.verts[0].u = 0.25f;
        t.verts[0].v = 0.75f;
        valist.add(t.finish());
        string name = "coords";
        writeobj(name);
        std::string obj = testsupport::readfile(home.file("coords.obj"));
        // The bounds are 1 by 1.5, so their middle is (0.5, 0.75), and a corner lies 0.75 from it
        // along y and 0.5 along x. The whole number 0 is written without decimals.
        EXPECT_NE(obj.find("\nv 0.750 0 -0.500\n"), std::string::npos) << obj;
        // The second texture coordinate is flipped: 1 - 0.75 = 0.25.
        EXPECT_NE(obj.find("\nvt 0.250000 0.250000\n"), std::string::npos) << obj;
        EXPECT_NE(obj.find("\nf 3/3 2/2 1/1\n"), std::string::npos) << obj;
    }

    TEST_F(worldobj, namesleavingthehomedirectoryarerefused)
    {
        string name = "../escape";
        // The refusal is a printed message, and no file may appear in the folder above the home
        // directory.
        std::string out = capturestdout([&] { writeobj(name); });
        EXPECT_NE(out.find("is not valid"), std::string::npos) << out;
        EXPECT_FALSE(testsupport::fileexists(home.path + "/../escape.obj"));
    }
}
