// The client connection: one ENet client host, the connection attempt with
// its progress and give-up rule, orderly disconnection, sending to the
// server or the in-process server part, and the packets received each frame.
#include "cube.h"
#include "channels.h"
#include "netclient.h"
#include "packetbuf.h"
#include "peerlink.h"
#include "server.h"
#include "clientsession.h"
#include "gameprotocol.h"
#include "ui.h"

// Runs one outgoing connection over a single ENet host. An attempt lives in connpeer until ENet
// reports it connected; onconnect then moves it to curpeer, so an established connection keeps
// working while another is being tried. The two share clienthost, which is destroyed once neither
// needs it. gets2c drives all of this each frame: it checks the give-up rule, then dispatches
// events to onconnect, ondisconnect or the packet parser.
static ENetHost *clienthost = nullptr;
static ENetPeer *connpeer = nullptr, *curpeer = nullptr;
// connmillis is the time of the last progress report, not of the attempt's start. A nonzero
// discmillis means the server has been asked to disconnect and curpeer is only waiting for the
// answer.
static int connmillis = 0, connattempts = 0, discmillis = 0;

// The give-up rule: an attempt ends at its fourth progress report, one per
// crossing of a 3-second boundary of the clock.
enum { CONNECT_REPORT_PERIOD = 3000, CONNECT_REPORTS = 4 };

VARF(rate, 0, 0, 25000, setrate(rate));
// In seconds; throttle() multiplies it by 1000 for ENet.
VARF(throttle_interval, 0, 5, 30, throttle());
VARF(throttle_accel, 0, 2, 32, throttle());
VARF(throttle_decel, 0, 2, 32, throttle());
SVAR(connectname, "");
VAR(connectport, 0, 0, 0xFFFF);

// Still true while a requested disconnection waits for its answer, since curpeer is cleared only
// at the end.
bool isconnected(bool attempt) { return curpeer || (attempt && connpeer); }

// The pointer leads into the ENet peer itself, so it must not be kept beyond the connection.
const ENetAddress *connectedpeer() { return curpeer ? &curpeer->address : nullptr; }

void setrate(int limit)
{
    if(curpeer) enet_host_bandwidth_limit(clienthost, limit, limit);
}

void throttle()
{
    if(curpeer) enet_peer_throttle_configure(curpeer, throttle_interval * 1000, throttle_accel, throttle_decel);
}

// The server grants private edit mode to a player alone on it; it lasts
// while no other player's body is in the world.
bool multiplayer(bool msg)
{
    if(ClientSystem::editingAlone && !game::othersshareworld()) return false;
    if(msg) conoutf(CON_ERROR, "You must be in private edit mode for that");
    return true;
}

void abortconnect()
{
    if(!connpeer) return;
    // A reset sends the server nothing. When ondisconnect calls this, ENet has already reset the
    // peer.
    if(connpeer->state != ENET_PEER_STATE_DISCONNECTED) enet_peer_reset(connpeer);
    connpeer = nullptr;
    // The established connection still uses the host.
    if(curpeer) return;
    enet_host_destroy(clienthost);
    clienthost = nullptr;
}

static void storetarget(const char *name, int port)
{
    if(strcmp(connectname, name)) if(var::cvar *v = var::get("connectname")) v->set(name, true);
    if(connectport != port) if(var::cvar *v = var::get("connectport")) v->set(port, true, true);
}

// The address to connect to; false (reported) when the name did not resolve.
static bool targetaddress(const char *name, int port, ENetAddress &address)
{
    address.port = enet_uint16(port);
    if(!name)
    {
        storetarget("", 0);
        conoutf("attempting to connect over LAN");
        address.host = ENET_HOST_BROADCAST;
        return true;
    }
    // Stored before the lookup, so the target is remembered even when the name does not resolve.
    storetarget(name, port);
    conoutf("attempting to connect to %s:%d", name, port);
    if(resolverwait(name, &address) && address.host != ENET_HOST_ANY) return true;
    conoutf(CON_ERROR, "\f3could not resolve server %s", name);
    return false;
}

connectfilter connectallowed = nullptr;

void connectserv(const char *name, int port, const char *password)
{
    if(connpeer)
    {
        conoutf("aborting connection attempt");
        abortconnect();
    }
    if(port <= 0) port = DEFAULT_SERVER_PORT;
    ENetAddress address;
    if(!targetaddress(name, port, address)) return;
    // Checked on the resolved address; with no filter set, every address passes.
    if(connectallowed && !connectallowed(address))
    {
        conoutf(CON_ERROR, "\f3could not connect to server");
        return;
    }
    // Two peers: one for the established connection, one for the attempt that may replace it.
    if(!clienthost) clienthost = enet_host_create(nullptr, 2, NUMCHANNELS, rate, rate);
    if(!clienthost)
    {
        conoutf(CON_ERROR, "\f3could not connect to server");
        return;
    }
    connpeer = enet_host_connect(clienthost, &address, NUMCHANNELS, 0);
    if(!connpeer)
    {
        conoutf(CON_ERROR, "\f3could not connect to server");
        if(!curpeer) { enet_host_destroy(clienthost); clienthost = nullptr; }
        return;
    }
    keeplossypeer(connpeer);
    // Sends the request now rather than at the next service of the host.
    enet_host_flush(clienthost);
    connmillis = totalmillis;
    connattempts = 0;
}

