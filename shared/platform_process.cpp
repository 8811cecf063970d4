// Process services: the priority of a dedicated server, whether its output
// goes to a terminal, and the return of freed memory.
#include "platform.h"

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
}
