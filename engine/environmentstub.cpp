// Stand-in for environment rendering until it exists: no water reflections
// and no sky, so there is nothing to release. Weak, so the real definitions
// replace it at link time.
#include "neighbours.h"

#define STANDIN __attribute__((weak))

STANDIN void cleanreflections() {}
STANDIN void cleanupsky() {}
