// Movement on generated octrees with gravity set by script: free fall, the
// jump, stairs, walls, water, friction, the step and sub-step rules, and the
// values from outside that are refused. Expected values come from the
// integrator's rules (friction k = (1 - 1/f)^(ms/20) per step, gravity added
// before the step's displacement), worked out here step by step.
#include "phystest.h"
#include "stdoutcapture.h"
#include "kx_lua.h"
#include "physics.h"
#include "movement.h"
#include "octa.h"
#include "game.h"
#include "logic_system.h"
#include "targeting.h"

namespace
{
    using namespace physicstest;

    const float FEET = 14; // from the eyes down to the feet

    // Fills the lower half of the world with four 512-unit cubes and sets gravity to 200 by
    // script. In a 10 ms step that adds 2 to the falling speed, the figure most expectations below
    // are built on.
    struct movement : scriptphystest
    {
        void SetUp() override
        {
            scriptphystest::SetUp();
            // The world's lower half is solid: the floor is at z 512.
            loop(y, 2) loop(x, 2) octatest::solidcell(x * 512, y * 512, 0, 512);
            eval("CAPI.setgravity(200)");
        }

        // Only x and y of the argument count. The eyes go to 512 + 14 = 526, and the floor state
        // with an upward normal makes the first step a grounded one instead of a fall.
        physent standing(const vec &xy)
        {
            physent d = body(vec(xy.x, xy.y, 512 + FEET));
            d.physstate = PHYS_FLOOR;
            d.floor = vec(0, 0, 1);
            return d;
        }

        // Gives the step length explicitly, so n calls are exactly n steps whatever the clock
        // says. moveres is the number of sub-steps each displacement is split into.
        static void steps(physent &d, int n, int moveres = 1, int ms = 10)
        {
            loopi(n) moveplayer(&d, moveres, false, ms);
        }
    };

    // The velocity left after one step, as a factor. For 10 ms it is about 0.913 on the floor (6),
    // 0.983 in the air (30) and 0.707 in water (2).
    float friction(float fric, int ms) { return float(pow(1 - 1 / fric, ms / 20.0)); }

    TEST_F(movement, nothingfallsbeforeascriptsetsgravity)
    {
        eval("CAPI.setgravity(0)");
        physent d = body(vec(300, 300, 900));
        steps(d, 100);
        EXPECT_EQ(d.o, vec(300, 300, 900));
    }

    // One hundred steps of 10 ms: the drop is 200 * 0.0001 * 5050 = 101 units, to z 799. The
    // falling speed gains 2 a step and ends at 200.
    TEST_F(movement, freefallforonesecond)
    {
        EXPECT_EQ(GRAVITY, 200);
        physent d = body(vec(300, 300, 900));
        steps(d, 100);
        // Step n falls g * n * dt * dt: in all g dt^2 n (n + 1) / 2.
        EXPECT_NEAR(d.o.z, 900 - 200 * 0.01f * 0.01f * 100 * 101 / 2, 0.01f);
        EXPECT_NEAR(d.falling.z, -200, 1e-3f);
        EXPECT_EQ(d.physstate, PHYS_FALL);
        EXPECT_EQ(d.timeinair, 1000);
    }

    TEST_F(movement, jumpapexandlanding)
    {
        physent d = standing(vec(300, 300, 0));
        d.jumping = true;
        // Jump speed (100 + 100) * 1.25 * 0.5; the first step still has the
        // floor's friction, every later one the air's, and gravity.
        float z = d.o.z, vz = 125 * friction(6, 10), fz = 0, apex = z;
        z += vz * 0.01f;
        int landing = -1;
        // Predicts the flight without the engine. Step 1 is already done above, so the count
        // starts at 2. Gravity collects in fz, apart from the jump speed, because the air's
        // friction damps only vz. The limit of 1000 ends the loop if the floor is never reached.
        for(int n = 2; n < 1000 && landing < 0; n++)
        {
            fz -= 2;
            vz *= friction(30, 10);
            z += (vz + fz) * 0.01f;
            apex = max(apex, z);
            if(z <= 512 + FEET) landing = n;
        }
        // The first contact with the floor comes on the step the fall would
        // pass it; a fall onto flat ground then steps up by that step's
        // length and settles onto the floor.
        float seen = d.o.z;
        int contact = -1, landed = -1;
        // Runs the same jump through moveplayer and notes the highest point, the first step no
        // longer in free fall and the first one back on the floor. Step 1 is left out because the
        // body starts on the floor and would count as landed at once.
        for(int n = 1; n < 1000 && landed < 0; n++)
        {
            moveplayer(&d, 1, false, 10);
            seen = max(seen, d.o.z);
            if(n > 1 && contact < 0 && d.physstate != PHYS_FALL) contact = n;
            if(n > 1 && d.physstate == PHYS_FLOOR) landed = n;
        }
        EXPECT_FALSE(d.jumping);
        EXPECT_NEAR(seen, apex, 0.02f);
        EXPECT_NEAR(contact, landing, 1);
        EXPECT_GT(landed, 0);
        // Settling after the first contact may take some steps, but fewer than 50.
        EXPECT_LT(landed, landing + 50);
        EXPECT_GE(d.o.z - FEET, 512);
        EXPECT_LT(d.o.z - FEET, 512 + 5);
        EXPECT_EQ(d.timeinair, 0);
    }

