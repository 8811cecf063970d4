// The client's parse of what a server sends, checked as input; the client
// session's scenario answer, its per-frame turn and its administrator rule;
// and scenarios with their codes.
#include "rawpeer.h"
#include "client_system.h"
#include "clientqueue.h"
#include "console.h"
#include "hud_queue.h"
#include "kx_lua.h"
#include "kx_world.h"
#include "logic_system.h"
#include "netclient.h"
#include "messages.h"
#include "outbox.h"
#include "packetbuf.h"
#include "scriptrun.h"
#include "serversends.h"
#include "stdoutcapture.h"
#include "testsupport.h"
#include "world.h"
#include "worldio.h"
#include "gameprotocol.h"
#include "clientsession.h"

#include <gtest/gtest.h>

using rawnet::bytes;

namespace
{
    // These codes are written by hand at the head of each packet, so they must match the numbers
    // the client's parse expects. A renumbered message makes the tests below send something else.
    enum { POS = 4, TEXT = 5, SERVMSG = 32, PONG = 27, CLIENTBLOCK = 82 };

    // Matches a substring in any console line since the last clearconsole, not just the newest.
    // Checks for absence therefore cover the whole test so far, and a text already shown once
    // cannot be checked for a second showing.
    bool consolehas(const std::string &text)
    {
        loopv(conlines) if(std::string(conlines[i].line).find(text) != std::string::npos) return true;
        return false;
    }

    // Hands b to the client's parse as a packet from the server on chan.
    void receive(int chan, const bytes &b)
    {
        // With flags of 0 ENet copies the bytes, so b need not outlive the packet. The packetbuf
        // lives only inside the lambda and is gone before the packet under it is destroyed.
        ENetPacket *packet = enet_packet_create(b.data.data(), b.data.size(), 0);
        capturestdout([&] {
            packetbuf p(packet);
            game::parsepacketclient(chan, p);
        });
        enet_packet_destroy(packet);
    }

    struct Session : ::testing::Test
    {
        // Initialised when the fixture is constructed, before SetUp changes both values, so
        // TearDown can put the originals back.
        int savedlevel = logger::current_level, savedmove = game::smoothmove;
        testsupport::tempdir home;

        void SetUp() override
        {
            logger::current_level = logger::ERROR;
            capturestdout([] {
                // A new Lua state for each test: the tests replace functions of entity_store and
                // set globals such as asked, which would otherwise carry over into the next one.
                lua::engine.destroy();
                lua::engine.create();
            });
            // The own player is created once and outlives the tests, which is why TearDown has to
            // unbind its client number and unique id.
            if(!game::player1) game::initclient();
            game::player1->clientnum = 0;
            // Smoothing is off because the position test compares exact coordinates straight after
            // the parse.
            game::smoothmove = 0;
            clearconsole();
            sethomedir(home.path.c_str());
        }
        void TearDown() override
        {
            ClientSystem::mapCompletelyReceived = ClientSystem::scenarioHasStarted = false;
            ClientSystem::loggedIn = false;
            LogicSystem::clear();
            // Reset by hand along with the clearing of the entities, so that no test begins with
            // the player entity of the one before it.
            ClientSystem::playerLogicEntity = nullptr;
            ClientSystem::uniqueId = ClientSystem::playerNumber = -1;
            game::player1->clientnum = -1;
            game::player1->uniqueId = UID_UNBOUND;
            // Slots may be empty, for instance slot 0 when a test only made client 1, hence the
            // null check.
            for(int cn = 0; cn < game::clients.length(); cn++) if(game::clients[cn]) game::clientdisconnected(cn, false);
            game::smoothmove = savedmove;
            clearconsole();
            homedir[0] = '\0';
            logger::current_level = savedlevel;
        }

        // The own player logged in from the server's machine, unique id 5,
        // and its entity as the server sends it whole.
        void playerentity(const char *statedata)
        {
            serversends::login(0, 5);
            serversends::entity(0, 5, "player", statedata);
            ASSERT_NE(ClientSystem::playerLogicEntity, nullptr);
        }
    };
}

TEST_F(Session, ARelayedBlockInsideABlockIsIllegal)
{
    // Built from the inside out, because a block states the byte length of its contents ahead of
    // them: code, client number, length, contents. Here a block of client 2 sits inside one of
    // client 1.
    bytes inner = bytes().i(TEXT).s("inner");
    bytes middle = bytes().i(CLIENTBLOCK).i(2).u(int(inner.data.size())).append(inner);
    receive(1, bytes().i(CLIENTBLOCK).i(1).u(int(middle.data.size())).append(middle));
    EXPECT_TRUE(consolehas("illegal network message (nested client block)"));
    EXPECT_FALSE(consolehas("inner"));
}

