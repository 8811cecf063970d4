// The server host: client slots, the listening ENet host, delivery of
// packets and the per-frame service. Both programs run it: the dedicated
// server from its main loop, the client for its in-process server part.
#include "server.h"
#include "admission.h"
#include "cube.h"
#include "channels.h"
#include "serverhooks.h"
#include "kx_lua.h"
#include "netclient.h"
#include "sendtap.h"
#include "packetbuf.h"
#include "peerlink.h"
#include "platform.h"

#include <cctype>

ENetHost *serverhost = nullptr;
int maxclients = 6;

VAR(serveruprate, 0, 0, INT_MAX);
SVAR(serverip, "");
VARF(serverport, 0, DEFAULT_SERVER_PORT, 0xFFFF, { if(!serverport) serverport = DEFAULT_SERVER_PORT; });

// The slots live until the program ends.
static struct slottable : vector<client *>
{
    ~slottable() { deletecontents(); }
} clients;
static int localclients = 0, nonlocalclients = 0;

static const char *const disc_reasons[DISC_NUM] =
{
    "normal", "end of packet", "client num", "kicked/banned", "tag type", "ip is banned",
    "server is in private mode", "server FULL", "connection timed out", "overflow", "server is stopping"
};

const char *disconnectreason(int reason)
{
    return disc_reasons[reason >= 0 && reason < DISC_NUM ? reason : DISC_NONE];
}

// ---------------------------------------------------------------------------
// Slots

client *getclient(int cn)
{
    return clients.inrange(cn) ? clients[cn] : nullptr;
}

static client &addclient()
{
    loopv(clients) if(clients[i]->type == ST_EMPTY)
    {
        clients[i]->info = server::newclientinfo();
        return *clients[i];
    }
    client *c = new client;
    c->num = clients.length();
    c->type = ST_EMPTY;
    c->peer = nullptr;
    c->hostname[0] = '\0';
    c->info = server::newclientinfo();
    clients.add(c);
    return *c;
}

static void emptyslot(client &c)
{
    c.type = ST_EMPTY;
    if(c.peer) c.peer->data = nullptr;
    c.peer = nullptr;
    server::deleteclientinfo(c.info);
    c.info = nullptr;
}

static void recount()
{
    localclients = nonlocalclients = 0;
    loopv(clients) switch(clients[i]->type)
    {
        case ST_LOCAL: localclients++; break;
        case ST_TCPIP: nonlocalclients++; break;
    }
}

void *getclientinfo(int i)
{
    client *c = getclient(i);
    return c && c->type != ST_EMPTY ? c->info : nullptr;
}

int getnumclients()
{
    int tapped = sendtap::tappedclients();
    return tapped >= 0 ? tapped : clients.length();
}

bool haslocalclients() { return localclients > 0; }
bool hasnonlocalclients() { return nonlocalclients > 0; }

bool clientacknowledged(int cn)
{
    client *c = getclient(cn);
    return c && c->type == ST_TCPIP && c->peer && acknowledgedall(*c->peer);
}

// ---------------------------------------------------------------------------
// Options and set-up

static int optionnumber(const char *text)
{
    long n = strtol(text, nullptr, 10);
    return int(clamp(n, long(INT_MIN), long(INT_MAX)));
}

bool serveroption(char *opt)
{
    if(!opt || opt[0] != '-' || !opt[1]) return false;
    const char *value = &opt[2];
    switch(opt[1])
    {
        case 'c': maxclients = optionnumber(value); return true;
        case 'i': if(var::cvar *v = var::get("serverip")) v->set(value, true); return true;
        case 'j': if(var::cvar *v = var::get("serverport")) v->set(optionnumber(value), true, false); return true;
        case 'u': if(var::cvar *v = var::get("serveruprate")) v->set(optionnumber(value), false, true); return true;
        // Administrator rights for clients of other machines too (-a1); the
        // dedicated server's own setting, which no script can change.
        case 'a': if(var::cvar *v = var::get("remoteadmins")) v->set(optionnumber(value), false, true); return true;
        default: return false;
    }
}