    struct stairs : movement
    {
        // A block 16 long and 32 wide whose top is h above the floor.
        void block(int h)
        {
            for(int x = 340; x < 356; x += 4)
                for(int y = 304; y < 336; y += 4)
                {
                    // One cell of size 4 covers z 512 to 516, and unit cells add the layers above
                    // it. Height 4 needs none of those and height 5 needs one, at z 516. A height
                    // below 4 would build nothing.
                    if(h >= 4) octatest::solidcell(x, y, 512, 4);
                    for(int z = 516; z < 512 + h; z++)
                        for(int sx = x; sx < x + 4; sx++)
                            for(int sy = y; sy < y + 4; sy++) octatest::solidcell(sx, sy, z, 1);
                }
        }

        // Walks along +x for a second in the local player's steps.
        physent walk(float &topfeet)
        {
            // Starts 20 units before the block's face at x 340. Yaw -90 faces +x.
            physent d = standing(vec(320, 320, 0));
            d.yaw = -90;
            d.move = 1;
            topfeet = 0;
            // 200 steps of 5 ms make the second. The highest feet position is kept because the
            // body may be down on the far side again by the end.
            loopi(200)
            {
                moveplayer(&d, 10, true, 5);
                topfeet = max(topfeet, d.o.z - FEET);
            }
            return d;
        }
    };

    TEST_F(stairs, astepoffourisclimbed)
    {
        block(4);
        float top;
        physent d = walk(top);
        EXPECT_GE(top, 516 - 0.1f);
        // Past 356 the body has crossed the whole block, not just mounted its edge.
        EXPECT_GT(d.o.x, 356);
    }

    TEST_F(stairs, onemoreunitisrefused)
    {
        block(5);
        float top;
        physent d = walk(top);
        // The feet may not rise even part of the way up.
        EXPECT_LT(top, 512.5f);
        // The body reaches 4.1 ahead of its origin, so it stops near 340 - 4.1 = 335.9. The lower
        // bound of 330 shows that it did walk up to the block from 320.
        EXPECT_LT(d.o.x, 340 - 4.1f + 0.5f);
        EXPECT_GT(d.o.x, 330);
    }

    TEST_F(movement, slidesalongawall)
    {
        // Sixteen cells form an unbroken wall along y with its face at x 448. Yaw -45 walks into
        // it at an angle, towards +x and +y.
        for(int y = 0; y < 1024; y += 64) octatest::solidcell(448, y, 512, 64);
        physent d = standing(vec(400, 100, 0));
        d.yaw = -45;
        d.move = 1;
        loopi(400) moveplayer(&d, 10, true, 5);
        // x is held within a unit of 448 - 4.1 = 443.9 while y goes on from 100 past 200: the wall
        // takes only the part of the motion that points into it.
        EXPECT_LE(d.o.x, 448 - 4.1f);
        EXPECT_GT(d.o.x, 448 - 4.1f - 1);
        EXPECT_GT(d.o.y, 200);
        EXPECT_TRUE(d.blocked);
    }

