// Maps of the tests' own for the map-script tests, and the script of a map
// that tries, from the hook the engine calls at every frame, everything a
// map may not do.
#ifndef KORVEX_TEST_MAPSCRIPTS_H
#define KORVEX_TEST_MAPSCRIPTS_H

#include "serverprocess.h"

#include <functional>
#include <string>
#include <vector>

namespace mapscripts
{
    // Saves an empty world (or the one build makes) as base/NAME in home,
    // with script as its map.lua.
    bool makemap(const std::string &home, const std::string &name, const std::string &script, const std::function<void()> &build = nullptr);

    // One attempt of the deferring map: its name, its Lua statement, and
    // the file (under the home directory) that it would write.
    struct attempt
    {
        const char *name, *code, *file;
    };
    extern const std::vector<attempt> ATTEMPTS;

    // The deferring map's script: at the third call of entity_store's frame
    // hook it makes every attempt (the connection one to port decoy) and
    // logs "gate: NAME " and what the attempt gave; "gate: done" after them.
    std::string deferringscript(int decoy);

    // What the program logged for an attempt: the text after "gate: NAME ".
    std::string outcome(const std::string &output, const std::string &name);

    bool has(const std::string &text, const std::string &part);
}

#endif
