// Feeds arbitrary bytes to the OBJ reader as a model's mesh file. The
// reader must refuse or pass over what it cannot use and never read or
// write beyond what it made of the text.
#include "harness.h"
#include "modelfuzz.h"

// Its seeds are the fixture models' files, kept in its corpus.
void fuzzharness::writeseeds(std::vector<seed> &) {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready = modelfuzz::setup("obj.lua", "obj.load('fuzz.obj', 60) obj.skin('*', 'skin.png') obj.pitch(1, 2, 3, 4)");
    if(!ready) return 0;
    modelfuzz::writefile("fuzz.obj", data, size);
    modelfuzz::loadandrelease();
    return 0;
}
