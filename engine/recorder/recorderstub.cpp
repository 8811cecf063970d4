// Stand-in for the movie recorder until it exists: nothing ever records.
#include "notbuilt.h"
#include "recorderseam.h"

namespace recorder
{
    void stop() {}
    void cleanup() {}
    void capture() {}
}

void movie(const char *name)
{
    notbuilt("movie", KORVEX_MISSING_recorder);
}
