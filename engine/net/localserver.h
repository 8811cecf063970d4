// What the launcher shows of itself to the tests and the quit path beyond
// its link to the main loop (localserverlink.h).
#ifndef KORVEX_LOCALSERVER_H
#define KORVEX_LOCALSERVER_H

#include "cube.h"

#include <string>
#include <vector>

namespace local_server
{
    enum
    {
        MAXNAME = 64,          // the longest map name taken
        MAXTRIALS = 20,        // checks before the launcher gives up
        STOPWAIT = 2000,       // ms a stopped server has to end by itself
    };
    bool validname(const char *map);
    // The port its server listens on and it connects to: the client's -j,
    // the default port without it.
    int port();
    // The server program next to the running binary.
    std::string server_program();
    // The server's argument vector for a map, the program first.
    std::vector<std::string> server_arguments(const char *map);
    // The real starter: the program run directly with argv, no shell.
    int spawnserver(const char *program, char *const argv[], const char *logpath);
    // The process started and not yet stopped, or -1.
    int running_pid();
}

#endif
