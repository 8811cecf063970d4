// The physics functions of the world family survive hostile arguments.
#include "phystest.h"
#include "game.h"
#include "capisweep.h"
#include "stdoutcapture.h"

namespace
{
    struct sweep : physicstest::phystestbase {};

    TEST_F(sweep, worldphysicsfunctions)
    {
        // The swept calls include setgravity, so the solid octant gives the ray functions
        // something to hit and the last check catches a NaN or infinity left in GRAVITY.
        octatest::solidcell(0, 0, 0, 512);
        capisweep::sweep({ "raylos", "raypos", "rayfloor", "gettargetpos", "gettargetent", "iscolliding", "setgravity" });
        EXPECT_TRUE(std::isfinite(GRAVITY));
    }

    TEST_F(sweep, iscollidingprobesworldandbodies)
    {
        octatest::solidcell(0, 0, 0, 512);
        // The octant ends at 512 on each axis, so a probe at 700 is in the open and one at 100 is
        // buried.
        EXPECT_EQ(eval("return CAPI.iscolliding(700, 700, 700, 2, -1)"), "false");
        EXPECT_EQ(eval("return CAPI.iscolliding(100, 100, 100, 2, -1)"), "true");
        EXPECT_EQ(eval("return CAPI.raylos(700, 700, 700, 700, 700, 600)"), "true");
        EXPECT_EQ(eval("return CAPI.raylos(700, 700, 700, 100, 100, 100)"), "false");
        // From 600 down to the octant's top at 512 is 88; the tolerance covers the walk stopping
        // 0.1 past the boundary.
        float d = std::stof(eval("return CAPI.rayfloor(100, 100, 600, 0)"));
        EXPECT_NEAR(d, 88, 0.11f);
        EXPECT_EQ(eval("return CAPI.raypos(100, 100, 600, 0, 0, 1, 30)"), "30");
    }
}

namespace
{
    // Moving bodies of the game module, found through the column cache.
    struct bodies : physicstest::phystestbase
    {
        fpsent *other = nullptr;

        void SetUp() override
        {
            phystestbase::SetUp();
            other = physicstest::addclient(3, 31, vec(700, 700, 700));
        }
        void TearDown() override
        {
            physicstest::dropclient(3);
            phystestbase::TearDown();
        }
    };

    TEST_F(bodies, otherbodiesblockonlywhenasked)
    {
        physent d = physicstest::body(vec(700, 706, 700));
        // The centres are 6 apart on y and the motion along -y leads toward the other body, so
        // only the last argument differs between this call and the next passing one.
        EXPECT_FALSE(collide(&d, vec(0, -1, 0), 0, true));
        EXPECT_EQ(hitplayer, other);
        EXPECT_TRUE(collide(&d, vec(0, -1, 0), 0, false));
        // A camera and a body that is not alive never meet bodies.
        physent cam = physicstest::body(vec(700, 706, 700), ENT_CAMERA);
        EXPECT_TRUE(collide(&cam, vec(0, 0, 0), 0, true));
        d.state = CS_DEAD;
        // The zero direction is not what lets this pass: in the next test a living player at the
        // same spot, also with no direction, is blocked.
        EXPECT_TRUE(collide(&d, vec(0, 0, 0), 0, true));
    }

    TEST_F(bodies, columnsforgetbodiesthatleftthem)
    {
        physent d = physicstest::body(vec(700, 706, 700));
        EXPECT_FALSE(collide(&d, vec(0, 0, 0), 0, true));
        // Far away now: the column it was listed in no longer keeps it.
        other->o = vec(100, 100, 700);
        // The call is given only the body, so the new position has to be written first.
        updatedynentcache(other);
        int x = 700 >> dynentsize, y = 700 >> dynentsize;
        // A negative index from find means the body is not in that column; the shift turns a world
        // coordinate into a column number.
        EXPECT_LT(checkdynentcache(x, y).find(other), 0);
        EXPECT_GE(checkdynentcache(100 >> dynentsize, 100 >> dynentsize).find(other), 0);
        EXPECT_TRUE(collide(&d, vec(0, 0, 0), 0, true));
    }

    TEST_F(bodies, iscollidingletstheignoredbodystepaside)
    {
        EXPECT_EQ(eval("return CAPI.iscolliding(700, 703, 700, 2, -1)"), "true");
        // 31 is the second number given to addclient, not the client number 3. The position check
        // after it makes sure that ignoring a body leaves it where it stood.
        EXPECT_EQ(eval("return CAPI.iscolliding(700, 703, 700, 2, 31)"), "false");
        EXPECT_EQ(other->o, vec(700, 700, 700));
    }
}
