// Feeds arbitrary bytes to the IQM reader as one file of meshes, joints and
// animations. Every offset, count and index comes from the input: the
// reader must refuse what does not fit the file and never read outside it.
#include "harness.h"
#include "modelfuzz.h"

// Its seeds are the fixture models' files, kept in its corpus.
void fuzzharness::writeseeds(std::vector<seed> &) {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready = modelfuzz::setup("iqm.lua", "iqm.load('fuzz.iqm') iqm.anim('idle', 'fuzz.iqm')\n"
                                                    "iqm.tag('top', 'lid', 0, 0, 8, 0, 0, 0)");
    if(!ready) return 0;
    modelfuzz::writefile("fuzz.iqm", data, size);
    modelfuzz::loadandrelease();
    return 0;
}