    TEST_F(movement, sinksslowlyandswimsupinwater)
    {
        // The water fills z 512 to 576 around the body, which starts in the middle of it in x and
        // y.
        octatest::cellat(256, 256, 512, 64).material = MAT_WATER;
        physent d = body(vec(288, 288, 560));
        // In water the gravity velocity is damped by (1 - 1/2)^(ms/20)
        // after each step's pull.
        float z = d.o.z, fz = 0;
        loopi(20)
        {
            // The pull comes first and the damping covers both, so the speed levels off near 4.8
            // units a second instead of growing by 2 each step.
            fz = (fz - 2) * friction(2, 10);
            z += fz * 0.01f;
        }
        steps(d, 20);
        EXPECT_NEAR(d.o.z, z, 1e-3f);
        EXPECT_EQ(d.inwater, MAT_WATER);
        // Swimming straight up.
        d.pitch = 90;
        // With the pitch at 90, forward is straight up. Half a second of it has to gain more than
        // 10 units in spite of the sinking.
        d.move = 1;
        float before = d.o.z;
        steps(d, 50);
        EXPECT_GT(d.o.z, before + 10);
    }

    TEST_F(movement, frictionbringsastandingbodytorest)
    {
        physent d = standing(vec(300, 300, 0));
        d.vel = vec(100, 0, 0);
        const int N = 200;
        // Step n moves 100 * 0.01 * k^n, because friction acts before the displacement, and the
        // sum is a geometric series. With k about 0.913 the body slides some 10.48 units and stops
        // near x 310.48.
        float k = friction(6, 10), travelled = 100 * 0.01f * k * (1 - powf(k, N)) / (1 - k);
        steps(d, N);
        EXPECT_NEAR(d.o.x, 300 + travelled, 0.01f);
        EXPECT_EQ(d.o.z, 512 + FEET);
        EXPECT_FALSE(d.moving);
        EXPECT_EQ(d.physstate, PHYS_FLOOR);
    }

    // Without sub-steps the velocities are still updated, so ten steps of gravity leave a falling
    // speed of 20, but no displacement is applied.
    TEST_F(movement, zerosubstepsnevermove)
    {
        physent d = body(vec(300, 300, 900));
        d.vel = vec(50, 0, 0);
        steps(d, 10, 0);
        EXPECT_EQ(d.o, vec(300, 300, 900));
        EXPECT_NEAR(d.falling.z, -20, 1e-3f);
    }

    TEST_F(movement, floatingbodiespassthroughwalls)
    {
        // At z 200 the body starts deep inside the solid half, where a colliding body could not
        // move freely. The editing state makes it float, so it covers its full 0.913 units.
        physent d = body(vec(300, 300, 200));
        d.state = CS_EDITING;
        d.vel = vec(100, 0, 0);
        moveplayer(&d, 1, false, 10);
        EXPECT_NEAR(d.o.x, 300 + 100 * friction(6, 10) * 0.01f, 1e-4f);
        EXPECT_EQ(d.physstate, PHYS_FLOAT);
    }

    TEST_F(movement, nonfinitevaluesarerefused)
    {
        physent d = body(vec(300, 300, 900));
        d.vel = vec(NAN, 0, 0);
        moveplayer(&d, 1, false, 10);
        // The whole step is dropped, not just the bad part: gravity alone would have lowered the
        // body by 2 * 0.01 = 0.02. The velocity is set to zero so that the NaN cannot carry on
        // into later steps.
        EXPECT_EQ(d.o, vec(300, 300, 900));
        EXPECT_EQ(d.vel, vec(0, 0, 0));
        d.falling = vec(0, 0, -INFINITY);
        moveplayer(&d, 1, false, 10);
        EXPECT_EQ(d.o, vec(300, 300, 900));
        // In the script 0/0 is NaN and 1/0 is infinity. Both are refused and the earlier 200 stays
        // in force.
        eval("CAPI.setgravity(0/0)");
        EXPECT_EQ(GRAVITY, 200);
        eval("CAPI.setgravity(1/0)");
        EXPECT_EQ(GRAVITY, 200);
        EXPECT_TRUE(validvelocity(vec(1, 2, 3)));
        EXPECT_FALSE(validvelocity(vec(1, NAN, 3)));
    }

    TEST_F(movement, bouncingatrestagainstawalldoesnotdividebyzero)
    {
        // The cell spans 256 to 320 in x and y and 512 to 576 in z, so the body starts wholly
        // inside it. Gravity is switched off before the bounce so that it gives the body no speed,
        // which leaves a collision with a velocity of zero length.
        octatest::solidcell(256, 256, 512, 64);
        physent d = body(vec(288, 288, 560), ENT_BOUNCE);
        d.physstate = PHYS_BOUNCE;
        eval("CAPI.setgravity(0)");
        bounce(&d, 0.01f, 0.6f, 4);
        EXPECT_TRUE(std::isfinite(d.vel.x) && std::isfinite(d.vel.y) && std::isfinite(d.vel.z));
        EXPECT_TRUE(std::isfinite(d.o.x) && std::isfinite(d.o.y) && std::isfinite(d.o.z));
    }

