// The server program's forms of the client connection: it has no client
// host, so what its own in-process client would send goes straight to the
// server part, and what the server part sends to that client is not read
// (the server keeps the authoritative state itself).
#include "netclient.h"
#include "server.h"
#include "octa.h"

namespace game
{
    void gameconnect(bool isremote)
    {
        connected = true;
        remote = isremote;
    }

    void gamedisconnect(bool cleanup) { connected = false; }

    // The server neither chats nor announces edits of its own.
    void toserver(char *text) {}
    void edittrigger(const selinfo &sel, int op, int arg1, int arg2, int arg3) {}
}

void sendclientpacket(ENetPacket *packet, int chan, int cn) { localclienttoserver(chan, packet, cn); }

void localservertoclient(int chan, ENetPacket *packet)
{
    logger::log(logger::DEBUG, "server: a packet to the server's own client on channel %d is not read\r\n", chan);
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

// Nothing edits the server's world alone.
bool multiplayer(bool msg)
{
    if(msg) conoutf(CON_ERROR, "You must be in private edit mode for that");
    return true;
}
