// A small walled town for the visibility tests, made of the kinds of cells
// that cost the occluder search on a large map: a ground whose top is a
// layer of small cells with sloped tops, in steps like terraces; walls
// with doorways and windows on a grid of yards; a pool of water, a pane of
// glass and a clip column. The same seed gives the same town, cell for
// cell.
#ifndef KORVEX_TEST_PVSTOWN_H
#define KORVEX_TEST_PVSTOWN_H

#include "testworld.h"
#include "renderdata.h"
#include "octa.h"

namespace pvstown
{
    enum { SCALE = 8, GROUND = 128, DETAIL = 4, YARD = 64, WALL = 8, WALLTOP = GROUND + 40, DOOR = 16, DOORTOP = GROUND + 24 };

    inline uint hash(int x, int y)
    {
        uint h = uint(x) * 73856093u ^ uint(y) * 19349663u;
        h ^= h >> 13;
        h *= 0x5BD1E995u;
        return h ^ (h >> 15);
    }

    // The ground's top at a column: terraces of 8 over a coarse grid.
    inline int groundat(int x, int y) { return GROUND + 8 * int(hash(x / 32, y / 32) % 3) - 8; }

    inline bool inwall(int x, int y, int z)
    {
        if(z >= WALLTOP || x < YARD || y < YARD) return false;
        int wx = x % YARD, wy = y % YARD;
        bool alongx = wy < WALL, alongy = wx < WALL;
        if(!alongx && !alongy) return false;
        if(alongx && alongy) return true;
        int at = (alongx ? x : y) % YARD, from = 12 + int(hash((alongx ? x : y) / YARD * 2 + alongx, (alongx ? y : x) / YARD) % 32);
        if(at >= from && at < from + DOOR && z < DOORTOP) return false;
        // A window above the door in every other wall.
        return !(at >= from && at < from + DOOR / 2 && z >= DOORTOP + 4 && z < DOORTOP + 12 && (from & 1));
    }

    inline void cell(int x, int y, int z)
    {
        cube &c = testworld::cellat(x, y, z, DETAIL);
        int top = groundat(x, y);
        if(inwall(x, y, z) || z + DETAIL <= top - DETAIL)
        {
            solidfaces(c);
            return;
        }
        if(z + DETAIL > top) return;
        // The top layer: most cells sloped or lowered, the rest flat.
        solidfaces(c);
        uint r = hash(x * 3 + z, y * 5 - z);
        if(r % 100 < 60) loopi(4) c.edges[8 + i] = edgemake(0, 4 + (r >> (3 * i)) % 5);
    }

    // The cells near the ground and the walls are made one by one; the
    // solid below them and the air above are whole cubes.
    inline void build()
    {
        testworld::makeworld(SCALE, F_EMPTY);
        int size = 1 << SCALE;
        for(int x = 0; x < size; x += GROUND / 2) for(int y = 0; y < size; y += GROUND / 2)
            solidfaces(testworld::cellat(x, y, 0, GROUND / 2));
        for(int x = 0; x < size; x += 32) for(int y = 0; y < size; y += 32) for(int z = GROUND / 2; z < GROUND - 32; z += 32)
            solidfaces(testworld::cellat(x, y, z, 32));
        for(int x = 0; x < size; x += DETAIL) for(int y = 0; y < size; y += DETAIL) for(int z = GROUND - 32; z < WALLTOP; z += DETAIL)
            if(z < groundat(x, y) || inwall(x, y, z)) cell(x, y, z);
        // The pool, the pane of glass and the clip column.
        for(int x = 16; x < 48; x += DETAIL) for(int y = 16; y < 48; y += DETAIL) for(int z = GROUND - 24; z < GROUND - 8; z += DETAIL)
        {
            cube &c = testworld::cellat(x, y, z, DETAIL);
            emptyfaces(c);
            c.material = MAT_WATER;
        }
        for(int x = 80; x < 112; x += DETAIL) for(int z = GROUND + 8; z < GROUND + 24; z += DETAIL)
        {
            cube &c = testworld::cellat(x, 100, z, DETAIL);
            solidfaces(c);
            c.material = MAT_ALPHA;
        }
        for(int z = GROUND; z < GROUND + 32; z += DETAIL) testworld::cellat(150, 150, z, DETAIL).material = MAT_CLIP;
        allchanged(false);
    }
}

#endif