// The host has room for the players, the reserved slots and the pool of
// connections that have not logged in, at most 128.
static int hostpeers()
{
    return clamp(maxclients + int(server::RESERVECLIENTS) + int(MAXPENDING), 1, int(server::MAXCLIENTNUM));
}

bool setuplistenserver(bool dedicated)
{
    ENetAddress address = { ENET_HOST_ANY, enet_uint16(serverport > 0 ? serverport : DEFAULT_SERVER_PORT) };
    if(*serverip && enet_address_set_host(&address, serverip) < 0)
    {
        conoutf(CON_WARN, "WARNING: server ip not resolved");
        address.host = ENET_HOST_ANY;
    }
    serverhost = enet_host_create(&address, hostpeers(), NUMCHANNELS, 0, serveruprate);
    if(!serverhost)
    {
        string where;
        if(enet_address_get_host_ip(&address, where, sizeof(where)) < 0) copystring(where, "?");
        logger::log(logger::ERROR, "***!!! could not create server host on %s port %d: another program may use the port !!!***",
                    address.host == ENET_HOST_ANY ? "every address" : where, int(address.port));
        return false;
    }
    // A client cannot make the server hold more than this for it.
    serverhost->maximumPacketSize = MAXCLIENTPACKET;
    serverhost->maximumWaitingData = MAXCLIENTWAITING;
    serverhost->intercept = admission::screen;
    return true;
}

void initserver(bool listen, bool dedicated)
{
    if(dedicated) lua::engine.execf("server-init.lua", false);
    if(listen && setuplistenserver(dedicated))
    {
        server::serverinit();
        if(dedicated) platform::raisepriority();
        else conoutf("listen server started");
        return;
    }
    server::serverinit();
}

static bool telling(const ENetPeer &peer)
{
    return peer.state != ENET_PEER_STATE_DISCONNECTED && peer.state != ENET_PEER_STATE_ZOMBIE;
}

