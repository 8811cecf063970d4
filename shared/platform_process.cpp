// Process services: the priority of a dedicated server, whether its output
// goes to a terminal, the allocator's heaps, the return of freed memory
// and the processor time of the calling thread.
#include "platform.h"

#include <ctime>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

namespace platform
{
    // An unprivileged process may not raise its priority; it then runs on
    // at the normal one.
    bool raisepriority()
    {
        return setpriority(PRIO_PROCESS, 0, -5) == 0;
    }

    bool isterminal(FILE *f)
    {
        return f && isatty(fileno(f));
    }

    // The allocator gives a thread that finds the heaps busy one of its
    // own, up to eight for every core, and a heap's freed blocks serve only
    // the threads that use it: each keeps what its thread last built. Eight
    // are enough for the threads of a build, and the peak of one no longer
    // grows with the cores it runs on.
    void boundheaps()
    {
        mallopt(M_ARENA_MAX, 8);
    }

    void releasefreedmemory()
    {
        malloc_trim(0);
    }

    long long threadmicros()
    {
        timespec t;
        if(clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t)) return 0;
        return (long long)t.tv_sec * 1000000 + t.tv_nsec / 1000;
    }
}
