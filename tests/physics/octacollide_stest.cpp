// collide on generated octrees: clip materials by body kind, the margins of
// floors and ceilings, map models by their box and yaw, other bodies, and
// bodies no octree lookup could take.
#include "phystest.h"
#include "physics.h"
#include "movement.h"
#include "octa.h"
#include "world.h"
#include "entities.h"
#include "logic_system.h"

namespace
{
    using namespace physicstest;

    struct octacollide : phystestbase {};

    // A body whose whole box lies inside the 16-cell at (64, 64, 64).
    vec insidecell() { return vec(72, 72, 66 + 14); }

    TEST_F(octacollide, clipmaterialsbybodykind)
    {
        const int types[] = { ENT_PLAYER, ENT_AI, ENT_INANIMATE, ENT_CAMERA, ENT_BOUNCE };
        struct { int material; bool blocked[5]; } cases[] = {
            { MAT_AIR, { false, false, false, false, false } },
            { MAT_NOCLIP, { false, false, false, false, false } },
            { MAT_CLIP, { true, true, true, false, false } },
            { MAT_CLIP | MAT_GLASS, { true, true, true, true, true } },
            { MAT_GAMECLIP, { false, true, false, false, false } },
        };
        for(auto &c : cases)
        {
            octatest::makeworld(10);
            resetclipplanes();
            octatest::cellat(64, 64, 64, 16).material = uchar(c.material);
            loopi(5)
            {
                physent d = body(insidecell(), types[i]);
                EXPECT_EQ(!collide(&d, vec(0, 0, 0), 0, false), c.blocked[i]) << "material " << c.material << " type " << types[i];
            }
        }
    }

    TEST_F(octacollide, noclipsolidcellnevercollides)
    {
        octatest::solidcell(64, 64, 64, 16, MAT_NOCLIP);
        physent d = body(insidecell());
        EXPECT_TRUE(collide(&d, vec(0, 0, 0), 0, true));
        octatest::solidcell(64, 64, 64, 16);
        EXPECT_FALSE(collide(&d, vec(0, 0, 0), 0, true));
    }

    TEST_F(octacollide, freeanswerleavesnooutputs)
    {
        physent d = body(vec(500, 500, 500));
        wall = vec(1, 2, 3);
        hitplayer = &d;
        EXPECT_TRUE(collide(&d, vec(1, 0, 0), 0, true));
        EXPECT_EQ(wall, vec(0, 0, 0));
        EXPECT_EQ(hitplayer, nullptr);
    }

    TEST_F(octacollide, floorsstopaplayeruntilathirdofitsheight)
    {
        // A solid 16-cell whose top is at z 64; H = 15.
        octatest::solidcell(64, 64, 48, 16);
        const float H = 15;
        struct { float sink; int type; bool blocked; } cases[] = {
            { 0.3f * H, ENT_PLAYER, true },
            { 0.4f * H, ENT_PLAYER, false },
            // A camera meets the cell through portal refinement, without margins.
            { 0.4f * H, ENT_CAMERA, true },
        };
        for(auto c : cases)
        {
            physent d = body(vec(72, 72, 64 - c.sink + 14), c.type);
            bool free = collide(&d, vec(0, 0, -1), 0, false);
            EXPECT_EQ(!free, c.blocked) << c.sink << " type " << c.type;
            if(c.blocked) EXPECT_EQ(wall, vec(0, 0, 1));
            else EXPECT_TRUE(inside);
        }
    }

    TEST_F(octacollide, stillbodyinsolidisblockedbytheshallowestface)
    {
        octatest::solidcell(64, 64, 64, 16);
        // Sticking 1 unit out of the +x face: that face is the shallowest.
        physent d = body(vec(80 - 4.1f + 1 - 2, 72, 66 + 14), ENT_PLAYER, COLLIDE_OBB);
        d.o.x = 80 + 4.1f - 1;
        EXPECT_FALSE(collide(&d, vec(0, 0, 0), 0, false));
        EXPECT_EQ(wall, vec(1, 0, 0));
    }

