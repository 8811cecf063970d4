// Stand-in for the movie recorder until it exists: nothing ever records.
#include "neighbours.h"

#define STANDIN __attribute__((weak))

namespace recorder
{
    STANDIN void stop() {}
    STANDIN void cleanup() {}
    STANDIN void capture() {}
}

STANDIN void movie(const char *name)
{
    conoutf(CON_WARN, "movie recording is not available yet");
}
