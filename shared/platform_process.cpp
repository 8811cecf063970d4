// Process services: the priority of a dedicated server.
#include "platform.h"

#include <sys/resource.h>

namespace platform
{
    // An unprivileged process may not raise its priority; it then runs on
    // at the normal one.
    bool raisepriority()
    {
        return setpriority(PRIO_PROCESS, 0, -5) == 0;
    }
}
