// The server's record of one client, as far as the stream vetting reads it;
// the game server grows it with the rest of what it keeps per client.
#ifndef KORVEX_CLIENTINFO_H
#define KORVEX_CLIENTINFO_H

#include "cube.h"

namespace server
{
    struct clientinfo
    {
        int clientnum;
        bool local;      // an in-process client: trusted
        int overflow;    // messages since the last world-state packet

        clientinfo() : clientnum(-1), local(false), overflow(0) {}
    };
}

#endif
