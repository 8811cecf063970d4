// The server's game module inside the test's own process: how the physics
// of one body are paced, what one world update does and does not do, and
// which bodies it turns and announces. The NPC and the server's own client
// are real local clients of the server part, so an announced position is
// seen where the relay keeps it: in the client's record.
#include <gtest/gtest.h>

#include "game.h"
#include "clientqueue.h"
#include "gameserver.h"
#include "gamecodes.h"
#include "kx_lua.h"
#include "server.h"
#include "stdoutcapture.h"
#include "targeting.h"
#include "netclient.h"
#include "physics.h"
#include "gamehooks.h"
#include "gameprotocol.h"

namespace
{
    struct pacingcase
    {
        const char *what;
        int lastmillis, lastphysframe;
        vec vel, displacement;   // since the last physics step
        int steps, steplength, after;
        bool cut;
    };

    // Worked from the rules: a body moving less than 0.001 (half the sum of
    // its velocity and its scaled displacement) takes 30 ms steps, any
    // other 15 ms; the steps cover the time since the last step, rounded
    // up, and more than 2 s of them are cut to one.
    const pacingcase pacing[] = {
        { "first step only starts the clock", 500, 0, vec(0, 0, 0), vec(0, 0, 0), 0, -1, 500, false },
        { "no time passed", 500, 500, vec(0, 0, 0), vec(0, 0, 0), 0, -1, 500, false },
        { "the clock is behind", 500, 600, vec(0, 0, 0), vec(0, 0, 0), 0, -1, 600, false },
        { "still, 31 ms", 500, 469, vec(0, 0, 0), vec(0, 0, 0), 2, 30, 529, false },
        { "barely moving, 31 ms", 500, 469, vec(0.0019f, 0, 0), vec(0, 0, 0), 2, 30, 529, false },
        { "moving, 31 ms", 500, 469, vec(0.004f, 0, 0), vec(0, 0, 0), 3, 15, 514, false },
        // 33 / 1024 * 1 * 0.5 = 0.016
        { "pushed, 31 ms", 500, 469, vec(0, 0, 0), vec(1, 0, 0), 3, 15, 514, false },
        { "still, 30 ms", 500, 470, vec(0, 0, 0), vec(0, 0, 0), 1, 30, 500, false },
        { "still, 1980 ms", 3000, 1020, vec(0, 0, 0), vec(0, 0, 0), 66, 30, 3000, false },
        // 67 steps of 30 ms are 2010 ms: one step, the clock still advanced.
        { "still, 1981 ms", 3000, 1019, vec(0, 0, 0), vec(0, 0, 0), 1, 30, 3029, true },
        { "moving, 3000 ms", 4000, 1000, vec(5, 0, 0), vec(0, 0, 0), 1, 15, 4000, true },
    };

    struct savedclock
    {
        int cur = curtime, last = lastmillis, total = totalmillis;
        ~savedclock()
        {
            curtime = cur;
            lastmillis = last;
            totalmillis = total;
        }
    };
}

TEST(ServerPacing, StepsEachBodyByHowMuchItMoves)
{
    savedclock saved;
    int level = logger::current_level;
    logger::current_level = logger::WARNING;
    for(const pacingcase &c : pacing)
    {
        fpsent d;
        curtime = 33;
        lastmillis = c.lastmillis;
        d.lastphysframe = c.lastphysframe;
        d.physframetime = -1;
        d.o = vec(100, 100, 100);
        d.lastPhysicsPosition = vec(d.o).add(c.displacement);
        d.vel = c.vel;
        std::string out = capturestdout([&] { TargetingControl::calcPhysicsFrames(&d); });
        EXPECT_EQ(d.physsteps, c.steps) << c.what;
        if(c.steplength > 0)
        {
            EXPECT_EQ(d.physframetime, c.steplength) << c.what;
            EXPECT_EQ(d.lastPhysicsPosition, d.o) << c.what;
        }
        EXPECT_EQ(d.lastphysframe, c.after) << c.what;
        EXPECT_EQ(out.find("Trying to run over 2 seconds") != std::string::npos, c.cut) << c.what << out;
    }
    logger::current_level = level;
}

namespace
{
    // The server's own client in slot 0 and one NPC's client, as the
    // server program and its scripts make them.
    struct ServerGame : ::testing::Test
    {
        savedclock saved;
        int level = 0, own = -1, npc = -1;
        fpsent *ownbody = nullptr, *npcbody = nullptr;
        static int clock;

        fpsent *body(int cn, int uid)
        {
            fpsent *d = game::newclient(cn);
            d->serverControlled = true;
            d->uniqueId = uid;
            d->yaw = 540;
            d->pitch = -200;
            d->o = vec(512 + cn, 512, 600);
            return d;
        }

        void SetUp() override
        {
            level = logger::current_level;
            logger::current_level = logger::ERROR;
            own = localconnect();
            server::getinfo(own)->uniqueId = server::UID_SERVER_CLIENT;
            ownbody = body(own, server::UID_SERVER_CLIENT);
            npc = localconnect();
            npcbody = body(npc, 7);
            // Past every earlier test's announcement.
            clock += 10000;
            totalmillis = lastmillis = clock;
            curtime = 33;
        }

        void TearDown() override
        {
            capturestdout([&] {
                for(int cn : { own, npc }) game::clientdisconnected(cn, false);
                localdisconnect(true, -1);
            });
            game::maptime = 0;
            logger::current_level = level;
        }

        bool announced(int cn) { return server::getinfo(cn)->position.length() > 0; }

