// Stand-in for the network client, the server host and the local server
// launcher until networking exists: nothing connects, so the client is never
// in private edit mode.
#include "nethostsseam.h"
#include "sessionseam.h"

// Routes the server's own options away from the game arguments; their
// values take effect once the server part exists.
bool serveroption(char *opt)
{
    switch(opt[1])
    {
        case 'c': case 'i': case 'j': case 'u': return true;
        default: return false;
    }
}

void initserver(bool listen, bool dedicated) {}
void serverslice(bool dedicated, uint timeout) {}
void cleanupserver() {}
bool haslocalclients() { return false; }
void localdisconnect(bool cleanup, int cn) {}

bool isconnected(bool attempt) { return false; }
void abortconnect() {}
void disconnect(bool async, bool cleanup) {}
void clientkeepalive() {}

// True (refused) outside private edit mode.
bool multiplayer(bool msg)
{
    if(ClientSystem::editingAlone) return false;
    if(msg) conoutf(CON_ERROR, "You must be in private edit mode for that");
    return true;
}

namespace local_server
{
    void try_connect() {}
}
