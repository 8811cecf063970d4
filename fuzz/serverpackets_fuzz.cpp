// The server's parse of what a client sends, on either channel: every code
// of the game stream, the typed messages and their handlers in the server's
// scripts, and the relay of what it accepts to the other clients, its own
// in-process client among them (which replays relayed edits in the server's
// world). The server runs as the dedicated server does, on a map of the
// harness's own, with a peer of the harness's own connected from
// 127.0.0.1 over ENet; each input is one packet of that peer.
//
// The input's first byte sets what the peer is to the server, the rest is
// the packet:
//   bits 0-1  the channel (3 is 1 again)
//   bit 2     the packet came reliably
//   bit 3     the peer is an administrator
//   bit 4     the peer runs the current scenario (it asked for the entities
//             with the right code, which it cannot know)
//   bit 5     the peer is a spectator
//   bit 6     the peer is alive (else dead, as a new client is)
//
// Each input meets a server as the one before left it but for the peer,
// which connects anew for every input; an input that may have changed the
// map's entities or world (the peer ran the scenario, or asked for a
// restart) is followed by a restart of the map.
#include "harness.h"
#include "fuzzmap.h"
#include "luacoverage.h"
#include "packetseeds.h"

#include "clientinfo.h"
#include "cube.h"
#include "entities.h"
#include "game.h"
#include "gamecodes.h"
#include "gameserver.h"
#include "kx_lua.h"
#include "kx_world.h"
#include "logic_system.h"
#include "message_system.h"
#include "messages.h"
#include "server.h"

#include <enet/enet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
    enum { F_CHANNEL = 3, F_RELIABLE = 4, F_ADMIN = 8, F_SCENARIO = 16, F_SPECTATOR = 32, F_ALIVE = 64 };

    // The input's time: the same for every input, so that a crash file
    // replays alike.
    enum { NOW = 100000 };

    ENetHost *peerhost = nullptr;
    ENetPeer *peer = nullptr;
    int port = 0;

    int freeport()
    {
        int s = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof(a);
        int found = s >= 0 && !bind(s, (sockaddr *)&a, sizeof(a)) && !getsockname(s, (sockaddr *)&a, &len) ? ntohs(a.sin_port) : 0;
        if(s >= 0) close(s);
        return found;
    }

    // The peer's slot on the server, or -1.
    int peerslot()
    {
        for(int cn = 0; cn < server::MAXCLIENTNUM; cn++)
            if(client *c = getclient(cn)) if(c->type == ST_TCPIP) return cn;
        return -1;
    }

    // One service of both hosts; what the peer receives is dropped.
    void pump()
    {
        serverslice(false, 0);
        ENetEvent event;
        while(peerhost && enet_host_service(peerhost, &event, 0) > 0)
            if(event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
    }

    // ENet resends what went unanswered after delays of its own, so the
    // hosts get time, not turns.
    bool pumpuntil(bool (*done)(), enet_uint32 timeout = 3000)
    {
        for(enet_uint32 start = enet_time_get(); enet_time_get() - start < timeout;)
        {
            if(done()) return true;
            pump();
        }
        return done();
    }

    int connectpeer()
    {
        ENetAddress address;
        enet_address_set_host(&address, "127.0.0.1");
        address.port = enet_uint16(port);
        peer = enet_host_connect(peerhost, &address, NUMCHANNELS, 0);
        if(!peer || !pumpuntil([] { return peer->state == ENET_PEER_STATE_CONNECTED && peerslot() >= 0; }))
            fuzzharness::fault("the peer does not connect");
        return peerslot();
    }

    bool serverforgotpeer()
    {
        for(size_t i = 0; i < serverhost->peerCount; i++) if(serverhost->peers[i].state != ENET_PEER_STATE_DISCONNECTED) return false;
        return true;
    }

    bool peergone() { return peer->state == ENET_PEER_STATE_DISCONNECTED && peerslot() < 0 && serverforgotpeer(); }

    // The peer leaves, or has been sent away; both hosts forget it, so that
    // nothing of this connection reaches the next. After an input that kept
    // the server from its host for seconds (a large edit) the hosts may
    // wait for timeouts of their own: then both ENet sides are reset, the
    // server's slot being gone already.
    void disconnectpeer(int cn)
    {
        if(peerslot() == cn) disconnect_client(cn, DISC_NONE);
        if(!pumpuntil(peergone))
        {
            enet_peer_reset(peer);
            for(size_t i = 0; i < serverhost->peerCount; i++)
                if(!serverhost->peers[i].data) enet_peer_reset(&serverhost->peers[i]);
        }
        if(!peergone()) fuzzharness::fault("the peer does not leave");
        peer = nullptr;
    }

    // What startserver made goes at exit, as the server program frees it,
    // before the leak checker looks.
    void stopserver()
    {
        cleanupserver();
        LogicSystem::clear();
        entities::clear();
        loopv(game::clients) if(game::clients[i]) game::clientdisconnected(i, false);
        MessageSystem::MessageManager::clear();
        lua::engine.destroy();
        if(peerhost) enet_host_destroy(peerhost);
        peerhost = nullptr;
    }

    void startserver()
    {
        static bool started = false;
        if(started) return;
        started = true;
        fuzzharness::setup();
        if(enet_initialize() < 0) fuzzharness::fault("no network");
        enet_time_set(0);
        fuzzmap::make();
        lua::engine.create();
        if(!lua::engine.hashandle()) fuzzharness::fault("no script state");
        MessageSystem::MessageManager::registerAll();
        port = freeport();
        var::get("serverip")->set("127.0.0.1", true);
        var::get("serverport")->set(port, true, false);
        initserver(true, false);
        if(!serverhost) fuzzharness::fault("no server host");
        // The dedicated server's own client, and its map.
        int own = localconnect();
        if(fpsent *d = game::newclient(own))
        {
            d->serverControlled = true;
            d->uniqueId = server::UID_SERVER_CLIENT;
        }
        *server::getUniqueId(own) = server::UID_SERVER_CLIENT;
        serverslice(false, 0);
        if(!world::set_map(fuzzmap::FUZZMAP)) fuzzharness::fault("the map does not load");
        peerhost = enet_host_create(nullptr, 1, NUMCHANNELS, 0, 0);
        if(!peerhost) fuzzharness::fault("no host for the peer");
        atexit(stopserver);
    }

    void setstate(int cn, int flags)
    {
        server::clientinfo *ci = server::getinfo(cn);
        ci->isAdmin = flags & F_ADMIN;
        ci->runningCurrentScenario = flags & F_SCENARIO;
        ci->state.state = flags & F_SPECTATOR ? CS_SPECTATOR : flags & F_ALIVE ? CS_ALIVE : CS_DEAD;
    }
}

