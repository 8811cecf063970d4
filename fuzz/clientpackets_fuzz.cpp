// The client's parse of what a server sends: positions on channel 0, and on
// channel 1 the game stream's own codes (chat, server messages, clipboards,
// the blocks of messages the server relays from each client with their
// edits, which the client replays in its world) and the typed messages with
// their handlers in the client's scripts. The client runs headless, as its
// tests run it, with the script library and an empty world of 1024; the
// map of the harness's own is there for a scenario to load.
//
// The input's first byte sets where the client stands, the rest is the
// packet:
//   bits 0-1  the channel (3 is 1 again)
//   bit 2     the client has its number (0) from the server
//   bit 3     it logged in and knows its unique id (77)
//   bit 4     another player, client 1, is known
//   bit 5     the client edits alone (private edit mode)
//   bit 6     the whole map has arrived and the scenario started
//
// What an input changes is undone before the next: the session's state, the
// other players, the logic entities (the store empties), the world (made
// empty again).
#include "harness.h"
#include "fuzzmap.h"
#include "luacoverage.h"
#include "packetseeds.h"

#include "clientqueue.h"
#include "console.h"
#include "cube.h"
#include "game.h"
#include "gamecodes.h"
#include "kx_lua.h"
#include "kx_world.h"
#include "logic_system.h"
#include "message_system.h"
#include "messages.h"
#include "netclient.h"
#include "octa.h"
#include "packetbuf.h"
#include "clientsession.h"
#include "sound.h"
#include "world.h"

namespace
{
    enum { F_CHANNEL = 3, F_NUMBERED = 4, F_LOGGEDIN = 8, F_OTHER = 16, F_ALONE = 32, F_STARTED = 64 };
    enum { OWN = 0, OTHER = 1, OWNUID = 77, NOW = 100000 };

    void stopclient()
    {
        LogicSystem::clear();
        loopv(game::clients) if(game::clients[i]) game::clientdisconnected(i, false);
        DELETEP(game::player1);
        MessageSystem::MessageManager::clear();
        lua::engine.destroy();
        clearconsole();
        clear_sound();
    }

    void startclient()
    {
        static bool started = false;
        if(started) return;
        started = true;
        fuzzharness::setup();
        fuzzmap::make();
        lua::engine.create();
        if(!lua::engine.hashandle()) fuzzharness::fault("no script state");
        MessageSystem::MessageManager::registerAll();
        game::initclient();
        atexit(stopclient);
    }

    void setstate(int flags)
    {
        ClientSystem::playerNumber = flags & F_NUMBERED ? OWN : -1;
        game::player1->clientnum = flags & F_NUMBERED ? OWN : -1;
        ClientSystem::loggedIn = flags & F_LOGGEDIN;
        ClientSystem::uniqueId = flags & F_LOGGEDIN ? OWNUID : -1;
        if(flags & F_OTHER) game::newclient(OTHER);
        ClientSystem::editingAlone = flags & F_ALONE;
        ClientSystem::mapCompletelyReceived = ClientSystem::scenarioHasStarted = flags & F_STARTED;
    }

    // Back to where every input starts.
    void reset()
    {
        LogicSystem::clear();
        ClientSystem::playerLogicEntity = nullptr;
        for(int cn = 0; cn < game::clients.length(); cn++) if(game::clients[cn]) game::clientdisconnected(cn, false);
        game::clients.setsize(0);
        game::discardmessages();
        game::needclipboard = -1;
        ClientSystem::currScenarioCode = "";
        world::set_num_expected_entities(0);
        emptymap(10, true, nullptr, false);
        lua::engine.exec_discard("collectgarbage('collect')");
    }
}

// ---------------------------------------------------------------------------
// Seeds: what the program's own encoders send to a client

namespace
{
    std::string bytesof(const vector<uchar> &b) { return std::string((const char *)b.getbuf(), size_t(b.length())); }

    // What the server relays of one client: its messages in a block.
    std::string block(int cn, const std::string &messages)
    {
        vector<uchar> b;
        putint(b, N_CLIENT);
        putint(b, cn);
        putuint(b, int(messages.size()));
        b.put((const uchar *)messages.data(), int(messages.size()));
        return bytesof(b);
    }
}

