// A fresh world of empty or solid roots and the cell of one size in it, for
// tests and benchmarks that build worlds cell by cell.
#ifndef KORVEX_TEST_TESTWORLD_H
#define KORVEX_TEST_TESTWORLD_H

#include "octa.h"

namespace testworld
{
    // Replaces the world by 8 roots of one kind at 2^scale.
    inline void makeworld(int scale, uint face = F_EMPTY, int mat = MAT_AIR)
    {
        freeocta(worldroot);
        worldroot = newcubes(face, mat);
        worldscale = scale;
        worldsize = 1 << scale;
        neighbourdepth = -1;
    }

    // The cell of exactly this size at (x, y, z), split out of its leaf.
    inline cube &cellat(int x, int y, int z, int size)
    {
        ivec ro;
        int rsize;
        return lookupcube(x, y, z, size, ro, rsize);
    }
}

#endif