// ---------------------------------------------------------------------------
// Seeds: what the program's own encoders send to a server

void fuzzharness::writeseeds(std::vector<seed> &seeds)
{
    startserver();
    using namespace MessageSystem;
    using namespace packetseeds;
    const int playing = F_RELIABLE | F_SCENARIO | F_ALIVE | 1, admin = playing | F_ADMIN;
    const entry typed[] = {
        { "login", F_RELIABLE | 1, sent([] { send_LoginRequest(); }) },
        { "login-scenario-entities", F_RELIABLE | 1,
          sent([] { send_LoginRequest(); send_RequestCurrentScenario(); send_ActiveEntitiesRequest("0f8fad5b-d9cb-469f-a165-70867728950e"); }) },
        { "message-to-all", 1, sent([] { send_RequestServerMessageToAll("hello \f3everybody"); }) },
        { "restart-map", admin, sent([] { send_RestartMap(); }) },
        { "request-map-private-edit", playing, sent([] { send_RequestMap(); send_RequestPrivateEditMode(); }) },
        { "new-entity", admin, sent([] { send_NewEntityRequest("light", 500, 500, 520, "{\"attr1\": 50}"); }) },
        { "state-data", playing, sent([] { send_StateDataChangeRequest(fuzzmap::LOGIC, 1, "[\"open\", 2]"); }) },
        { "state-data-unreliable", playing, sent([] { send_UnreliableStateDataChangeRequest(fuzzmap::STATIC, 1, "\"tree2\""); }) },
        { "remove-entity", admin, sent([] { send_RequestLogicEntityRemoval(fuzzmap::LIGHT); }) },
        { "click", playing, sent([] { send_DoClick(1, 1, 512, 512, 520, fuzzmap::LOGIC); }) },
        { "sound-editmode", playing, sent([] { send_SoundToServer(3); send_EditModeC2S(1); }) },
    };
    add(seeds, "typed", typed);

    // The game stream's own codes.
    const entry game[] = {
        { "chat", 1, text(N_TEXT, "hi there") },
        { "ping", 1, ints({ N_PING, 1234, N_CLIENTPING, 20 }) },
        { "position", playing & ~F_RELIABLE & ~1, position(1, vec(512, 512, 530)) },
        { "fromai", 1, ints({ N_FROMAI, 2, N_PING, 5 }) },
        { "clipboard", admin, ints({ N_COPY, 512, 512, 448, 4, 4, 2, 16, 4, 0, 8, 0, 8, 0, N_CLIPBOARD }) + clipboard() },
        { "file-channel", F_RELIABLE | 2, ints({ N_PING, 1 }) },
    };
    add(seeds, "game", game);

    // Each edit of a small selection, as the editor queues it.
    for(const namededit &e : edits()) seeds.push_back({ std::string("edit-") + e.name, std::string(1, char(admin)) + e.messages });
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    startserver();
    if(!size) return 0;
    int flags = data[0], chan = flags & F_CHANNEL;
    if(chan == 3) chan = CHAN_MESSAGES;
    lastmillis = totalmillis = NOW;
    curtime = server::WORLDSTATE_PERIOD;
    server::reliablemessages = false;
    int cn = connectpeer();
    setstate(cn, flags);

    ENetPacket *packet = enet_packet_create(data + 1, size - 1, flags & F_RELIABLE ? ENET_PACKET_FLAG_RELIABLE : 0);
    const char *scenario = world::get_scenario_code();
    std::string before = scenario ? scenario : "";
    luacoverage::start();
    process(packet, cn, chan);
    if(!packet->referenceCount) enet_packet_destroy(packet);
    // What it gave the server to relay goes out, to the server's own
    // client too.
    server::sendpackets(true);
    luacoverage::stop();

    disconnectpeer(cn);
    scenario = world::get_scenario_code();
    if((flags & F_SCENARIO) || before != (scenario ? scenario : ""))
        if(!world::restart_map()) fuzzharness::fault("the map does not load again");
    // What the scripts let go of is freed now, so that the fuzzer's leak
    // check sees each input give back what it took.
    lua::engine.exec_discard("collectgarbage('collect')");
    return 0;
}
