// A small world for octree tests: a fresh set of roots of one kind, and
// helpers that place cells of a given size and shape in it.
#ifndef KORVEX_TEST_OCTAWORLD_H
#define KORVEX_TEST_OCTAWORLD_H

#include <gtest/gtest.h>

#include "octa.h"
#include "testworld.h"

namespace octatest
{
    using testworld::makeworld;
    using testworld::cellat;

    inline cube &solidcell(int x, int y, int z, int size, int mat = MAT_AIR)
    {
        cube &c = cellat(x, y, z, size);
        solidfaces(c);
        c.material = mat;
        return c;
    }

    // A leaf whose top is flat at height h (0..8) of its edge.
    inline cube &heightcell(int x, int y, int z, int size, int h)
    {
        cube &c = solidcell(x, y, z, size);
        loopi(4) c.edges[8 + i] = edgemake(0, h);
        return c;
    }

    // A leaf whose top rises along x from h0 at x = 0 to h1 at its far side.
    inline cube &slopecell(int x, int y, int z, int size, int h0, int h1)
    {
        cube &c = solidcell(x, y, z, size);
        // z edges are indexed 8 + 2y + x.
        loop(cy, 2) loop(cx, 2) c.edges[8 + 2 * cy + cx] = edgemake(0, cx ? h1 : h0);
        return c;
    }

    inline void settextures(cube &c, int tex)
    {
        loopi(6) c.texture[i] = tex;
    }

    // Every test starts from an empty world of 1024 and leaves a solid
    // start-up world behind.
    struct worldtest : ::testing::Test
    {
        void SetUp() override { makeworld(10); }
        void TearDown() override { makeworld(10, F_SOLID); }
    };
}

#endif
