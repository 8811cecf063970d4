// Feeds arbitrary bytes to the MD5 readers: the text before a line "@@" is
// the mesh file, the rest its animation. Both must refuse or pass over what
// they cannot use and never index past what they made.
#include "harness.h"
#include "modelfuzz.h"

// Its seeds are the fixture models' files, kept in its corpus.
void fuzzharness::writeseeds(std::vector<seed> &) {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready = modelfuzz::setup("md5.lua", "md5.load('fuzz.md5mesh', nil, 60) md5.anim('idle', 'fuzz.md5anim')\n"
                                                    "md5.tag('tip', 'end', 0, 0, 8, 0, 0, 0) md5.animpart('tip !root')");
    return modelfuzz::readsplit(ready, data, size, "fuzz.md5mesh", "fuzz.md5anim");
}
