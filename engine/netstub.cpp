// Stand-in for the network client, the in-process server part and the local
// server launcher until networking exists: nothing connects.
#include "neighbours.h"

#define STANDIN __attribute__((weak))

// Routes the server's own options away from the game arguments; their
// values take effect once the server part exists.
STANDIN bool serveroption(char *opt)
{
    switch(opt[1])
    {
        case 'c': case 'i': case 'j': case 'u': return true;
        default: return false;
    }
}

STANDIN void initserver(bool listen, bool dedicated) {}
STANDIN void serverslice(bool dedicated, uint timeout) {}
STANDIN void cleanupserver() {}
STANDIN void abortconnect() {}
STANDIN void disconnect(bool async, bool cleanup) {}
STANDIN void localdisconnect(bool cleanup, int cn) {}
STANDIN void clientkeepalive() {}

namespace local_server
{
    STANDIN void try_connect() {}
}