// Every peer is told before the host goes, so that its player learns at
// once instead of by a time-out: connected ones now, and those already
// being sent away (a kick just before) get their notice out too. The
// acknowledgements are waited for a little, which resends a lost notice.
static void disconnectpeers()
{
    if(!serverhost) return;
    for(size_t i = 0; i < serverhost->peerCount; i++)
    {
        ENetPeer &peer = serverhost->peers[i];
        if(peer.state != ENET_PEER_STATE_DISCONNECTING && peer.state != ENET_PEER_STATE_DISCONNECT_LATER && telling(peer))
            enet_peer_disconnect(&peer, DISC_SHUTDOWN);
    }
    enet_host_flush(serverhost);
    enet_uint32 start = enet_time_get();
    for(;;)
    {
        bool waiting = false;
        for(size_t i = 0; i < serverhost->peerCount; i++) if(telling(serverhost->peers[i])) waiting = true;
        enet_uint32 waited = enet_time_get() - start;
        if(!waiting || waited >= enet_uint32(SHUTDOWN_WAIT)) return;
        ENetEvent event;
        if(enet_host_service(serverhost, &event, SHUTDOWN_WAIT - waited) < 0) return;
        boundresends(serverhost);
        if(event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
    }
}

// With the host gone its clients are gone too; their records go with it.
void cleanupserver()
{
    disconnectpeers();
    loopv(clients) switch(clients[i]->type)
    {
        case ST_LOCAL: server::localdisconnect(i); emptyslot(*clients[i]); break;
        case ST_TCPIP: server::clientdisconnect(i); emptyslot(*clients[i]); break;
    }
    localclients = nonlocalclients = 0;
    if(serverhost) enet_host_destroy(serverhost);
    serverhost = nullptr;
}

// ---------------------------------------------------------------------------
// Delivery

void sendpacket(int cn, int chan, ENetPacket *packet, int exclude)
{
    if(cn < 0)
    {
        loopv(clients) if(i != exclude && server::allowbroadcast(i)) sendpacket(i, chan, packet);
        return;
    }
    client *c = getclient(cn);
    if(!c) return;
    switch(c->type)
    {
        case ST_TCPIP: enet_peer_send(c->peer, chan, packet); break;
        case ST_LOCAL: localservertoclient(chan, packet); break;
    }
}

// Writes the format's values; the client number to leave out, if any,
// goes to exclude.
static void encodeformat(packetbuf &p, const char *f, va_list args, int &exclude)
{
    for(; *f; f++) switch(*f)
    {
        case 'i': { int n = formatcount(f); loopi(n) putint(p, va_arg(args, int)); break; }
        case 'f': { int n = formatcount(f); loopi(n) putfloat(p, float(va_arg(args, double))); break; }
        case 's': sendstring(va_arg(args, const char *), p); break;
        case 'm':
        {
            int n = va_arg(args, int);
            const uchar *bytes = va_arg(args, const uchar *);
            if(n > 0 && bytes) p.put(bytes, n);
            break;
        }
        case 'v':
        {
            int n = va_arg(args, int);
            const int *v = va_arg(args, const int *);
            if(v) loopi(n) putint(p, v[i]);
            break;
        }
        case 'x': exclude = va_arg(args, int); break;
    }
}

void sendf(int cn, int chan, const char *format, ...)
{
    if(!format) return;
    bool reliable = *format == 'r';
    if(reliable) format++;
    packetbuf p(MAXTRANS, reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
    int exclude = -1;
    va_list args;
    va_start(args, format);
    encodeformat(p, format, args, exclude);
    va_end(args);
    ENetPacket *packet = p.finalize();
    if(sendtap::offer(cn, chan, reliable, packet->data, int(packet->dataLength))) return;
    server::countsent(cn, int(packet->dataLength), exclude);
    sendpacket(cn, chan, packet, exclude);
}

// The record and the slot of a remote client whose peer has been let go.
static void forget(client *c, int n, int reason)
{
    // The players hear of those who played with them, not of every
    // connection that came and went without a login.
    bool player = server::loggedin(n);
    server::clientdisconnect(n);
    emptyslot(*c);
    nonlocalclients--;
    string text;
    formatstring(text)("client (%s) disconnected because: %s", c->hostname, disconnectreason(reason));
    logoutf("%s", text);
    if(player) server::sendservmsg(text);
}

void disconnect_client(int n, int reason, bool now)
{
    client *c = getclient(n);
    if(!c || c->type != ST_TCPIP) return;
    // Let go at once, the reason sent once: such a peer may never answer,
    // and must not keep a place in the host meanwhile.
    if(now) enet_peer_disconnect_now(c->peer, reason);
    // Otherwise only once what was sent to it has arrived: a peer that
    // receives the disconnection drops whatever it has not yet handed
    // over, such as the message that says why.
    else enet_peer_disconnect_later(c->peer, reason);
    forget(c, n, reason);
}

void drop_client(int n, int reason)
{
    client *c = getclient(n);
    if(!c || c->type != ST_TCPIP) return;
    enet_peer_reset(c->peer);
    forget(c, n, reason);
}

void process(ENetPacket *packet, int sender, int chan)
{
    packetbuf p(packet);
    server::parsepacket(sender, chan, p);
    if(p.overread()) disconnect_client(sender, DISC_EOP);
}

void flushserver(bool force)
{
    if(server::sendpackets(force) && serverhost) enet_host_flush(serverhost);
}

void force_network_flush()
{
    if(!serverhost)
    {
        logger::log(logger::ERROR, "Trying to force_flush, but no serverhost yet\r\n");
        return;
    }
    enet_host_flush(serverhost);
}

// ---------------------------------------------------------------------------
// Local clients

int localconnect()
{
    client &c = addclient();
    c.type = ST_LOCAL;
    copystring(c.hostname, "local");
    localclients++;
    game::gameconnect(false);
    server::localconnect(c.num);
    return c.num;
}

// On the server a local client is its own or an NPC, and losing one is not
// losing the game: only the client's connection ends with its last one.
void localdisconnect(bool cleanup, int cn)
{
    bool removed = false;
    loopv(clients) if(clients[i]->type == ST_LOCAL && (cn < 0 || i == cn))
    {
        server::localdisconnect(i);
        localclients--;
        emptyslot(*clients[i]);
        removed = true;
    }
    if(!removed) return;
#ifdef CLIENT
    game::gamedisconnect(cleanup);
    if(var::cvar *v = var::get("mainmenu")) v->set(1, false, true);
#endif
}

void localclienttoserver(int chan, ENetPacket *packet, int cn)
{
    client *c = nullptr;
    if(cn < 0) { loopv(clients) if(clients[i]->type == ST_LOCAL) { c = clients[i]; break; } }
    else c = getclient(cn);
    if(c && c->type == ST_LOCAL) process(packet, c->num, chan);
}

// ---------------------------------------------------------------------------
// The per-frame service

static void connected(ENetEvent &event)
{
    client &c = addclient();
    c.type = ST_TCPIP;
    c.peer = event.peer;
    c.peer->data = &c;
    keeplossypeer(c.peer);
    if(enet_address_get_host_ip(&c.peer->address, c.hostname, sizeof(c.hostname)) < 0) copystring(c.hostname, "unknown");
    logoutf("client connected (%s)", c.hostname);
    int reason = server::clientconnect(c.num, c.peer->address.host);
    if(!reason)
    {
        nonlocalclients++;
        return;
    }
    // Not yet counted, so disconnect_client must not uncount it.
    nonlocalclients++;
    if(reason == DISC_MAXCLIENTS) admission::turnedaway(c.peer->address.host);
    disconnect_client(c.num, reason, true);
}

static void disconnected(ENetEvent &event)
{
    client *c = (client *)event.peer->data;
    if(!c) return;
    logoutf("disconnected client (%s)", c->hostname);
    server::clientdisconnect(c->num);
    nonlocalclients--;
    emptyslot(*c);
}

static void handleevent(ENetEvent &event)
{
    switch(event.type)
    {
        case ENET_EVENT_TYPE_CONNECT: connected(event); break;
        case ENET_EVENT_TYPE_RECEIVE:
        {
            client *c = (client *)event.peer->data;
            if(c) process(event.packet, c->num, event.channelID);
            if(!event.packet->referenceCount) enet_packet_destroy(event.packet);
            break;
        }
        case ENET_EVENT_TYPE_DISCONNECT: disconnected(event); break;
        default: break;
    }
}

int servicehost(uint timeout)
{
    ENetEvent event;
    int handled = 0;
    while(serverhost && enet_host_check_events(serverhost, &event) > 0) { handleevent(event); handled++; }
    if(!handled && serverhost && enet_host_service(serverhost, &event, timeout) > 0) { handleevent(event); handled++; }
    // ENet hands over one connection or disconnection per service and leaves
    // what came after it in the socket: it is all taken now, not a slice
    // later, and so is every position that arrived meanwhile.
    while(handled < MAXEVENTS && serverhost && enet_host_service(serverhost, &event, 0) > 0) { handleevent(event); handled++; }
    boundresends(serverhost);
    return handled;
}

void serverslice(bool dedicated, uint timeout)
{
    recount();
    if(!serverhost)
    {
        server::serverupdate();
        server::sendpackets();
        return;
    }
    if(dedicated)
    {
        int millis = int(enet_time_get());
        curtime = millis - totalmillis;
        lastmillis = totalmillis = millis;
    }
    server::serverupdate();
    servicehost(timeout);
    server::checklogins();
    if(server::sendpackets()) enet_host_flush(serverhost);
    // What waited for the new period's budget; its answers go out with the
    // next flush.
    server::parseheld();
}
