// The network hosts as the engine calls them: the server host inside the
// client and the dedicated server, the client's connection to a server, and
// the local-server launcher. Networking delivers them; until it exists,
// netstub.cpp, where nothing ever connects.
#ifndef KORVEX_NETHOSTSSEAM_H
#define KORVEX_NETHOSTSSEAM_H

#include "cube.h"

// The server host. serveroption takes a command-line option that belongs to
// the server and answers whether it did.
bool serveroption(char *opt);
void initserver(bool listen, bool dedicated);
void serverslice(bool dedicated, uint timeout);
void cleanupserver();
bool haslocalclients();
void localdisconnect(bool cleanup, int cn);

// The client connection.
bool isconnected(bool attempt);
void abortconnect();
void disconnect(bool async, bool cleanup);
void clientkeepalive();
// True (and the operation refused) outside private edit mode.
bool multiplayer(bool msg);

namespace local_server
{
    void try_connect();
}

#endif