    // A standing body with a zero floor normal gets the upward one and is not moved. The second
    // body is in the air, and both its odd normal and its time in the air are left alone.
    TEST_F(movement, updatephysstaterepairsthefloor)
    {
        physent d = standing(vec(300, 300, 0));
        d.floor = vec(0, 0, 0);
        updatephysstate(&d);
        EXPECT_EQ(d.floor, vec(0, 0, 1));
        EXPECT_EQ(d.o, vec(300, 300, 512 + FEET));
        physent f = body(vec(300, 300, 900));
        f.floor = vec(1, 0, 0);
        f.timeinair = 50;
        updatephysstate(&f);
        EXPECT_EQ(f.floor, vec(1, 0, 0));
        EXPECT_EQ(f.timeinair, 50);
    }

    // Tests the steps owed by the clock on a client registered with the game. The member body
    // hides the helper of the same name inside these tests.
    struct pacing : movement
    {
        millis clock;
        fpsent *body = nullptr;

        void SetUp() override
        {
            movement::SetUp();
            body = addclient(7, 77, vec(300, 300, 900));
        }
        void TearDown() override
        {
            dropclient(7);
            movement::TearDown();
        }
    };

    // The first call only sets the start time. Then 100 ms at 30 ms a step round up to 4 steps,
    // ending at 1120. With a velocity the step is 15 ms, and the 80 ms left until 1200 round up to
    // 6 steps, ending at 1210.
    TEST_F(pacing, serverstepsstillbodiesin30msandmovingonesin15)
    {
        fpsent &d = *body;
        lastmillis = 1000;
        TargetingControl::calcPhysicsFrames(&d);
        EXPECT_EQ(d.physsteps, 0);
        EXPECT_EQ(d.lastphysframe, 1000);
        lastmillis = 1100;
        TargetingControl::calcPhysicsFrames(&d);
        EXPECT_EQ(d.physframetime, 30);
        EXPECT_EQ(d.physsteps, 4);
        EXPECT_EQ(d.lastphysframe, 1120);
        d.vel = vec(50, 0, 0);
        lastmillis = 1200;
        TargetingControl::calcPhysicsFrames(&d);
        EXPECT_EQ(d.physframetime, 15);
        EXPECT_EQ(d.physsteps, 6);
        EXPECT_EQ(d.lastphysframe, 1210);
    }

    TEST_F(pacing, theframedriverrunsthedueststeps)
    {
        fpsent &d = *body;
        lastmillis = 1000;
        // Without a step length moveplayer asks the clock how many steps are due. This first call
        // finds none and only starts the count at 1000.
        moveplayer(&d, 1, false);
        EXPECT_EQ(d.o.z, 900);
        lastmillis = 1100;
        moveplayer(&d, 1, false);
        // Four still steps of 30 ms: g dt^2 (1 + 2 + 3 + 4).
        EXPECT_NEAR(d.o.z, 900 - 200 * 0.03f * 0.03f * 10, 1e-3f);
        // A body without a logic entity never moves.
        fpsent stray;
        stray.o = vec(300, 300, 900);
        lastmillis = 1500;
        moveplayer(&stray, 1, false);
        EXPECT_EQ(stray.o.z, 900);
    }

    TEST_F(pacing, offmaphookrunsonceperstep)
    {
        fpsent &d = *body;
        // The hook adds the n of the table it is given, so the sum counts the calls and also shows
        // that the right table was passed.
        eval("offmap = 0; function client_on_ent_offmap(t) offmap = offmap + t.n end");
        // The table has to be filled before ref() takes it from the script stack. Through luaRef
        // it becomes this entity's table, and its n of 1 makes each call add one.
        lua::engine.t_new().t_set("n", 1);
        LogicSystem::getLogicEntity(&d)->luaRef = lua::engine.ref();
        // Below z 0 the body is outside the world, so three steps give three calls. Back at z 900
        // a further step must leave the sum at 3.
        d.o = vec(300, 300, -50);
        loopi(3) moveplayer(&d, 1, false, 10);
        EXPECT_EQ(eval("return offmap"), "3");
        d.o = vec(300, 300, 900);
        moveplayer(&d, 1, false, 10);
        EXPECT_EQ(eval("return offmap"), "3");
    }
}
