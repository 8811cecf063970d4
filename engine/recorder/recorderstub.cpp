// Stand-in for the movie recorder until it exists: nothing ever records.
#include "recorderseam.h"
#include "cube.h"

namespace recorder
{
    void stop() {}
    void cleanup() {}
    void capture() {}
}

void movie(const char *name)
{
    conoutf(CON_WARN, "movie recording is not available yet");
}