        void update() { capturestdout([] { game::updateworld(); }); }
    };
    int ServerGame::clock = 100000;
}

TEST_F(ServerGame, TheFirstUpdateAfterAMapStartOnlyStartsTheMapClock)
{
    totalmillis = clock + 7;
    update();
    EXPECT_EQ(game::maptime, lastmillis);
    EXPECT_EQ(game::maprealtime, clock + 7);
    EXPECT_FALSE(announced(npc));
}

TEST_F(ServerGame, ASliceWithoutTimeDoesNothing)
{
    update();
    int started = game::maptime;
    curtime = 0;
    lastmillis = totalmillis = clock + 500;
    update();
    EXPECT_EQ(game::maptime, started);
    EXPECT_FALSE(announced(npc));
}

// NPC positions go through the server's own processing, where the relay
// keeps them for the next world state; the server's own body is never
// announced, though it is server-controlled.
TEST_F(ServerGame, AnUpdateAnnouncesTheNpcsButNeverTheServersOwnBody)
{
    update();
    lastmillis = totalmillis = clock + 40;
    update();
    EXPECT_TRUE(announced(npc));
    EXPECT_FALSE(announced(own));
    // The record holds N_POS and the NPC's number, as its client sent it.
    vector<uchar> &pos = server::getinfo(npc)->position;
    ucharbuf p(pos.getbuf(), pos.length());
    EXPECT_EQ(getint(p), int(N_POS));
    EXPECT_EQ(getint(p), npc);

    // Within 33 ms of that nothing is sent again.
    pos.setsize(0);
    lastmillis = totalmillis = clock + 72;
    update();
    EXPECT_FALSE(announced(npc));
    lastmillis = totalmillis = clock + 74;
    update();
    EXPECT_TRUE(announced(npc));
}

TEST_F(ServerGame, NpcsAreTurnedIntoHalfTurnsBeforeTheyMoveAndTheServersBodyIsLeftAlone)
{
    const struct { float yaw, pitch, wantyaw, wantpitch; } turns[] = {
        { 540, -200, 180, 160 },
        { -190, 190, 170, -170 },
        { 720 * 1000 + 90, 0, 90, 0 },
        { 180, -180, 180, -180 },
    };
    for(const auto &t : turns)
    {
        npcbody->yaw = t.yaw;
        npcbody->pitch = t.pitch;
        capturestdout([] { game::moveControlledEntities(); });
        EXPECT_FLOAT_EQ(npcbody->yaw, t.wantyaw) << t.yaw;
        EXPECT_FLOAT_EQ(npcbody->pitch, t.wantpitch) << t.pitch;
    }
    // Scripts may set anything: no angle makes the turn loop for ever, and
    // each ends within a half turn.
    for(float hostile : { 1e30f, -1e30f, float(NAN), float(INFINITY), -float(INFINITY), 2147483648.0f })
    {
        npcbody->yaw = npcbody->pitch = hostile;
        capturestdout([] { game::moveControlledEntities(); });
        EXPECT_TRUE(npcbody->yaw >= -180 && npcbody->yaw <= 180) << hostile << " gave " << npcbody->yaw;
        EXPECT_TRUE(npcbody->pitch >= -180 && npcbody->pitch <= 180) << hostile << " gave " << npcbody->pitch;
    }
    EXPECT_EQ(ownbody->yaw, 540);
    EXPECT_EQ(ownbody->pitch, -200);
    EXPECT_EQ(ownbody->o, vec(512 + own, 512, 600));
}

// The server never sends its queue of game messages (its scripts' edits,
// chat and edit-mode news), so each slice empties it.
TEST_F(ServerGame, EachSliceEmptiesTheNeverSentMessageQueue)
{
    game::connected = true;
    capturestdout([] {
        game::addmsg(N_REMIP, "r");
        game::edittoggled(true);
    });
    EXPECT_GT(game::messages.length(), 0);
    update();
    EXPECT_EQ(game::messages.length(), 0);
}

TEST_F(ServerGame, ClientNumbersOutsideTheTableOrTakenGiveNoBody)
{
    EXPECT_EQ(game::getclient(-1), nullptr);
    EXPECT_EQ(game::getclient(game::clients.length()), nullptr);
    std::string out = capturestdout([&] {
        EXPECT_EQ(game::newclient(256), nullptr);
        EXPECT_EQ(game::newclient(-1), nullptr);
        EXPECT_EQ(game::newclient(npc), nullptr);
    });
    EXPECT_NE(out.find("illegal network message (clientnum)"), std::string::npos) << out;
    EXPECT_EQ(game::getclient(npc), npcbody) << "the first body stays";
    EXPECT_EQ(game::followingplayer(), nullptr);
    // A number inside the table may be empty.
    fpsent *far = game::newclient(npc + 5);
    ASSERT_NE(far, nullptr);
    EXPECT_EQ(game::getclient(npc + 3), nullptr);
    capturestdout([&] { game::clientdisconnected(npc + 5, false); });
}

// With a script state the NPCs move and the entity store runs its frame.
TEST_F(ServerGame, WithAScriptStateTheUpdateTurnsTheNpcs)
{
    capturestdout([] { lua::engine.create(); });
    ASSERT_TRUE(lua::engine.hashandle());
    update();
    lastmillis = totalmillis = clock + 40;
    update();
    EXPECT_FLOAT_EQ(npcbody->yaw, 180);
    EXPECT_FLOAT_EQ(npcbody->pitch, 160);
    EXPECT_EQ(ownbody->yaw, 540);
    capturestdout([] { lua::engine.destroy(); });
}
