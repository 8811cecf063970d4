// The game server: the meaning of the packets clients send. One record per
// client, the vetting and dispatch of every code, the relay of positions and
// game messages to the other clients on a 33 ms grid, edit clipboards,
// administrators and which clients run the current scenario. What the
// server host calls of it is declared in serverhooks.h.
#ifndef KORVEX_GAMESERVER_H
#define KORVEX_GAMESERVER_H

#include "clientinfo.h"
#include "cube.h"
#include "serverhooks.h"

namespace server
{
    // World-state batches are this far apart (milliseconds).
    enum { WORLDSTATE_PERIOD = 33 };
    // The largest unpacked clipboard the editor produces and unpacks.
    enum { MAXCLIPBOARD_UNPACKED = 1 << 20, MAXCLIPBOARD_PACKED = 65536 };
    // The bytes of messages one remote client may have waiting to be relayed
    // between two world states (33 ms): far more than a player types or
    // edits in that time, and what every other client receives of it.
    enum { MAXRELAYED = 1 << 14 };
    // What one remote client's requests may make the server send to each
    // other client in one period (bytes and messages): past it, the rest of
    // its messages wait for the next period, as they do while its edit
    // allowance has nothing left or they have taken their share of the
    // server's time (serverwork.h). A client that keeps more than MAXHELD
    // bytes waiting, or keeps sending while its oldest waits longer than
    // MAXHELDWAIT milliseconds, sends far more than any player and is sent
    // away. A text of the largest size clients read fits.
    enum { SENDBUDGET_BYTES = 1 << 13, SENDBUDGET_MESSAGES = 32, MAXHELD = 1 << 18, MAXHELDWAIT = 20000 };
    // A remote client that has not logged in LOGIN_TIMEOUT after the
    // server's greeting reached it (milliseconds) is sent away, so that idle
    // connections keep no peer; the clock starts when the greeting is
    // acknowledged, so that a lossy link's player, whose greeting or answer
    // must go again and again, still gets in. One that never acknowledges
    // it goes LOGIN_TIMEOUT_MAX after connecting.
    enum { LOGIN_TIMEOUT = 5000, LOGIN_TIMEOUT_MAX = 30000 };

    extern vector<clientinfo *> clients;
    extern int gamemillis;
    // Whether a packet gathered since the last relay came reliably, so the
    // relay goes out reliably too (serverparse.cpp).
    extern bool reliablemessages;
    // With shutdown_if_empty, emptied is set when the last remote client has
    // left; the dedicated server's loop then ends.
    extern bool shutdown_if_empty, emptied;

    clientinfo *getinfo(int cn);
    // The record's unique id, or null when there is no record.
    int *getUniqueId(int cn);

    // The remote clients that logged in: those that hold players' places.
    int remoteclients();
    // No other remote client logged in: the server's own client and its
    // characters share no world.
    bool playsalone(int cn);
    // A remote client connected that has not logged in: what goes to
    // everyone passes it by.
    bool awaitinglogin(int cn);
    // The client's login takes a player's place (it keeps the one it has);
    // false when every place is taken (-c).
    bool takeplace(int cn);

    // Spends what rebuilding the whole world costs from a remote client's
    // edit allowance (a map restart it asks for); false, logged, when it has
    // nothing left. In-process clients are trusted.
    bool spendwholeworld(int cn);

    // An in-process client, or a peer whose packets come from 127.0.0.1.
    bool fromthismachine(int cn);
    // Decides and gives a client's rights, the one place that does. At its
    // login a client from this machine, or from anywhere on a server
    // started with -a1, becomes an administrator; an administrator's player
    // entity may edit (can_edit), which is set when the entity exists, so
    // this is called again once it is made. A client without a record gets
    // nothing.
    enum rightsmoment { AT_LOGIN, AT_ENTITY };
    void grantrights(int cn, rightsmoment when);
    bool isAdmin(int cn);
    // Edits of this client are applied and relayed: local clients, the
    // server's own client and administrators.
    bool mayedit(clientinfo *ci);
    void resetScenario();
    void setClientScenario(int cn, const char *code);
    bool isRunningCurrentScenario(int cn);

    // Lets go of what the parse holds of a record that goes: its waiting
    // packets, and its place as the sender being parsed.
    void releaseheld(clientinfo *ci);
    // Milliseconds (ENet clock) until the next world state is due; 0 when
    // it is due now.
    int untilworldstate();
    void sendclipboard(clientinfo *ci);

    // Creates the player entity of a client whose login succeeded (the
    // dedicated server's; -1 where there is none). Without a name the
    // player is named by its client number ("player 2").
    int createluaEntity(int cn, const char *_class, const char *name);
}

#endif
