// The server program's options, its run and its start, apart from main so
// that the tests can read options the way the program does and benchmarks
// can start a server in their own process as the program starts itself.
#ifndef KORVEX_SERVERMAIN_H
#define KORVEX_SERVERMAIN_H

#include "cube.h"

namespace servermain
{

    struct options
    {
        string map = "";
        bool hasmap = false;
        string loglevel = "WARNING";
        bool shutdown_if_empty = false, shutdown_if_idle = false;
        int idle_interval = 10;
        // The home directory given with -q exists (made when missing) and
        // may be written: the ready file goes there.
        bool homeusable = true;
    };

    // A whole base-10 number of seconds, not 0; false leaves seconds alone.
    bool parseinterval(const char *text, int &seconds);
    // Reads the options left to right; whether a map asset was given.
    bool parseoptions(int argc, char **argv, options &opts);
    // The whole program: its exit status.
    int run(int argc, char **argv);
    // The host on the server's address and port (after the start script),
    // and the program's own client in it, with the body it acts through;
    // false when the host could not listen.
    bool startlistening();
}

#endif
