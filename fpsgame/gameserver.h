// The game server: the meaning of the packets clients send. One record per
// client, the vetting and dispatch of every code, the relay of positions and
// game messages to the other clients on a 33 ms grid, edit clipboards,
// administrators and which clients run the current scenario.
#ifndef KORVEX_GAMESERVER_H
#define KORVEX_GAMESERVER_H

#include "clientinfo.h"
#include "cube.h"

struct packetbuf;

namespace server
{
    enum { RESERVECLIENTS = 4 };
    // Client numbers a record can have.
    enum { MAXCLIENTNUM = 128 };
    // World-state batches are this far apart (milliseconds).
    enum { WORLDSTATE_PERIOD = 33 };
    // The largest unpacked clipboard the editor produces and unpacks.
    enum { MAXCLIPBOARD_UNPACKED = 1 << 20, MAXCLIPBOARD_PACKED = 65536 };
    // The bytes of messages one remote client may have waiting to be relayed
    // between two world states (33 ms): far more than a player types or
    // edits in that time, and what every other client receives of it.
    enum { MAXRELAYED = 1 << 14 };

    extern vector<clientinfo *> clients;
    extern int gamemillis;
    // Whether a packet gathered since the last relay came reliably, so the
    // relay goes out reliably too (serverparse.cpp).
    extern bool reliablemessages;
    // With shutdown_if_empty, emptied is set when the last remote client has
    // left; the dedicated server's loop then ends.
    extern bool shutdown_if_empty, emptied;

    void *newclientinfo();
    void deleteclientinfo(void *ci);
    clientinfo *getinfo(int cn);
    // The record's unique id, or null when there is no record.
    int *getUniqueId(int cn);

    int clientconnect(int cn, uint address);
    void localconnect(int cn);
    void clientdisconnect(int cn);
    void localdisconnect(int cn);
    bool allowbroadcast(int cn);

    void setAdmin(int cn, bool isAdmin);
    bool isAdmin(int cn);
    // Edits of this client are applied and relayed: local clients, the
    // server's own client and administrators.
    bool mayedit(clientinfo *ci);
    void resetScenario();
    void setClientScenario(int cn, const char *code);
    bool isRunningCurrentScenario(int cn);

    void parsepacket(int sender, int chan, packetbuf &p);
    bool sendpackets(bool force = false);
    void sendclipboard(clientinfo *ci);
    void serverupdate();
    void serverinit();
    void sendservmsg(const char *text);

    // Creates the player entity of a client whose login succeeded (the
    // dedicated server's; -1 where there is none).
    int createluaEntity(int cn, const char *_class, const char *name);
}

#endif