    TEST_F(octacollide, downwardprobeseesonlyflatenoughfaces)
    {
        // A slope rising by half the cell along x: its top plane has normal
        // z of 2 / sqrt(5), about 0.894, above 0.867 and 0.5 but below 0.95.
        octatest::slopecell(64, 64, 48, 16, 0, 4);
        physent d = body(vec(72, 72, 50 + 14));
        EXPECT_FALSE(collide(&d, vec(0, 0, -1), SLOPEZ, false));
        EXPECT_NEAR(wall.z, 2 / sqrtf(5), 1e-4f);
        EXPECT_TRUE(collide(&d, vec(0, 0, -1), 0.95f, false));
        EXPECT_TRUE(inside);
    }

    TEST_F(octacollide, unusablepositionsarerefused)
    {
        const float bad[] = { NAN, INFINITY, -INFINITY, 1e30f };
        for(float v : bad)
        {
            physent d = body(vec(v, 500, 500));
            EXPECT_FALSE(collide(&d, vec(0, 0, 0), 0, true)) << v;
        }
    }

    TEST_F(octacollide, bodiesoutsidetheworldmeetnothing)
    {
        physent d = body(vec(-100, -100, 2000));
        EXPECT_TRUE(collide(&d, vec(0, 0, 0), 0, true));
    }

    struct mapmodels : phystestbase
    {
        boxmodel m{ vec(0, 0, 5), vec(4, 2, 5) };
    };

    TEST_F(mapmodels, noclipflagsandcollideoffneverblock)
    {
        mapmodel(1, vec(100, 100, 100), 0, &m);
        physent d = body(vec(100, 100, 114));
        EXPECT_FALSE(collide(&d, vec(0, 0, 0), 0, false));
        m.collide = false;
        EXPECT_TRUE(collide(&d, vec(0, 0, 0), 0, false));
        m.collide = true;
        entities::storage.last()->flags = F_NOCOLLIDE;
        EXPECT_TRUE(collide(&d, vec(0, 0, 0), 0, false));
    }

    TEST_F(mapmodels, yawsnapsto15degreesforturnedbodies)
    {
        // A long thin box, 20 by 1 half-wide; a turned body 12 units out along
        // the 45-degree diagonal meets it only when it is turned by 45.
        boxmodel thin(vec(0, 0, 5), vec(20, 1, 5));
        struct { int yaw; bool blocked; } cases[] = { { 44, true }, { 37, false }, { 38, true }, { 0, false } };
        for(auto c : cases)
        {
            LogicSystem::clear();
            loopv(entities::storage) removeentity(i);
            entities::clear();
            mapmodel(1, vec(200, 200, 100), c.yaw, &thin);
            physent d = body(vec(200 + 12 * 0.7071f, 200 + 12 * 0.7071f, 114), ENT_PLAYER, COLLIDE_OBB);
            d.radius = d.xradius = d.yradius = 1;
            EXPECT_EQ(!collide(&d, vec(0, 0, 0), 0, false), c.blocked) << "yaw " << c.yaw;
        }
    }

    TEST_F(mapmodels, boxbodiesmeettheunsnappedrotatedbox)
    {
        vec center(1, 0, 7), radius(2, 1, 3);
        rotatebb(center, radius, 90);
        EXPECT_NEAR(center.x, 0, 1e-5f);
        EXPECT_NEAR(center.y, 1, 1e-5f);
        EXPECT_EQ(center.z, 7);
        EXPECT_NEAR(radius.x, 1, 1e-5f);
        EXPECT_NEAR(radius.y, 2, 1e-5f);
        vec c2(1, 0, 0), r2(2, 1, 3);
        rotatebb(c2, r2, 370);
        EXPECT_NEAR(c2.x, cosf(15 * RAD), 1e-5f);
        EXPECT_NEAR(c2.y, sinf(15 * RAD), 1e-5f);
        vec c3(1, 0, 0), r3(2, 1, 3);
        rotatebb(c3, r3, -8);
        EXPECT_NEAR(c3.y, -sinf(15 * RAD), 1e-5f);
    }
}
