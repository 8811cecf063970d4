#include "stoprequest.h"

#include <csignal>
#include <cstring>
#include <unistd.h>

namespace stoprequest
{
    volatile sig_atomic_t signals = 0;
    static volatile sig_atomic_t first = 0;
    static void (*volatile notified)() = nullptr;

    static void say(const char *text)
    {
        ssize_t written = write(STDERR_FILENO, text, strlen(text));
        (void)written;
    }

    // Ends the program as the signal would have without a handler: it is
    // blocked while its own handler runs, so it is let through first.
    static void endnow(int sig)
    {
        signal(sig, SIG_DFL);
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, sig);
        sigprocmask(SIG_UNBLOCK, &set, nullptr);
        raise(sig);
        _exit(128 + sig);
    }

    static void onstop(int sig)
    {
        if(signals)
        {
            say("Stop asked again: ending at once.\n");
            endnow(sig);
        }
        first = sig;
        signals = 1;
        alarm(STOPGRACE);
        if(notified) notified();
    }

    static void ongraceover(int)
    {
        say("The stop did not finish in time: ending at once.\n");
        endnow(first ? int(first) : SIGTERM);
    }

    static void handle(int sig, void (*handler)(int))
    {
        struct sigaction action;
        memset(&action, 0, sizeof(action));
        action.sa_handler = handler;
        sigemptyset(&action.sa_mask);
        // Sleeps and waits are woken, so that a loop sees the request soon.
        action.sa_flags = 0;
        sigaction(sig, &action, nullptr);
    }

    void onrequest(void (*notify)()) { notified = notify; }

    void install()
    {
        handle(SIGINT, onstop);
        handle(SIGTERM, onstop);
        handle(SIGALRM, ongraceover);
    }
}
