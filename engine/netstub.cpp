// Stand-in for the network client, the server host and the local server
// launcher until networking exists: nothing connects, so the client is never
// in private edit mode.
#include "neighbours.h"
#include "world.h"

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
STANDIN bool haslocalclients() { return false; }
STANDIN void localdisconnect(bool cleanup, int cn) {}

STANDIN bool isconnected(bool attempt) { return false; }
STANDIN void abortconnect() {}
STANDIN void disconnect(bool async, bool cleanup) {}
STANDIN void clientkeepalive() {}

// True (refused) outside private edit mode.
STANDIN bool multiplayer(bool msg)
{
    if(ClientSystem::editingAlone) return false;
    if(msg) conoutf(CON_ERROR, "You must be in private edit mode for that");
    return true;
}

namespace local_server
{
    STANDIN void try_connect() {}
}