TEST_F(Session, ACodeNobodyTakesIsIllegalAndEndsTheParse)
{
    // The server message behind the unknown code is well formed, so its absence from the console
    // shows that parsing stopped at the code and did not skip over it.
    receive(1, bytes().i(200).i(SERVMSG).s("after"));
    EXPECT_TRUE(consolehas("illegal network message (unknown message code 200)"));
    EXPECT_FALSE(consolehas("after"));
    // Channel 0 carries positions, so a text code that is valid on channel 1 is refused there.
    receive(0, bytes().i(TEXT));
    EXPECT_TRUE(consolehas("illegal network message (positions-type)"));
}

TEST_F(Session, AServerMessageIsShown)
{
    receive(1, bytes().i(SERVMSG).s("client (1.2.3.4) disconnected because: overflow"));
    EXPECT_TRUE(consolehas("client (1.2.3.4) disconnected because: overflow"));
}

TEST_F(Session, ChatInAClientsBlockIsShownAndABlockIsCutToWhatRemains)
{
    // The sender has to exist before its block arrives, as the chat is shown on behalf of client
    // 1.
    game::newclient(1);
    bytes chat = bytes().i(TEXT).s("hello over there");
    // The stated length is 50 bytes more than the packet holds. The chat must still be read from
    // what is there.
    receive(1, bytes().i(CLIENTBLOCK).i(1).u(int(chat.data.size()) + 50).append(chat));
    EXPECT_TRUE(consolehas("hello over there"));
    // Chat outside any block has no sender, and ends the parse.
    receive(1, bytes().i(TEXT).s("nobody").i(SERVMSG).s("unread"));
    EXPECT_FALSE(consolehas("nobody"));
    EXPECT_FALSE(consolehas("unread"));
}

TEST_F(Session, APongAveragesThePing)
{
    lastmillis = 1000;
    game::player1->ping = 0;
    // The pong returns a time 60 ms in the past. From a ping of 0 the result is 10, a sixth of the
    // new sample, so a single slow reply moves the shown ping only a little.
    receive(1, bytes().i(PONG).i(lastmillis - 60));
    EXPECT_EQ(game::player1->ping, 10);
}

TEST_F(Session, ARelayedPositionOfThisClientIsIgnored)
{
    fpsent *other = game::newclient(1);
    game::player1->o = vec(512, 512, 512);
    other->o = vec(100, 100, 100);
    // Coordinates travel in sixteenths of a unit: x = 30 is sent as 480, and the 256 sent for y
    // and z reads back as 16.
    auto record = [](int cn, int x) { return bytes().i(POS).i(cn).raw(1).u(x * 16).u(16 * 16).u(16 * 16); };
    // The own player's record comes first. Client 1 only lands on the right spot if the ignored
    // record was still read to its end.
    receive(0, bytes().append(record(0, 20)).append(record(1, 30)));
    EXPECT_EQ(game::player1->o, vec(512, 512, 512));
    EXPECT_EQ(other->o, vec(30, 16, 16));
}

TEST_F(Session, TheScenarioIsNotStartedBeforeTheMapArrived)
{
    // The stub leaves a mark in the global asked, so a test can tell whether the scripts were
    // consulted apart from what they answered.
    scriptrun::eval("entity_store.has_scenario_started = function() asked = true return true end");
    EXPECT_FALSE(ClientSystem::scenarioStarted());
    EXPECT_EQ(scriptrun::eval("return asked"), "nil");
    ClientSystem::mapCompletelyReceived = true;
    EXPECT_TRUE(ClientSystem::scenarioStarted());
    // Once the scripts said yes, they are not asked again.
    scriptrun::eval("asked = nil; entity_store.has_scenario_started = function() asked = true return false end");
    EXPECT_TRUE(ClientSystem::scenarioStarted());
    EXPECT_EQ(scriptrun::eval("return asked"), "nil");
    capturestdout([] { ClientSystem::prepareForNewScenario("next"); });
    EXPECT_FALSE(ClientSystem::scenarioStarted());
    // Only the map flag is set again, and the answer is yes although the latest stub returns
    // false.
    ClientSystem::mapCompletelyReceived = true;
    EXPECT_TRUE(ClientSystem::scenarioStarted());
}

