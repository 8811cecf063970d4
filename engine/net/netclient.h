// The client's side of the network: one ENet client host with at most one
// connection attempt and one connection, packets to the server (or, with no
// connection, to the in-process server part), the packets received each
// frame, and the game module's connect and disconnect hooks.
#ifndef KORVEX_NETCLIENT_H
#define KORVEX_NETCLIENT_H

#include <enet/enet.h>

struct packetbuf;

extern int &rate, &throttle_interval, &throttle_accel, &throttle_decel, &connectport;
extern char *&connectname;

void connectserv(const char *name, int port, const char *password);
void gets2c();
void disconnect(bool async = false, bool cleanup = true);
void trydisconnect();
void abortconnect();
void sendclientpacket(ENetPacket *packet, int chan, int cn = -1);
void localservertoclient(int chan, ENetPacket *packet);
void neterr(const char *text, bool disc = true);
void flushclient();
void clientkeepalive();
bool isconnected(bool attempt = false);
const ENetAddress *connectedpeer();
void setrate(int rate);
void throttle();
bool multiplayer(bool msg = true);

// When set, asked before every connection attempt whether it may go to that
// address; tests that call every script function put one here that allows
// the loopback only, so nothing leaves the machine.
typedef bool (*connectfilter)(const ENetAddress &address);
extern connectfilter connectallowed;

// Host-name lookups on the resolver threads (serverbrowser.cpp): the host
// of name into address (its port untouched); false when the lookup failed,
// was abandoned with Escape or ran out of time.
bool resolverwait(const char *name, ENetAddress *address);
// How names are looked up; tests put a function of their own here so that
// no real name is ever resolved. The default is ENet's lookup.
typedef bool (*resolverlookup)(const char *name, ENetAddress *address);
extern resolverlookup resolverfunc;
// Asked at every poll of a wait whether the user abandoned it (Escape).
extern bool (*resolverabort)();
// Lookups left to finish on their own after a wait gave up on them.
int resolverabandoned();

namespace game
{
    extern bool connected, remote;
    void gameconnect(bool remote);
    void gamedisconnect(bool cleanup);
    void parsepacketclient(int chan, packetbuf &p);
}

#endif
