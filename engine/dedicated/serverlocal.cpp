// The server program's forms of the client connection: it has no client
// host, so what its in-process clients (its own and the NPCs') send goes
// straight to the server part, and what the server part sends to them is
// read by the game module's parser, which keeps the server's own entities
// and world in step with what it relays. Its own client comes with the
// host it starts.
#include "servermain.h"
#include "clientinfo.h"
#include "cube.h"
#include "game.h"
#include "gameserver.h"
#include "netclient.h"
#include "packetbuf.h"
#include "server.h"

namespace servermain
{
    bool startlistening()
    {
        initserver(true, true);
        // A server nobody can reach must not announce a world: the
        // launcher's client would join whatever else listens there.
        if(!serverhost) return false;
        int cn = localconnect();
        if(fpsent *own = game::newclient(cn))
        {
            own->serverControlled = true;
            own->uniqueId = server::UID_SERVER_CLIENT;
        }
        if(int *uid = server::getUniqueId(cn)) *uid = server::UID_SERVER_CLIENT;
        return true;
    }
}

// The sender's packet buffer frees the packet unless the server part kept
// it (a clipboard).
void sendclientpacket(ENetPacket *packet, int chan, int cn) { localclienttoserver(chan, packet, cn); }

void localservertoclient(int chan, ENetPacket *packet)
{
    packetbuf p(packet);
    game::parsepacketclient(chan, p);
}

// The server has no client host: it connects to nothing and nothing is its
// server.
bool isconnected(bool attempt) { return false; }
const ENetAddress *connectedpeer() { return nullptr; }
void connectserv(const char *name, int port, const char *password)
{
    logger::log(logger::WARNING, "The server connects to no other server\r\n");
}
void trydisconnect() {}
void abortconnect() {}
void disconnect(bool async, bool cleanup) {}
void flushclient() {}
void clientkeepalive() {}

void neterr(const char *text, bool disc)
{
    logger::log(logger::ERROR, "illegal network message (%s)\r\n", text);
}
