// Models with no triangles to draw, as files from elsewhere can be: an OBJ
// without faces, a point cloud, lines, an OBJ in UTF-16 (which reads as no
// lines at all), an MD5 mesh without triangles. Such a model had a box of
// radius -1e16, and a map entity showing it overflowed the ints of its
// placement box (which the sanitizer builds abort on). The OBJ files, which
// hold nothing of a model, are refused with the reason, said once; the MD5
// mesh, whose joints may still carry tags, has an empty box at its origin;
// and the entity's box is a small one around its place either way.
#include "modeltest.h"
#include "entities.h"
#include "logic_system.h"
#include "world.h"

#include <cmath>

namespace
{
    const char *const MD5NOTRIS =
        "MD5Version 10\nnumJoints 1\nnumMeshes 1\n"
        "joints {\n\t\"root\" -1 ( 0 0 0 ) ( 0 0 0 )\n}\n"
        "mesh {\n\tnumverts 0\n\tnumtris 0\n\tnumweights 0\n}\n";

    struct emptymodels : modelfixture
    {
        void SetUp() override
        {
            modelfixture::SetUp();
            printed += capturestdout([] { emptymap(10, true, nullptr, false); });
            writehome("data/models/empty/nofaces/nofaces.obj", "v 0 0 0\nv 8 0 0\nv 0 8 0\n");
            writehome("data/models/empty/nofaces/obj.lua", "obj.load('nofaces.obj')");
            writehome("data/models/empty/points/points.obj", "v 0 0 0\nv 8 0 0\nv 0 8 0\np 1 2 3\n");
            writehome("data/models/empty/points/obj.lua", "obj.load('points.obj')");
            writehome("data/models/empty/lines/lines.obj", "v 0 0 0\nv 8 0 0\nv 0 8 0\nl 1 2 3 1\nf 1 2\n");
            writehome("data/models/empty/lines/obj.lua", "obj.load('lines.obj')");
            std::string utf16 = "\xff\xfe";
            for(char c : std::string("v 0 0 0\nv 8 0 0\nv 0 8 0\nf 1 2 3\n")) utf16 += std::string(1, c) + '\0';
            writehome("data/models/empty/utf16/utf16.obj", utf16);
            writehome("data/models/empty/utf16/obj.lua", "obj.load('utf16.obj')");
            writehome("data/models/empty/notris/notris.md5mesh", MD5NOTRIS);
            writehome("data/models/empty/notris/md5.lua", "md5.load('notris.md5mesh')");
        }

        void TearDown() override
        {
            printed += capturestdout([] {
                scriptrun::results("entity_store.del_all()");
                LogicSystem::clear();
                emptymap(10, true, nullptr, false);
            });
            modelfixture::TearDown();
        }
    };

    size_t count(const std::string &text, const std::string &part)
    {
        size_t n = 0;
        for(size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
        return n;
    }

    TEST_F(emptymodels, anobjthatholdsnofaceisrefusedwiththereason)
    {
        const struct { const char *name, *message; } cases[] = {
            { "empty/nofaces", "nofaces.obj: it holds no faces to draw; refusing it" },
            { "empty/points", "points.obj: it holds only points and lines, no faces to draw; refusing it" },
            { "empty/lines", "lines.obj: it holds only points and lines, no faces to draw; refusing it" },
            { "empty/utf16", "utf16.obj: it is UTF-16 text, and OBJ files are read as ASCII or UTF-8; "
                             "refusing it" },
        };
        for(const auto &c : cases)
        {
            SCOPED_TRACE(c.name);
            printed.clear();
            EXPECT_EQ(load(c.name), nullptr);
            EXPECT_EQ(count(printed, c.message), 1u) << printed;
        }
        // The same text in UTF-8 after a byte-order mark is a model.
        writehome("data/models/empty/marked/marked.obj", "\xef\xbb\xbfv 0 0 0\nv 8 0 0\nv 0 8 0\nf 1 2 3\n");
        writehome("data/models/empty/marked/obj.lua", "obj.load('marked.obj')");
        animmodel *m = load("empty/marked");
        ASSERT_NE(m, nullptr) << printed;
        EXPECT_EQ(modeltest::countsof(m).meshes[0].tris, 1);
        EXPECT_EQ(modeltest::countsof(m).meshes[0].verts, 3) << "the first line is a vertex";
    }

    // Every draw asks for its model: a refused one was read and refused
    // again each time. It is said once, and read again when reloaded.
    TEST_F(emptymodels, arefusalissaidonceandthefileisreadagainwhenreloaded)
    {
        writehome("data/models/empty/v2/v2.iqm", std::string("INTERQUAKEMODEL\0\2\0\0\0", 20) + std::string(200, '\0'));
        writehome("data/models/empty/v2/iqm.lua", "iqm.load('v2.iqm')");
        writehome("data/models/empty/badmd5/badmd5.md5mesh", "MD5Version 10\nnumJoints 300\nnumMeshes 1\n");
        const struct { const char *name, *message; } cases[] = {
            { "empty/v2", "v2.iqm: it is IQM version 2; only version 1 is read" },
            { "empty/badmd5", "badmd5.md5mesh: more than 255 joints are refused" },
            { "empty/utf16", "utf16.obj: it is UTF-16 text" },
        };
        for(const auto &c : cases)
        {
            SCOPED_TRACE(c.name);
            printed.clear();
            loopi(3) EXPECT_EQ(load(c.name), nullptr);
            EXPECT_EQ(count(printed, c.message), 1u) << printed;
        }
        writehome("data/models/empty/utf16/utf16.obj", "v 0 0 0\nv 8 0 0\nv 0 8 0\nf 1 2 3\n");
        EXPECT_EQ(load("empty/utf16"), nullptr) << "not read again at every draw";
        printed += capturestdout([&] { eval("CAPI.reloadmodel('empty/utf16')"); });
        EXPECT_NE(load("empty/utf16"), nullptr) << printed;
    }

    TEST_F(emptymodels, anmd5meshwithouttriangleshasanemptybox)
    {
        animmodel *m = load("empty/notris");
        ASSERT_NE(m, nullptr) << printed;
        vec center, radius;
        m->boundbox(0, center, radius);
        EXPECT_EQ(center, vec(0, 0, 0));
        EXPECT_EQ(radius, vec(0, 0, 0));
        m->collisionbox(0, center, radius);
        EXPECT_EQ(radius, vec(0, 0, 0));
    }

    TEST_F(emptymodels, amapentityshowingonehasasmallboxarounditsplace)
    {
        int uid = 70;
        for(const char *name : { "empty/nofaces", "empty/points", "empty/utf16", "empty/notris" })
        {
            SCOPED_TRACE(name);
            eval(std::string("entity_store.add('static_entity', ") + std::to_string(uid) + ", { model_name = '" + name +
                 "', position = { 300, 400, 500 } })");
            CLogicEntity *le = LogicSystem::getLogicEntity(uid++);
            ASSERT_TRUE(le && le->staticEntity) << printed;
            ivec o, r;
            ASSERT_TRUE(getentboundingbox(*le->staticEntity, o, r));
            loopi(3)
            {
                EXPECT_GE(r[i], 0) << i;
                EXPECT_LE(r[i], 8) << i;
                EXPECT_LE(abs(o[i] - int(le->staticEntity->o[i])), 8) << i;
            }
            EXPECT_TRUE(std::isfinite(le->getRadius()));
            EXPECT_GE(le->getRadius(), 0);
        }
    }
}
