// OBJ export of the vertex arrays: the file opens in assimp with the
// geometry it was given, grouped by variant slot.
#include "maptest.h"
#include "vtxarray.h"

#include <map>
#include <set>
#include <tuple>
#include <vector>

namespace
{
    using namespace maptest;

    // Vertex arrays without buffer objects: their data in memory copies.
    struct testva
    {
        vtxarray va;
        std::vector<vertex> verts;
        std::vector<ushort> indices;
        std::vector<elementset> sets;


        int addvert(const vec &pos, float u, float v)
        {
            vertex vx;
            memset(&vx, 0, sizeof(vx));
            vx.pos = pos;
            vx.u = u;
            vx.v = v;
            verts.push_back(vx);
            return int(verts.size()) - 1;
        }

        // A quad as two triangles on slot tex.
        void addquad(int tex, const vec &a, const vec &b, const vec &c, const vec &d)
        {
            int base = int(verts.size());
            addvert(a, 0, 0);
            addvert(b, 1, 0);
            addvert(c, 1, 1);
            addvert(d, 0, 1);
            if(sets.empty() || sets.back().texture != tex)
            {
                elementset es;
                memset(&es, 0, sizeof(es));
                es.texture = ushort(tex);
                sets.push_back(es);
            }
            for(int k : { 0, 1, 2, 0, 2, 3 }) indices.push_back(ushort(base + k));
            sets.back().length[1] += 6;
        }

        // The data goes into pool buffers of its own, as a build leaves it.
        vtxarray *finish()
        {
            va.eslist = sets.data();
            va.texs = int(sets.size());
            va.verts = int(verts.size());
            va.tris = int(indices.size()) / 3;
            va.voffset = 0;
            vtxarray *vap = &va;
            genvbo(VBO_VBUF, verts.data(), int(verts.size() * sizeof(vertex)), &vap, 1);
            genvbo(VBO_EBUF, indices.data(), int(indices.size() * sizeof(ushort)), &vap, 1);
            return &va;
        }

        ~testva()
        {
            destroyvbo(va.vbuf);
            destroyvbo(va.ebuf);
            va.eslist = nullptr;
        }
    };

    // The faces of the box from lo to hi: sides on slot 12, top and bottom
    // on slot 3.
    void addbox(testva &t, const vec &lo, const vec &hi)
    {
        vec p[8];
        loopi(8) p[i] = vec(i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z);
        t.addquad(12, p[0], p[2], p[6], p[4]);
        t.addquad(12, p[1], p[5], p[7], p[3]);
        t.addquad(12, p[0], p[4], p[5], p[1]);
        t.addquad(12, p[2], p[3], p[7], p[6]);
        t.addquad(3, p[0], p[1], p[3], p[2]);
        t.addquad(3, p[4], p[6], p[7], p[5]);
    }

    int infocount(const std::string &info, const std::string &key)
    {
        size_t pos = info.find(key);
        return pos == std::string::npos ? -1 : atoi(info.c_str() + pos + key.size());
    }

    // The arrays of each test are its own: the world's are dropped first.
    struct worldobj : maptest
    {
        void SetUp() override
        {
            maptest::SetUp();
            clearvas(worldroot);
        }

        void TearDown() override
        {
            valist.setsize(0);
            maptest::TearDown();
        }
    };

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
        EXPECT_LT(obj.find("g slot3\nusemtl slot3\n\n"), obj.find("g slot12\nusemtl slot12\n\n"));
        std::string mtl = testsupport::readfile(home.file("level.mtl"));
        EXPECT_EQ(mtl.rfind("# mtl file of Drovik 2 level\n\nnewmtl slot3\nmap_Kd ", 0), 0u) << mtl;

        // Corners of one slot that share position and texture coordinate are
        // one vertex once joined.
        std::map<int, std::set<std::tuple<float, float, float, float, float>>> corners;
        int faces = 0;
        for(testva *t : { &a, &b })
            for(size_t s = 0, i = 0; s < t->sets.size(); s++)
                for(int k = 0; k < t->sets[s].length[1]; k++, i++)
                {
                    const vertex &v = t->verts[t->indices[i]];
                    corners[t->sets[s].texture].insert(std::make_tuple(v.pos.x, v.pos.y, v.pos.z, v.u, v.v));
                    if(k % 3 == 0) faces++;
                }
        int verts = 0;
        for(auto &c : corners) verts += int(c.second.size());

        testsupport::runresult info = testsupport::shell("assimp info '" + home.file("level.obj") + "' --join-identical-vertices");
        ASSERT_EQ(info.status, 0) << info.output;
        EXPECT_EQ(infocount(info.output, "Meshes:"), 2) << info.output;
        EXPECT_EQ(infocount(info.output, "Faces:"), faces) << info.output;
        EXPECT_EQ(infocount(info.output, "Vertices:"), verts) << info.output;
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
        EXPECT_NE(obj.find("\nv 0.750 0 -0.500\n"), std::string::npos) << obj;
        EXPECT_NE(obj.find("\nvt 0.250000 0.250000\n"), std::string::npos) << obj;
        EXPECT_NE(obj.find("\nf 3/3 2/2 1/1\n"), std::string::npos) << obj;
    }

    TEST_F(worldobj, namesleavingthehomedirectoryarerefused)
    {
        string name = "../escape";
        std::string out = capturestdout([&] { writeobj(name); });
        EXPECT_NE(out.find("is not valid"), std::string::npos) << out;
        EXPECT_FALSE(testsupport::fileexists(home.path + "/../escape.obj"));
    }
}
