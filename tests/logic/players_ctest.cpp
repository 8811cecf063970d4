// The game module's player records and the per-frame update order.
#include "logictest.h"
#include "client_system.h"
#include "server.h"
#include "world.h"
#include "game.h"
#include "gamehooks.h"
#include "logic_system.h"
#include "clientsession.h"
#include "serversends.h"


namespace
{
    // Tests here write the clocks and the own player's record directly, and both are globals that
    // outlive a test, so the fixture puts them back before the base class tears down.
    struct Players : LogicTest
    {
        // Initialized when the fixture object is built, so the values are those from before the
        // test body runs.
        int savedlast = lastmillis, savedtotal = totalmillis, savedcur = curtime;

        void TearDown() override
        {
            lastmillis = savedlast;
            totalmillis = savedtotal;
            curtime = savedcur;
            game::player1->clientnum = -1;
            game::player1->uniqueId = UID_UNBOUND;
            LogicTest::TearDown();
        }
    };

    TEST_F(Players, NewClientCreatesOnceAndRefusesBadNumbers)
    {
        // 256 is one past 255, which is accepted further down. A refused number gives null and a
        // log line, not a record.
        std::string log = capturestdout([] { EXPECT_EQ(game::newclient(256), nullptr); });
        EXPECT_TRUE(contains(log, "illegal network message (clientnum)")) << log;
        capturestdout([] { EXPECT_EQ(game::newclient(-1), nullptr); });
        ASSERT_EQ(game::player1->clientnum, -1);
        EXPECT_EQ(game::getclient(-1), nullptr) << "no client number is nobody's, not the unnumbered own player's";

        // New records go to the end of the iteration, so the count taken here is also the index of
        // the record made next.
        int before = game::numdynents();
        fpsent *last = game::newclient(255);
        ASSERT_NE(last, nullptr);
        EXPECT_EQ(last->clientnum, 255);
        EXPECT_EQ(last->uniqueId, UID_UNBOUND);
        EXPECT_EQ(game::getclient(255), last);
        EXPECT_EQ(game::numdynents(), before + 1);
        EXPECT_EQ(game::iterdynents(before), last);
        EXPECT_EQ(game::iterdynents(before + 1), nullptr);

        // An occupied number gives the record that is there.
        last->uniqueId = 9;
        // The 9 is a marker: a record built anew would come back with UID_UNBOUND.
        EXPECT_EQ(game::newclient(255), last);
        EXPECT_EQ(last->uniqueId, 9);
        EXPECT_EQ(game::numdynents(), before + 1);

        // The own number gives the own player, marked for binding.
        game::player1->clientnum = 7;
        EXPECT_EQ(game::newclient(7), game::player1);
        EXPECT_EQ(game::player1->uniqueId, UID_OWNPLAYER);
        EXPECT_EQ(game::getclient(7), game::player1);

        game::clientdisconnected(255, false);
        EXPECT_EQ(game::getclient(255), nullptr);
        EXPECT_EQ(game::numdynents(), before);
        // No client has the number 1000; the call has to return without touching any record.
        game::clientdisconnected(1000, false);
    }

    TEST_F(Players, ARecordStartsSpawnable)
    {
        fpsent *d = game::newclient(3);
        EXPECT_EQ(d->physframetime, 5);
        EXPECT_EQ(d->smoothmillis, -1);
        EXPECT_EQ(d->state, CS_ALIVE);
        EXPECT_EQ(d->logicEntity, nullptr);
        d->turn_move = 1;
        d->move = 1;
        d->k_left = true;
        d->stopmoving();
        EXPECT_EQ(d->turn_move, 0);
        EXPECT_EQ(d->move, 0);
        EXPECT_FALSE(d->k_left);
        // The flag decides the state a spawn gives. It is global and TearDown does not restore it,
        // so the test switches it off again.
        game::spectator = true;
        game::spawnplayer(d);
        EXPECT_EQ(d->state, CS_SPECTATOR);
        game::spectator = false;
    }