TEST_F(Session, TheFrameTurnsThePlayerByTheFacingSpeedAndEmptiesTheHUD)
{
    // The shipped player turns 120 degrees a second.
    playerentity("{}");
    ClientSystem::mapCompletelyReceived = ClientSystem::scenarioHasStarted = true;
    game::player1->yaw = 10;
    game::player1->pitch = 0;
    game::player1->turn_move = 1;
    game::player1->look_updown_move = -1;
    ClientSystem::addHUDText("x", 0.5f, 0.5f, 1, 0xFFFFFF);
    // 100 ms at 120 degrees a second is 12 degrees: yaw goes from 10 to 22, and pitch from 0 to
    // -12 because look_updown_move is negative.
    ClientSystem::frameTrigger(100);
    EXPECT_FLOAT_EQ(game::player1->yaw, 22);
    EXPECT_FLOAT_EQ(game::player1->pitch, -12);
    EXPECT_EQ(ClientSystem::queuedHUDTexts.length(), 0);
    // The cursor in the middle of the window turns nothing.
    game::player1->turn_move = game::player1->look_updown_move = 0;
    ClientSystem::frameTrigger(100);
    EXPECT_FLOAT_EQ(game::player1->yaw, 22);
    game::player1->turn_move = 0;
}

TEST_F(Session, OnlyALoggedInPlayerWhoseEntityMayEditIsAnAdministrator)
{
    // The entity with its rights arrives before the login is answered.
    serversends::greet(0, 5);
    // The right to edit is already there, yet isAdmin stays false until the login response:
    // neither condition is enough alone.
    serversends::entity(0, 5, "player", "{\"can_edit\": true}");
    ASSERT_NE(ClientSystem::playerLogicEntity, nullptr);
    EXPECT_FALSE(ClientSystem::isAdmin());
    serversends::arrive([] { MessageSystem::send_LoginResponse(0, true, false); });
    EXPECT_TRUE(ClientSystem::isAdmin());
    // The server takes the rights away.
    serversends::entity(0, 5, "player", "{\"can_edit\": false}");
    // The player is still logged in, so the change comes from the entity's new state data alone.
    EXPECT_FALSE(ClientSystem::isAdmin());
    std::string out = capturestdout([] { EXPECT_FALSE(game::allowedittoggle()); });
    EXPECT_TRUE(consolehas("You are not authorized to enter edit mode"));
}

TEST_F(Session, EveryMapStartsAScenarioWithAFreshCode)
{
    // Gives set_map something to load: the id base/codes.tar.gz stands for the map saved under
    // base/codes, here inside the temporary home directory.
    capturestdout([] {
        emptymap(10, true, nullptr, false);
        save_world("base/codes/map");
    });
    bool first = false, second = false;
    capturestdout([&] { first = world::set_map("base/codes.tar.gz"); });
    ASSERT_TRUE(first);
    // Copied into a string before the restart, so that the comparison below has the old code and
    // not whatever replaced it.
    std::string code1 = world::get_scenario_code();
    capturestdout([&] { second = world::restart_map(); });
    EXPECT_TRUE(second);
    std::string code2 = world::get_scenario_code();
    EXPECT_EQ(code1.size(), 36u);
    EXPECT_EQ(code2.size(), 36u);
    EXPECT_NE(code1, code2);
    EXPECT_STREQ(world::get_curr_mapid(), "base/codes.tar.gz");
}

TEST_F(Session, AMapIdThatNamesOtherFilesIsRefused)
{
    // In turn: climbing out of the data directory, a parent step in the middle, a space, a missing
    // name, and a directory other than base.
    const char *ids[] = { "../../etc/passwd", "base/../x.tar.gz", "base/a b.tar.gz", "base/.tar.gz", "other/x.tar.gz", "" };
    for(const char *id : ids)
    {
        const char *before = world::get_curr_mapid();
        // The id is copied before the call, and a null one, as when no map was set yet, counts as
        // empty. A refused id must leave the current one as it was.
        std::string kept = before ? before : "";
        // Starts as true, so the false checked below can only come from set_map.
        bool loaded = true;
        capturestdout([&] { loaded = world::set_map(id); });
        EXPECT_FALSE(loaded) << id;
        const char *after = world::get_curr_mapid();
        EXPECT_EQ(after ? std::string(after) : std::string(), kept) << id;
    }
}

TEST_F(Session, ExportsInOneSecondKeepEveryBackupAndAFailedOneKeepsTheFile)
{
    capturestdout([] {
        emptymap(10, true, nullptr, false);
        save_world("base/exports/map");
        world::set_map("base/exports.tar.gz");
    });
    std::string dir = home.file("data/base/exports/");
    for(int i = 1; i <= 3; i++)
    {
        scriptrun::eval("entity_store.save_entities = function() return 'version " + std::to_string(i) + "' end");
        capturestdout([] { EXPECT_TRUE(world::export_ents("entities.json")); });
    }
    EXPECT_EQ(testsupport::readfile(dir + "entities.json"), "version 3");
    // Three exports leave two backups: the first finds no file to keep, the second keeps version 1
    // and the third version 2. Names that collided within the same second would make the count
    // smaller.
    testsupport::runresult backups = testsupport::shell("ls " + dir + " | grep -c '^entities.json-.*\\.bak$'");
    EXPECT_EQ(backups.output, "2\n");
    // A nil from the scripts makes the export fail. The last good file must survive it, with no
    // temporary file left beside it.
    scriptrun::eval("entity_store.save_entities = function() return nil end");
    capturestdout([] { EXPECT_FALSE(world::export_ents("entities.json")); });
    EXPECT_EQ(testsupport::readfile(dir + "entities.json"), "version 3");
    EXPECT_FALSE(testsupport::fileexists(dir + "entities.json.tmp"));
}

