// Process services: the priority of a dedicated server, whether its output
// goes to a terminal, the return of freed memory and the processor time of
// the calling thread.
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