    TEST_F(Players, TheFirstFrameAfterAMapStartOnlyRecordsTheTimes)
    {
        game::startmap("base/test");
        EXPECT_STREQ(game::getclientmapname(), "base/test");
        // The two clocks differ so that a mix-up of maptime (from lastmillis) and maprealtime
        // (from totalmillis) would show.
        lastmillis = 5000;
        totalmillis = 7000;
        curtime = 16;
        game::player1->clientnum = 0;
        game::updateworld();
        EXPECT_EQ(game::maptime, 5000);
        EXPECT_EQ(game::maprealtime, 7000);
    }

    TEST_F(Players, ALaggedPlayerStopsBeingMoved)
    {
        fpsent *d = game::newclient(2);
        d->uniqueId = 70;
        eval("entity_store.add('logic_entity', 70, {})");
        lastmillis = 10000;
        // 10000 - 1001 = 8999, so the last update is 1001 ms old when otherplayers runs, late
        // enough for CS_LAGGED.
        d->lastupdate = lastmillis - 1001;
        d->o = vec(1, 2, 3);
        capturestdout([] { game::otherplayers(16); });
        EXPECT_EQ(d->state, CS_LAGGED);

        // A position this very frame is left alone.
        d->state = CS_ALIVE;
        // An age of 0 ms. The state was set back by hand, as the first call had left it at
        // CS_LAGGED.
        d->lastupdate = lastmillis;
        capturestdout([] { game::otherplayers(16); });
        EXPECT_EQ(d->state, CS_ALIVE);
    }

    TEST_F(Players, PredictionFadesTheCorrectionOverSmoothmove)
    {
        fpsent *d = game::newclient(2);
        lastmillis = 1000;
        d->smoothmillis = 970;                    // 30 ms of 75
        d->newpos = vec(10, 0, 0);
        d->deltapos = vec(100, 0, 0);
        d->newyaw = 350;
        d->deltayaw = 50;
        d->newpitch = 0;
        d->deltapitch = -10;
        // The expected numbers below hold for 75 only. With 30 ms gone, 45 of 75 are left, so 0.6
        // of each delta still applies.
        ASSERT_EQ(game::smoothmove, 75);
        game::predictplayer(d, false);
        // 100 * 0.6 = 60 on top of the received 10. The yaw gets 50 * 0.6 = 30, and 380 wraps to
        // 20; the pitch gets -10 * 0.6 = -6.
        EXPECT_FLOAT_EQ(d->o.x, 10 + 60);
        EXPECT_FLOAT_EQ(d->yaw, 350 + 30 - 360);
        EXPECT_FLOAT_EQ(d->pitch, -6);
        // After smoothmove the body is at its received position.
        lastmillis = 970 + 75;
        game::predictplayer(d, false);
        EXPECT_FLOAT_EQ(d->o.x, 10);
    }

    TEST_F(Players, MovementWaitsForAnInitializedPlayer)
    {
        // The messages checked here are not errors, so the level is raised to have them printed,
        // and lowered again at the end.
        logger::current_level = logger::INFO;
        std::string log = capturestdout([] { game::moveControlledEntities(); });
        EXPECT_TRUE(contains(log, "Player does not yet exist, or scenario not started, do not run moveplayer() etc.\r\n")) << log;

        // Client number 0 is greeted with unique id 71 and then told of that entity, which makes
        // it the own player's. It exists from here on but is not initialized, the second of the
        // three stages tested.
        serversends::greet(0, 71);
        serversends::entity(0, 71, "player");
        ASSERT_NE(ClientSystem::playerLogicEntity, nullptr);
        log = capturestdout([] { game::moveControlledEntities(); });
        EXPECT_TRUE(contains(log, "Player is not yet initialized, do not run moveplayer() etc.\r\n")) << log;

        eval("entity_store.get(71).initialized = true");
        // An input is held down first, so that its clearing can be seen.
        game::player1->move = 1;
        ClientSystem::playerLogicEntity->setCanMove(false);
        log = capturestdout([] { game::moveControlledEntities(); });
        EXPECT_TRUE(contains(log, "Player 71 (")) << log;
        EXPECT_EQ(game::player1->move, 0) << "an entity that may not move has its inputs cleared";
        logger::current_level = logger::WARNING;
        // The Players TearDown does not cover these ClientSystem values, so the test drops its
        // binding to entity 71 itself.
        ClientSystem::playerLogicEntity = nullptr;
        ClientSystem::playerNumber = ClientSystem::uniqueId = -1;
    }
}