void fuzzharness::writeseeds(std::vector<seed> &seeds)
{
    startclient();
    using namespace MessageSystem;
    using namespace packetseeds;
    const int joined = F_NUMBERED | F_LOGGEDIN | F_OTHER | 1, playing = joined | F_STARTED;
    const entry typed[] = {
        { "greeting", 1, sent([] { send_InitS2C(OWN, OWN, PROTOCOL_VERSION); }) },
        { "login", F_NUMBERED | 1, sent([] { send_YourUniqueId(OWN, OWNUID); send_LoginResponse(OWN, true, true); }) },
        { "scenario", joined, sent([] { send_PrepareForNewScenario(OWN, "0f8fad5b-d9cb-469f-a165-70867728950e");
                                         send_NotifyAboutCurrentScenario(OWN, fuzzmap::FUZZMAP, "0f8fad5b-d9cb-469f-a165-70867728950e"); }) },
        { "entities", joined, sent([] {
              send_NotifyNumEntities(OWN, 3);
              send_LogicEntityCompleteNotification(OWN, OWN, OWNUID, "player", "{\"animation\": 1, \"can_edit\": true}");
              send_LogicEntityCompleteNotification(OWN, OTHER, 78, "character", "{\"tags\": [\"x\"]}");
              send_ExtentCompleteNotification(OWN, 11, "light", "{\"attr1\": 100}", 512, 512, 520, 100, 255, 200, 100);
              send_AllActiveEntitiesSent(OWN); }) },
        { "state-data", playing, sent([] {
              send_LogicEntityCompleteNotification(OWN, -1, 10, "logic_entity", "{\"tags\": [\"door\"]}");
              send_StateDataUpdate(OWN, 10, 1, "[\"open\", 2, {\"a\": null}]", OTHER);
              send_UnreliableStateDataUpdate(OWN, 10, 1, "\"shut\"", -1);
              send_LogicEntityRemoval(OWN, 10); }) },
        { "personal-message", joined, sent([] { send_PersonalServerMessage(OWN, "Server", "Welcome \f3home"); }) },
        { "sounds", playing, sent([] {
              send_SoundToClients(OWN, 2, OTHER);
              send_MapSoundToClients(OWN, "ambience/drip", 13);
              send_SoundToClientsByName(OWN, 10, 20, 30, "ambience/drip", OTHER);
              send_SoundStopToClientsByName(OWN, 100, "ambience/drip", OTHER); }) },
        { "splashes", playing, sent([] {
              send_ParticleSplashToClients(OWN, 3, 20, 500, 512, 512, 520);
              send_ParticleSplashRegularToClients(OWN, 45, 2000, 90000, 1, 2, 3); }) },
        { "edit-modes", playing, sent([] { send_EditModeS2C(OWN, OTHER, 1); send_NotifyPrivateEditMode(OWN); }) },
    };
    add(seeds, "typed", typed);

    const entry game[] = {
        { "positions", playing & ~F_CHANNEL, position(OTHER, vec(520, 512, 530)) + position(OWN, vec(500, 512, 530)) },
        { "server-text", 1, text(N_SERVMSG, "client (1.2.3.4) disconnected because: overflow") },
        { "new-client-pong", joined, ints({ N_INITCLIENT, 2, N_PONG, NOW - 40 }) },
        { "chat-block", playing, block(OTHER, text(N_TEXT, "hello over there")) },
        { "clipboard", playing, ints({ N_INITCLIENT, OTHER, N_CLIPBOARD, OTHER }) + clipboard() },
        { "clipboard-paste", playing, ints({ N_CLIPBOARD, OTHER }) + clipboard() + block(OTHER, edit(EDIT_PASTE, 0, 0, 0)) },
    };
    add(seeds, "game", game);

    // Each edit of a small selection, relayed from the other player.
    for(const namededit &e : edits())
        seeds.push_back({ std::string("edit-") + e.name, std::string(1, char(playing)) + block(OTHER, e.messages) });
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    startclient();
    if(!size) return 0;
    int flags = data[0], chan = flags & F_CHANNEL;
    if(chan == 3) chan = CHAN_MESSAGES;
    lastmillis = totalmillis = NOW;
    curtime = 33;
    setstate(flags);
    ENetPacket *packet = enet_packet_create(data + 1, size - 1, ENET_PACKET_FLAG_RELIABLE);
    luacoverage::start();
    {
        packetbuf p(packet);
        game::parsepacketclient(chan, p);
    }
    luacoverage::stop();
    enet_packet_destroy(packet);
    reset();
    return 0;
}