// An async call sends the request and returns, leaving curpeer in place; the server's answer
// reaches ondisconnect, which calls again without async to finish. A call that is not async resets
// the peer at once.
void disconnect(bool async, bool cleanup)
{
    if(curpeer)
    {
        if(!discmillis)
        {
            enet_peer_disconnect(curpeer, DISC_NONE);
            enet_host_flush(clienthost);
            discmillis = totalmillis;
        }
        if(curpeer->state != ENET_PEER_STATE_DISCONNECTED)
        {
            if(async) return;
            enet_peer_reset(curpeer);
        }
        curpeer = nullptr;
        discmillis = 0;
        conoutf("disconnected");
        game::gamedisconnect(cleanup);
        if(var::cvar *v = var::get("mainmenu")) v->set(1, false, true);
    }
    // A running attempt keeps the host alive, which onconnect relies on.
    if(!connpeer && clienthost)
    {
        enet_host_destroy(clienthost);
        clienthost = nullptr;
    }
}

void trydisconnect()
{
    if(connpeer)
    {
        conoutf("aborting connection attempt");
        abortconnect();
    }
    else if(curpeer)
    {
        conoutf("attempting to disconnect...");
        // The first request waits for the server's answer; asking again while it is pending forces
        // the end.
        disconnect(!discmillis, true);
    }
    else conoutf("not connected");
}

void sendclientpacket(ENetPacket *packet, int chan, int cn)
{
    if(curpeer) enet_peer_send(curpeer, chan, packet);
    else localclienttoserver(chan, packet, cn);
}

void localservertoclient(int chan, ENetPacket *packet)
{
    packetbuf p(packet);
    game::parsepacketclient(chan, p);
}

void neterr(const char *text, bool disc)
{
    conoutf(CON_ERROR, "\f3illegal network message (%s)", text);
    if(disc) disconnect(false, true);
}

void flushclient()
{
    if(clienthost) enet_host_flush(clienthost);
}

void clientkeepalive()
{
    if(!clienthost) return;
    // Without an event to fill, ENet moves traffic but leaves arrived events queued for gets2c.
    enet_host_service(clienthost, nullptr, 0);
    boundresends(clienthost);
}

// True while the attempt goes on.
static bool attemptgoeson()
{
    // The division counts whole periods: from 2900 to 3005 the count goes from 0 to 1, so a report
    // is due after only 105 ms. Four reports therefore take roughly 9 to 12 seconds, depending on
    // where in a period the attempt began.
    if(totalmillis / CONNECT_REPORT_PERIOD <= connmillis / CONNECT_REPORT_PERIOD) return true;
    conoutf("attempting to connect...");
    connmillis = totalmillis;
    if(++connattempts < CONNECT_REPORTS) return true;
    conoutf(CON_ERROR, "\f3could not connect to server");
    abortconnect();
    return false;
}

static void onconnect()
{
    // The old connection must end before connpeer moves to curpeer, or this would close the new
    // one.
    disconnect(false, false);
    localdisconnect(false, -1);
    curpeer = connpeer;
    connpeer = nullptr;
    conoutf("connected to server");
    gui::closemenus();
    throttle();
    // setrate does nothing during an attempt, so a rate changed since the host was created is
    // applied here.
    if(rate) setrate(rate);
    game::gameconnect(true);
}

// Servers send a reason whenever they end a connection themselves, so a
// connection that ends without one stopped getting answers.
static const char *reasontext(int reason)
{
    return reason == DISC_NONE ? "no answer from the server" : disconnectreason(reason);
}

static void ondisconnect(ENetEvent &event)
{
    // The number comes from the other end; one outside the known reasons counts as none.
    int reason = event.data < DISC_NUM ? int(event.data) : DISC_NONE;
    if(event.peer == connpeer)
    {
        conoutf(CON_ERROR, "\f3could not connect to server");
        abortconnect();
        return;
    }
    if(reason == DISC_SHUTDOWN) conoutf("the server is stopping, disconnecting ...");
    else if(!discmillis || reason) conoutf(CON_ERROR, "\f3server network error, disconnecting (%s) ...", reasontext(reason));
    disconnect(false, true);
}

void gets2c()
{
    if(!clienthost) return;
    if(connpeer && !attemptgoeson()) return;
    ENetEvent event;
    // Handling a packet can end the connection and destroy the host, so it is tested before each
    // service.
    while(clienthost && enet_host_service(clienthost, &event, 0) > 0) switch(event.type)
    {
        case ENET_EVENT_TYPE_CONNECT: onconnect(); break;
        case ENET_EVENT_TYPE_RECEIVE:
            // Packets still arriving after the request to leave are dropped unparsed.
            if(discmillis) conoutf("attempting to disconnect...");
            else localservertoclient(event.channelID, event.packet);
            enet_packet_destroy(event.packet);
            break;
        case ENET_EVENT_TYPE_DISCONNECT:
            ondisconnect(event);
            // The host may be gone by now; if it remains, further events wait for the next call.
            return;
        default: break;
    }
    boundresends(clienthost);
}
