// Feeds arbitrary decompressed map bytes to the map reader, then writes the
// world it made back out. The reader must refuse or clamp what it cannot
// trust and never read, write or allocate beyond what the bytes hold.
#include "harness.h"
#include "fuzzstreams.h"

#include "world.h"
#include "worldio.h"

// Its corpus is what earlier runs kept; it has no seed writer of its own.
void fuzzharness::writeseeds(std::vector<seed> &seeds) {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready = (fuzzharness::setup(), emptymap(10, true, nullptr, false));
    (void)ready;
    inputstream f(data, size);
    octaheader hdr;
    compatheader chdr;
    if(readmapheader(&f, "fuzz.ogz", hdr, chdr)) readmapbody(&f, "fuzz.ogz", "fuzz", hdr, chdr, true);
    sinkstream out;
    writemapdata(&out, false);
    return 0;
}
