// Stand-in for the local server launcher: no server process is started, so
// there is nothing to connect to.
#include "localserverseam.h"
#include "notbuilt.h"

namespace local_server
{
    void try_connect() {}
    // No server process is ever started.
    void run(const char *map) { notbuilt("map", KORVEX_MISSING_localserver); }
    void stop() {}
    bool is_running() { return false; }
    void shutdown() {}
    void set_starter(starter start) {}
}
