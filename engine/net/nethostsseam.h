// The network hosts as the engine calls them: the server host inside the
// client and the dedicated server (server.h), and the client's connection to
// a server (netclient.h). Networking delivers them.
#ifndef KORVEX_NETHOSTSSEAM_H
#define KORVEX_NETHOSTSSEAM_H

#include "server.h"
#include "netclient.h"

#endif
