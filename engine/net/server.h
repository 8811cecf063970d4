// The engine's server side: the listening ENet host, the table of client
// slots, delivery of packets to remote clients over ENet and to local
// clients through the in-process loopback, packets built from a format
// string, disconnection with a reason and the per-frame service. What a
// packet means is the game server's business (engine/game/serverhooks.h).
#ifndef KORVEX_SERVER_H
#define KORVEX_SERVER_H

#include "cube.h"
#include <enet/enet.h>

// The reasons a connection ends, as the code of the ENet disconnect event.
// A stopping server says so (DISC_SHUTDOWN); a peer that stops answering
// ends with 0, from ENet itself.
enum
{
    DISC_NONE = 0, DISC_EOP, DISC_CN, DISC_KICK, DISC_TAGT, DISC_IPBAN, DISC_PRIVATE, DISC_MAXCLIENTS,
    DISC_TIMEOUT, DISC_OVERFLOW, DISC_SHUTDOWN, DISC_NUM
};
// The text of a reason; any code outside the table reads as "normal".
const char *disconnectreason(int reason);

enum { DEFAULT_SERVER_PORT = 28787 };
// The server program's exit status when it cannot open its listening host
// (1 is a missing map, 2 a first map that did not load): its launcher tells
// the user so.
enum { EXIT_NOHOST = 3 };
// The starting size and growth step of a packet being built.
enum { MAXTRANS = 5000 };
// The largest packet a client may send (the largest clipboard block fits
// many times over), and what one client's unfinished packets may hold.
enum { MAXCLIENTPACKET = 1 << 18, MAXCLIENTWAITING = 1 << 20 };
// The events one service of the host takes at most, so that a flood
// cannot hold a slice; and how long a stopping server waits for its
// peers to acknowledge that they were disconnected (milliseconds).
enum { MAXEVENTS = 4096, SHUTDOWN_WAIT = 500 };
// How long the connection attempts of an address elsewhere that was turned
// away for want of room are dropped unread (milliseconds), and how many
// such addresses are remembered.
enum { REFUSAL_COOLDOWN = 1000, MAXREFUSALS = 64 };
// The connections that have not logged in (still connecting, or waiting for
// their login) that the host holds at once, beside the players' places:
// when it is full, the oldest of the address holding the most of them
// makes room for a newcomer (admission.h).
enum { MAXPENDING = 64 };
// How long a connection that has not logged in is safe from newcomers of
// its own address (milliseconds): time to log in (admission.h).
enum { PENDING_GRACE = 500 };

enum { ST_EMPTY = 0, ST_LOCAL, ST_TCPIP };

// One client number's slot; slots are never freed, so numbers are reused.
struct client
{
    int type;
    int num;
    ENetPeer *peer;
    string hostname;
    void *info;          // the game server's record (server::clientinfo)
};

extern ENetHost *serverhost;
extern int maxclients;
extern int &serveruprate, &serverport;
extern char *&serverip;

// The server's own command-line options (-a -c -i -j -u); false for others.
bool serveroption(char *opt);
void initserver(bool listen, bool dedicated);
bool setuplistenserver(bool dedicated);
void serverslice(bool dedicated, uint timeout);
// Waits up to timeout ms for the host's first event, then takes every
// event that has arrived; how many it handled.
int servicehost(uint timeout);
// Disconnects every peer and flushes the host before it goes.
void cleanupserver();

void sendpacket(int cn, int chan, ENetPacket *packet, int exclude = -1);
// Letters: a leading "r" reliable; "i"/"f" with an optional count digit;
// "s" a text; "m" a byte count and the bytes; "v" a count and that many
// integers; "x" a client number a broadcast leaves out.
void sendf(int cn, int chan, const char *format, ...);
// With now, the peer's place in the host is freed at once (the reason goes
// out once, unacknowledged): for peers turned away at the door or for
// never logging in.
void disconnect_client(int n, int reason, bool now = false);
// Frees the peer's place at once without a word to it, which learns by a
// time-out: for a connection of this machine pushed out at the door, whose
// program would otherwise connect again at once (admission.h).
void drop_client(int n, int reason);
void process(ENetPacket *packet, int sender, int chan);
void flushserver(bool force);
void force_network_flush();

int localconnect();
void localdisconnect(bool cleanup, int cn = -1);
void localclienttoserver(int chan, ENetPacket *packet, int cn = -1);

void *getclientinfo(int i);
int getnumclients();
bool haslocalclients();
bool hasnonlocalclients();
// Whether a remote client has acknowledged all that was sent to it (false
// for any other slot).
bool clientacknowledged(int cn);
// The slot of a client number, or null.
client *getclient(int cn);

#endif
