// A stop asked from outside: SIGINT or SIGTERM. The handler only raises a
// flag; each program's main loop turns it into its own orderly stop, and a
// script that runs when it comes is interrupted (the script host's step
// hook reads the count). A second signal, or an orderly stop that does not
// finish within STOPGRACE seconds, ends the program at once: a stop must
// work whatever state the program is in.
#ifndef KORVEX_STOPREQUEST_H
#define KORVEX_STOPREQUEST_H

#include <csignal>

namespace stoprequest
{
    enum { STOPGRACE = 5 };

    // Raised by the handler only; read through received(), which every
    // script call asks.
    extern volatile sig_atomic_t signals;

    // Installs the handlers of SIGINT and SIGTERM.
    void install();

    // What the handler calls besides raising the flag, from the signal
    // handler, so it may only do what one may (the script host makes its
    // running script look at the flag at its next instruction).
    void onrequest(void (*notify)());

    // The number of stop signals received (0 or 1: a second one does not
    // return).
    inline int received() { return signals; }
}

#endif
