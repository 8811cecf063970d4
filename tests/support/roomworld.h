// A world of rooms: solid at 2048, with 12 x 12 rooms of 96 x 96 x 96 on a
// pitch of 160, each joined to its neighbours by doors where a fixed
// sequence of dice says so, a pillar in every third. Its visible sets take
// far longer to generate on one thread than a stop may wait.
#ifndef KORVEX_TEST_ROOMWORLD_H
#define KORVEX_TEST_ROOMWORLD_H

#include "renderdata.h"
#include "testworld.h"
#include "world.h"

namespace roomworld
{
    inline void carve(int x0, int y0, int z0, int x1, int y1, int z1)
    {
        for(int x = x0; x < x1; x += 32) for(int y = y0; y < y1; y += 32) for(int z = z0; z < z1; z += 32)
            emptyfaces(testworld::cellat(x, y, z, 32));
    }

    inline void make()
    {
        uint dice = 1;
        auto roll = [&dice] { return dice = dice * 1103515245 + 12345; };
        testworld::makeworld(11, F_SOLID);
        const int N = 12, PITCH = 160, SIZE = 96, BASE = 64;
        for(int i = 0; i < N; i++) for(int j = 0; j < N; j++)
        {
            int x = BASE + i * PITCH, y = BASE + j * PITCH;
            carve(x, y, BASE, x + SIZE, y + SIZE, BASE + SIZE);
            if(i + 1 < N && (roll() >> 16) % 3) carve(x + SIZE, y + 32, BASE, x + PITCH, y + 64, BASE + 32);
            if(j + 1 < N && (roll() >> 16) % 3) carve(x + 32, y + SIZE, BASE, x + 64, y + PITCH, BASE + 32);
            if((i + j) % 3 == 0) solidfaces(testworld::cellat(x + 32, y + 32, BASE, 32));
        }
        allchanged(false);
    }
}

#endif
