// A text form of the octree, so that worlds can be compared cell for cell:
// every field of a cell that a map file keeps (shape, material, textures),
// and none that only says how faces were merged for drawing.
#ifndef KORVEX_TEST_WORLDTEXT_H
#define KORVEX_TEST_WORLDTEXT_H

#include <cstdio>
#include <string>

#include "octa.h"

namespace worldtext
{
    // The cell and its descendants.
    inline void describe(const cube &c, std::string &out)
    {
        char buf[128];
        if(c.children)
        {
            out += "(";
            loopi(8) describe(c.children[i], out);
            out += ")";
            return;
        }
        snprintf(buf, sizeof(buf), "[%u %u %u m%d", c.faces[0], c.faces[1], c.faces[2], c.material);
        out += buf;
        loopi(6)
        {
            snprintf(buf, sizeof(buf), " %d", c.texture[i]);
            out += buf;
        }
        out += "]";
    }

    inline std::string describeworld()
    {
        std::string out;
        loopi(8) describe(worldroot[i], out);
        return out;
    }
}

#endif
