// The local-server launcher as the client's main loop calls it: each frame
// it may connect to the server process it started. Delivered by the
// launcher; until it exists, netstub.cpp, where no process is started.
#ifndef KORVEX_LOCALSERVERSEAM_H
#define KORVEX_LOCALSERVERSEAM_H

namespace local_server
{
    void try_connect();
}

#endif
