// The program's own encoders as the network harnesses' seed writers use
// them: the messages a send queues or a send to clients writes, taken from
// the sends' tap (sendtap.h) instead of the network, and the pieces of the
// game stream that have no send of their own.
#ifndef KORVEX_FUZZ_PACKETSEEDS_H
#define KORVEX_FUZZ_PACKETSEEDS_H

#include "cube.h"
#include "editor.h"
#include "harness.h"

#include <initializer_list>
#include <string>
#include <vector>

namespace packetseeds
{
    // One seed: the first byte of the input (the harness's flags) and the
    // packet after it.
    struct entry
    {
        const char *name;
        int flags;
        std::string packet;
    };

    // The entries as seeds named PREFIX-NAME.
    template<size_t N> void add(std::vector<fuzzharness::seed> &seeds, const char *prefix, const entry (&entries)[N])
    {
        for(const entry &e : entries) seeds.push_back({ std::string(prefix) + "-" + e.name, std::string(1, char(e.flags)) + e.packet });
    }

    // The bytes every send made while send ran.
    std::string sent(void (*send)());
    // The compact integers, and a code with a text.
    std::string ints(std::initializer_list<int> values);
    std::string text(int code, const char *s);
    // A selection of sx by sy by sz cells of the grid from (x, y, z), on
    // its top face.
    selinfo selection(int x, int y, int z, int sx, int sy, int sz, int grid);
    // What the editor queues for an edit operation of a small selection.
    std::string edit(int op, int arg1, int arg2, int arg3);
    // That of every edit operation, by name (a copy and a paste together).
    struct namededit
    {
        const char *name;
        std::string messages;
    };
    std::vector<namededit> edits();
    // The position record of client cn's body at o, moving, with its code.
    std::string position(int cn, const vec &o);
    // A copied block of the world packed as a clipboard: the unpacked and
    // packed lengths and the bytes, as N_CLIPBOARD carries them.
    std::string clipboard();
}

#endif
