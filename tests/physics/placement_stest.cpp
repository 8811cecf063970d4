// Placing and aiming bodies: directions from angles, the yaw table, spawn
// spots, dropping to the floor, camera moves and pushing a body aside.
#include "phystest.h"
#include "physics.h"
#include "movement.h"
#include "octa.h"

namespace
{
    using namespace physicstest;

    struct placement : phystestbase {};

    // Compares each component by itself, so a failure shows which axis is off.
    void expectnear(const vec &a, const vec &b, float eps = 1e-5f)
    {
        EXPECT_NEAR(a.x, b.x, eps);
        EXPECT_NEAR(a.y, b.y, eps);
        EXPECT_NEAR(a.z, b.z, eps);
    }

    TEST_F(placement, directionsfromyawandpitch)
    {
        // Yaw 0 looks along +y and turns toward -x, strafe 1 at yaw 0 goes along +x, and pitch 90
        // looks straight up. Moving backward at yaw 180 therefore ends up along +y again.
        struct { float yaw, pitch; int move, strafe; vec expected; } cases[] = {
            { 0, 0, 1, 0, vec(0, 1, 0) },
            { 90, 0, 1, 0, vec(-1, 0, 0) },
            { 0, 0, 0, 1, vec(1, 0, 0) },
            { 0, 90, 1, 0, vec(0, 0, 1) },
            { 180, 0, -1, 0, vec(0, 1, 0) },
        };
        for(auto c : cases)
        {
            // Starts from values no case expects, so a component left unwritten would show.
            vec m(9, 9, 9);
            vecfromyawpitch(c.yaw, c.pitch, c.move, c.strafe, m);
            expectnear(m, c.expected);
        }
    }

    TEST_F(placement, yawtablesnapstothenearest15degrees)
    {
        // Callers add 7 to the yaw so that cutting down to a multiple of 15 rounds to the nearest
        // one: 7 gives 14 and snaps to 0, 8 gives 15 and snaps to 15. Yaw 359 gives 366, so the
        // table must run past 360 and repeat its start there.
        EXPECT_EQ(mmrots[7 + 7].x, 1);
        EXPECT_EQ(mmrots[7 + 7].y, 0);
        EXPECT_NEAR(mmrots[8 + 7].x, cos(15 * M_PI / 180), 1e-6);
        EXPECT_NEAR(mmrots[8 + 7].y, sin(15 * M_PI / 180), 1e-6);
        EXPECT_EQ(mmrots[90 + 7].x, 0);
        EXPECT_EQ(mmrots[90 + 7].y, 1);
        EXPECT_EQ(mmrots[359 + 7].x, 1);
        EXPECT_EQ(mmrots[359 + 7].y, 0);
    }

    TEST_F(placement, spawninfreespaceonlyraisesbytheeyeheight)
    {
        dynent d;
        d.o = vec(500, 500, 500);
        EXPECT_TRUE(entinmap(&d, false));
        // The given point is taken as the feet: 500 plus the eye height of 14.
        EXPECT_EQ(d.o, vec(500, 500, 514));
        EXPECT_EQ(d.newpos, d.o);
    }

    TEST_F(placement, spawninsolidsearchesnearby)
    {
        octatest::solidcell(496, 496, 496, 16);
        dynent d;
        // Raised by 14, the eyes are at 504, the middle of the solid cell, so the first spot is
        // blocked.
        d.o = vec(504, 504, 490);
        EXPECT_TRUE(entinmap(&d, false));
        physent probe = body(d.o);
        EXPECT_TRUE(collide(&probe, vec(0, 0, 0), 0, true));
        // A body can be answered as free while it is sunk within a floor's margin; this flag rules
        // that out.
        EXPECT_FALSE(inside);
    }

    TEST_F(placement, nospotatallwarnsandgivesup)
    {
        // Solid as far as the largest offsets reach from the centre.
        octatest::makeworld(16, F_SOLID);
        dynent d;
        d.o = vec(32768, 32768, 32768);
        EXPECT_FALSE(entinmap(&d, false));
        // The failed search puts the body back at its raised starting point.
        EXPECT_EQ(d.o, vec(32768, 32768, 32768 + 14));
    }

    TEST_F(placement, droptothefloor)
    {
        octatest::solidcell(0, 0, 0, 512);
        vec o(100, 100, 600);
        // The body has radius 1 and height 4, so its feet are at o.z - 4 and the floor's top is at
        // 512.
        EXPECT_TRUE(droptofloor(o, 1, 4));
        // Falls in whole steps: the body's bottom ends less than a step above.
        EXPECT_GE(o.z - 4, 512);
        EXPECT_LT(o.z - 4, 513.001f);
        // Starts above the 1024 world and must still come down: 512 + 4, plus a step of at most 1.
        vec above(100, 100, 5000);
        EXPECT_TRUE(droptofloor(above, 1, 4));
        EXPECT_LT(above.z, 517.001f);
        vec below(100, 100, -1);
        EXPECT_FALSE(droptofloor(below, 1, 4));
        // A map model drops with no height under its point.
        entity e;
        e.o = vec(100, 100, 600);
        e.type = ET_MAPMODEL;
        EXPECT_EQ(dropheight(e), 0);
        dropenttofloor(&e);
        // With height 0 the limit is the floor plus one step, without the 4 used above.
        EXPECT_LT(e.o.z, 513.001f);
    }

    TEST_F(placement, cameramovesstopbeforewalls)
    {
        octatest::solidcell(512, 0, 0, 512);
        physent c = body(vec(400, 100, 100), ENT_CAMERA, COLLIDE_AABB);
        c.radius = c.xradius = c.yradius = c.eyeheight = c.aboveeye = 2;
        // A move of no length succeeds and leaves the camera where it is.
        EXPECT_TRUE(movecamera(&c, vec(1, 0, 0), 0, 1));
        EXPECT_EQ(c.o, vec(400, 100, 100));
        EXPECT_FALSE(movecamera(&c, vec(1, 0, 0), 200, 1));
        // The wall starts at 512 and the camera's half width is 2, so its centre can get no
        // farther than 510. Moving in steps of 1, it may stop up to one step short.
        EXPECT_LE(c.o.x, 510);
        EXPECT_GE(c.o.x, 509);
        EXPECT_TRUE(movecamera(&c, vec(-1, 0, 0), 10, 1));
    }

    TEST_F(placement, avoidcollisionpushestotheboxedge)
    {
        physent obstacle = body(vec(100, 100, 100)), d = body(vec(101, 100, 100));
        // The centres are 1 apart, so the push carries d along +x to 108.3.
        avoidcollision(&d, vec(1, 0, 0), &obstacle, 0.1f);
        // The box reaches both radii and the space beyond the obstacle.
        EXPECT_NEAR(d.o.x, 100 + 4.1f + 4.1f + 0.1f, 1e-4f);
        physent still = body(vec(101, 100, 100));
        // Without a direction there is nowhere to push, although the bodies overlap.
        avoidcollision(&still, vec(0, 0, 0), &obstacle, 0.1f);
        EXPECT_EQ(still.o, vec(101, 100, 100));
        // Already at the edge of the box, at 108.3, so it must not be moved at all.
        physent edge = body(vec(100 + 8.2f + 0.1f, 100, 100));
        vec before = edge.o;
        avoidcollision(&edge, vec(1, 0, 0), &obstacle, 0.1f);
        EXPECT_EQ(edge.o, before);
    }
}
