// The game server's hooks as the server host calls them: the game's record
// of a client slot, connections and disconnections, what a packet means,
// the relay and the per-frame update. The game server delivers them
// (fpsgame/gameserver.cpp, serverparse.cpp and worldstate.cpp); the rest of
// it is its own (gameserver.h).
#ifndef KORVEX_SERVERHOOKS_H
#define KORVEX_SERVERHOOKS_H

#include "cube.h"

struct packetbuf;

namespace server
{
    // Client slots the host keeps beyond the players' places and the
    // connections that have not logged in.
    enum { RESERVECLIENTS = 4 };
    // Client numbers a record can have.
    enum { MAXCLIENTNUM = 128 };
    // Connections one address other than this machine's may hold.
    enum { MAXPERADDRESS = 3 };

    // The game's record of a client slot (a clientinfo).
    void *newclientinfo();
    void deleteclientinfo(void *ci);

    // Whether a client logged in (an in-process client always counts so).
    bool loggedin(int cn);
    // Whether an address (network order) is this machine's own loopback.
    bool thismachine(uint address);
    int clientconnect(int cn, uint address);
    void localconnect(int cn);
    void clientdisconnect(int cn);
    void localdisconnect(int cn);
    bool allowbroadcast(int cn);

    void parsepacket(int sender, int chan, packetbuf &p);
    // Counts a packet of bytes that the client whose packet is being parsed
    // makes the server send to cn (-1: every client that broadcasts reach
    // but exclude).
    void countsent(int cn, int bytes, int exclude = -1);
    // Parses the messages that waited for this period's budget; sends away
    // remote clients that did not log in in time.
    void parseheld();
    void checklogins();
    bool sendpackets(bool force = false);
    void serverupdate();
    void serverinit();
    void sendservmsg(const char *text);
}

#endif