// -1 is every client; a number outside the slots is nobody, not everybody.
TEST_F(Session, SendsToClientsTakeMinusOneOrAClientNumber)
{
    sendtap::clear();
    sendtap::recording = true;
    // Makes the sending code see three clients, so the valid numbers are 0 to 2. The fixture does
    // not reset the tap, so the end of the test does.
    sendtap::numclients = 3;
    struct { int cn; std::vector<int> reached; } cases[] =
    {
        { -1, { 0, 1, 2 } }, { 2, { 2 } }, { -5, {} }, { INT_MIN, {} }, { 1000, {} }, { 1 << 30, {} },
    };
    for(auto &c : cases)
    {
        sendtap::clear();
        capturestdout([&] { MessageSystem::send_NotifyNumEntities(c.cn, 7); });
        std::vector<int> reached;
        loopv(sendtap::outbox) reached.push_back(sendtap::outbox[i]->cn);
        // Compares the order as well as the set of receivers: a broadcast reaches 0, 1 and 2 in
        // that order.
        EXPECT_EQ(reached, c.reached) << c.cn;
    }
    sendtap::recording = false;
    sendtap::numclients = 0;
    sendtap::clear();
}

// A sound name from the network names a file to load: only names the
// scripts registered are played.
TEST_F(Session, SoundsByNameFromTheServerMustBeRegistered)
{
    // The message registry outlives a single test, so the types are registered only if an earlier
    // test has not done it.
    if(!MessageSystem::MessageManager::find(1026)) capturestdout([] { MessageSystem::MessageManager::registerAll(); });
    // SetUp leaves the level at ERROR, but the refusal is looked for in the captured log.
    logger::current_level = logger::WARNING;
    auto byname = [](const std::string &name) {
        bytes b = bytes().i(1026).i(16).i(16).i(16).s(name).i(5);
        ENetPacket *packet = enet_packet_create(b.data.data(), b.data.size(), 0);
        std::string out = capturestdout([&] {
            packetbuf p(packet);
            game::parsepacketclient(1, p);
        });
        enet_packet_destroy(packet);
        return out;
    };
    EXPECT_NE(byname("../../../etc/passwd").find("is not registered"), std::string::npos);
    EXPECT_NE(byname("session/never").find("is not registered"), std::string::npos);
    scriptrun::eval("CAPI.preloadsound('session/known', 100)");
    EXPECT_EQ(byname("session/known").find("is not registered"), std::string::npos);
    // An unregistered name is refused without counting as a malformed message.
    EXPECT_FALSE(consolehas("illegal network message"));
}

// Another player's edits as the server relays them: the client replays only
// what one edit may cost, so an edit that would keep it busy for minutes
// changes nothing, and the largest edit it takes goes through.
TEST_F(Session, RelayedEditsBeyondWhatAnEditMayCostAreNotReplayed)
{
    enum { FLIP = 40, TOP = 5 };
    // A flip at grid 1 of the cells from (x, y, z) of size n^3, on the top face.
    auto flip = [](int x, int y, int z, int n) {
        // The order of these integers is the wire format of the edit. The size n is repeated for
        // the three axes, and 2 * n spans the face in half cells.
        return bytes().i(FLIP).i(x).i(y).i(z).i(n).i(n).i(n).i(1).i(TOP).i(0).i(2 * n).i(0).i(2 * n).i(0);
    };
    capturestdout([] { emptymap(10, true, nullptr, false); });
    // Sizes of 256 and 25 a side are both over the limit, the second just barely with 15625 cells,
    // while 24 a side, 13824 cells, is taken. The last lies at x = 256, clear of the other two.
    bytes edits = bytes().append(flip(0, 0, 0, 256)).append(flip(0, 0, 0, 25)).append(flip(256, 0, 0, 24));
    int before = allocnodes;
    receive(1, bytes().i(CLIENTBLOCK).i(1).u(int(edits.data.size())).append(edits));
    // 24^3 unit cells split from the floor's 512 cube: 15872 cubes.
    EXPECT_EQ(int64_t(allocnodes - before) * 8, 15872);
    EXPECT_TRUE(consolehas("selection too large to edit"));
    capturestdout([] { emptymap(10, true, nullptr, false); });
}
