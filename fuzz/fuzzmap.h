// The map the network harnesses play on, made in the harness's home
// directory: a world of 1024 with an entity of each kind the library's
// classes place, made from its entities.json by its script as the demo map
// makes its own. Its asset id is FUZZMAP.
#ifndef KORVEX_FUZZ_FUZZMAP_H
#define KORVEX_FUZZ_FUZZMAP_H

namespace fuzzmap
{
    static const char *const FUZZMAP = "base/fuzz.tar.gz";
    // The unique ids of its entities, which the seeds name.
    enum { LOGIC = 10, LIGHT = 11, STATIC = 12, SOUND = 13, START = 14 };

    // Writes the map's files (once).
    void make();
}

#endif
