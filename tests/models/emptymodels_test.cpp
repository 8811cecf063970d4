// Models with no triangles to draw, as files from elsewhere can be: an OBJ
// without faces, a point cloud, an MD5 mesh without triangles. Such a model
// had a box of radius -1e16, and a map entity showing it overflowed the ints
// of its placement box (which the sanitizer builds abort on). It now has an
// empty box at its origin, and the entity's box is a small one around its
// place.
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

    TEST_F(emptymodels, amodelwithouttriangleshasanemptybox)
    {
        for(const char *name : { "empty/nofaces", "empty/points", "empty/notris" })
        {
            SCOPED_TRACE(name);
            printed.clear();
            animmodel *m = load(name);
            // Refused with a message, or loaded with an empty box.
            if(!m)
            {
                EXPECT_NE(printed.find("could not load"), std::string::npos) << printed;
                continue;
            }
            vec center, radius;
            m->boundbox(0, center, radius);
            EXPECT_EQ(center, vec(0, 0, 0));
            EXPECT_EQ(radius, vec(0, 0, 0));
            m->collisionbox(0, center, radius);
            EXPECT_EQ(radius, vec(0, 0, 0));
        }
    }

    TEST_F(emptymodels, amapentityshowingonehasasmallboxarounditsplace)
    {
        int uid = 70;
        for(const char *name : { "empty/nofaces", "empty/points", "empty/notris" })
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
