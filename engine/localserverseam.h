// The local-server launcher as the client's main loop calls it: each frame
// it may connect to the server process it started. Delivered by the
// launcher; until it exists, netstub.cpp, where no process is started.
#ifndef KORVEX_LOCALSERVERSEAM_H
#define KORVEX_LOCALSERVERSEAM_H

namespace local_server
{
    void try_connect();
    // Starts a server process for the map asset base/<map>.tar.gz (a
    // running one is stopped first), stops it, and tells whether the client
    // is connected to it.
    void run(const char *map);
    void stop();
    bool is_running();
}

#endif
