// Feeds arbitrary bytes to the SMD readers: the text before a line "@@" is
// the mesh file, the rest an animation. Both must refuse or pass over what
// they cannot use and never index past what they made.
#include "harness.h"
#include "modelfuzz.h"

// Its seeds are the fixture models' files, kept in its corpus.
void fuzzharness::writeseeds(std::vector<seed> &) {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready = modelfuzz::setup("smd.lua", "smd.load('fuzz.smd') smd.anim('idle', 'fuzz_anim.smd')\n"
                                                    "smd.tag('left', 'tip', 0, 0, 4, 0, 0, 0)");
    return modelfuzz::readsplit(ready, data, size, "fuzz.smd", "fuzz_anim.smd");
}
