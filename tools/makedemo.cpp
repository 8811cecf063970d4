// Builds the demo map through the engine's own world code and saves it to
// data/base/demo/ under the current directory (the root of the data tree),
// so that the map can be rebuilt from source: two rooms joined by a door, a
// flight of stairs, a slope, a pool of water, lights and a player start.
#include "cube.h"
#include "octa.h"
#include "world.h"
#include "worldio.h"
#include "entedit.h"
#include "kx_lua.h"

#include <cstdio>
#include <sys/stat.h>

namespace
{
    // Every cell of size grid in the box [x0,x1) x [y0,y1) x [z0,z1).
    template<class F> void cells(int x0, int y0, int z0, int x1, int y1, int z1, int grid, F f)
    {
        for(int x = x0; x < x1; x += grid) for(int y = y0; y < y1; y += grid) for(int z = z0; z < z1; z += grid)
            f(lookupcube(x, y, z, grid));
    }

    void solid(int x0, int y0, int z0, int x1, int y1, int z1, int grid)
    {
        cells(x0, y0, z0, x1, y1, z1, grid, [](cube &c) { solidfaces(c); c.material = MAT_AIR; });
    }

    void empty(int x0, int y0, int z0, int x1, int y1, int z1, int grid)
    {
        cells(x0, y0, z0, x1, y1, z1, grid, [](cube &c) { emptyfaces(c); });
    }

    void light(int x, int y, int z, int radius, int r, int g, int b)
    {
        entities::storage.add(newentity(false, vec(x, y, z), ET_LIGHT, radius, r, g, b, 0));
    }

    enum { FLOOR = 512, GRID = 32, HEIGHT = 160 };

    void build()
    {
        emptymap(10, true, nullptr, false);
        // Two rooms side by side, walls a cell thick, a door in the middle wall.
        solid(256, 256, FLOOR, 800, 288, FLOOR + HEIGHT, GRID);
        solid(256, 736, FLOOR, 800, 768, FLOOR + HEIGHT, GRID);
        solid(256, 256, FLOOR, 288, 768, FLOOR + HEIGHT, GRID);
        solid(768, 256, FLOOR, 800, 768, FLOOR + HEIGHT, GRID);
        solid(512, 256, FLOOR, 544, 768, FLOOR + HEIGHT, GRID);
        empty(512, 480, FLOOR, 544, 544, FLOOR + 96, GRID);
        // Stairs up to a ledge along the far wall of the second room.
        for(int step = 0; step < 6; step++)
            solid(576 + step * 16, 288, FLOOR, 592 + step * 16, 352, FLOOR + (step + 1) * 16, 16);
        solid(672, 288, FLOOR, 768, 352, FLOOR + 96, 16);
        // A slope: one cell whose top falls from full height to a quarter.
        cube &ramp = lookupcube(320, 640, FLOOR, GRID);
        solidfaces(ramp);
        cubeedge(ramp, 2, 1, 0) = edgemake(0, 2);
        cubeedge(ramp, 2, 1, 1) = edgemake(0, 2);
        // A pool sunk into the floor of the first room.
        cells(352, 352, FLOOR - 64, 448, 448, FLOOR, GRID, [](cube &c) { emptyfaces(c); c.material = MAT_WATER; });
        light(384, 512, FLOOR + 128, 256, 255, 230, 200);
        light(640, 512, FLOOR + 128, 256, 200, 220, 255);
        light(700, 320, FLOOR + 140, 128, 255, 255, 255);
        entities::storage.add(newentity(false, vec(400, 600, FLOOR + 16), ET_PLAYERSTART, 0, 0, 0, 0, 0));
    }

    const char *const MAPSCRIPT =
        "-- The demo map's script: the map's own settings and logic entities are\n"
        "-- made by tools/makedemo; nothing else is set up here.\n";
}

int main(int argc, char **argv)
{
    lua::engine.create();
    if(!lua::engine.hashandle())
    {
        fprintf(stderr, "makedemo: no script state\n");
        return 1;
    }
    build();
    mkdir("data/base", 0755);
    mkdir("data/base/demo", 0755);
    if(!save_world("base/demo/map"))
    {
        fprintf(stderr, "makedemo: could not save data/base/demo/map.ogz\n");
        return 1;
    }
    FILE *f = fopen("data/base/demo/map.lua", "w");
    if(!f || fputs(MAPSCRIPT, f) < 0 || fclose(f))
    {
        fprintf(stderr, "makedemo: could not write data/base/demo/map.lua\n");
        return 1;
    }
    printf("makedemo: wrote data/base/demo/map.ogz and map.lua\n");
    lua::engine.destroy();
    return 0;
}
