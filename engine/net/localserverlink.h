// The local-server launcher as the client's main loop calls it: each frame
// it may connect to the server process it started. Delivered by
// localserver.cpp.
#ifndef KORVEX_LOCALSERVERLINK_H
#define KORVEX_LOCALSERVERLINK_H

namespace local_server
{
    void try_connect();
    // Starts a server process for the map asset base/<map>.tar.gz (a
    // running one is stopped first), stops it, and tells whether the client
    // is connected to it.
    void run(const char *map);
    void stop();
    bool is_running();
    // Stops the server on the way out: a short timed wait, then a kill.
    void shutdown();

    // Starts program with argv (null-terminated), its standard output and
    // error into logpath; the process id, or -1. Replaceable so that tests
    // and the script sweep never start a real process.
    typedef int (*starter)(const char *program, char *const argv[], const char *logpath);
    // Null restores the real starter.
    void set_starter(starter start);
}

#endif
