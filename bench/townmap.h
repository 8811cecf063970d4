// A large map of the kind players run, generated for the benchmarks and
// saved lit under a home: a town on a 4096 world, six by six blocks of
// houses of two to four storeys (outer walls with windows and a door,
// rooms behind inner walls with doorways, floors joined by stairs, a flat
// roof) along streets, a plaza with a pool, hills round the town with a
// lake in them; a light in every room and along the streets, crates in the
// rooms, player starts in the streets, a fire in each house and a marker
// per house, all of them logic entities in the map's entities.json as the
// script library writes them, and the map's script beside them.
#ifndef KORVEX_BENCH_TOWNMAP_H
#define KORVEX_BENCH_TOWNMAP_H

#include "cube.h"
#include "entities.h"
#include "kx_lua.h"
#include "lighting.h"
#include "lightmap.h"
#include "logic_system.h"
#include "octa.h"
#include "world.h"
#include "worldio.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <sys/stat.h>

namespace townmap
{
    // A new map's lower half is solid: the ground is its top.
    enum { SCALE = 12, GROUND = 1 << (SCALE - 1), TOWN = 512, BLOCK = 512, BLOCKS = 6, FOOT = 384, STOREY = 128, WALL = 16, PLAZA = 2 };
    // The map script's texture slots.
    enum { SKYSLOT = 0, STONE = 1, FLOORS = 2, STREET = 3, GRASS = 4, ROOF = 5, BRICK = 6, BRICKS = 4 };

    template<class F> void cells(int x0, int y0, int z0, int x1, int y1, int z1, int grid, F f)
    {
        for(int x = x0; x < x1; x += grid) for(int y = y0; y < y1; y += grid) for(int z = z0; z < z1; z += grid)
            f(lookupcube(x, y, z, grid));
    }

    inline void solid(int x0, int y0, int z0, int x1, int y1, int z1, int grid, int tex)
    {
        cells(x0, y0, z0, x1, y1, z1, grid, [tex](cube &c) {
            solidfaces(c);
            c.material = MAT_AIR;
            loopi(6) c.texture[i] = ushort(tex);
        });
    }

    inline void empty(int x0, int y0, int z0, int x1, int y1, int z1, int grid)
    {
        cells(x0, y0, z0, x1, y1, z1, grid, [](cube &c) { emptyfaces(c); });
    }

    inline void top(int x0, int y0, int x1, int y1, int z, int grid, int tex)
    {
        cells(x0, y0, z - grid, x1, y1, z, grid, [tex](cube &c) { c.texture[O_TOP] = ushort(tex); });
    }

    // The hills: a height over the ground that rises from nothing at the
    // edge of the town to a ridge near the edge of the world.
    inline float hillheight(int x, int y)
    {
        float fromtown = 0;
        loopk(2)
        {
            int v = k ? y : x;
            if(v < TOWN) fromtown = max(fromtown, float(TOWN - v));
            else if(v > TOWN + BLOCKS * BLOCK) fromtown = max(fromtown, float(v - TOWN - BLOCKS * BLOCK));
        }
        float rise = min(fromtown / TOWN, 1.0f);
        return rise * (96 + 40 * sinf(x * 0.004f) + 32 * cosf(y * 0.0053f) + 16 * sinf((x + y) * 0.011f));
    }

    // A column of cells of 32 whose top cell's corners follow the hills, in
    // steps of 4 (an eighth of the cell), so that neighbours meet.
    inline void hillcolumn(int x, int y)
    {
        const int CELL = 32;
        int corner[4], low = 1 << 30;
        loopi(4)
        {
            corner[i] = GROUND + int(hillheight(x + (i & 1) * CELL, y + (i >> 1) * CELL)) / 4 * 4;
            low = min(low, corner[i]);
        }
        int base = low / CELL * CELL;
        if(base > GROUND) solid(x, y, GROUND, x + CELL, y + CELL, base, CELL, STONE);
        for(int z = base;; z += CELL)
        {
            int above = 0;
            loopi(4) above = max(above, corner[i] - z);
            if(above <= 0) break;
            cube &c = lookupcube(x, y, z, CELL);
            solidfaces(c);
            loopi(6) c.texture[i] = STONE;
            c.texture[O_TOP] = GRASS;
            loopi(4) cubeedge(c, 2, i & 1, i >> 1) = edgemake(0, clamp(corner[i] - z, 0, CELL) / 4);
            if(above <= CELL) break;
        }
    }

    inline void hills()
    {
        for(int x = 0; x < worldsize; x += 32) for(int y = 0; y < worldsize; y += 32)
        {
            bool intown = x >= TOWN && x < TOWN + BLOCKS * BLOCK && y >= TOWN && y < TOWN + BLOCKS * BLOCK;
            if(!intown) hillcolumn(x, y);
        }
        // A lake in the hills, sunk into the ground.
        empty(3712, 1024, GROUND - 64, 3968, 1536, GROUND + 256, 32);
        cells(3712, 1024, GROUND - 64, 3968, 1536, GROUND, 32, [](cube &c) { c.material = MAT_WATER; });
        top(3712, 1024, 3968, 1536, GROUND - 64, 32, GRASS);
    }

    // Openings of w along a wall from (x, y) in direction (dx, dy), every
    // step, from z0 to z1.
    inline void openings(int x, int y, int dx, int dy, int length, int w, int step, int z0, int z1)
    {
        for(int at = step / 2 - w / 2; at + w <= length; at += step)
        {
            int ax = x + dx * at, ay = y + dy * at;
            empty(ax, ay, z0, ax + (dx ? w : WALL), ay + (dy ? w : WALL), z1, WALL);
        }
    }

    struct house
    {
        int x, y, storeys, brick;
        house(int bx, int by)
            : x(TOWN + bx * BLOCK + (BLOCK - FOOT) / 2), y(TOWN + by * BLOCK + (BLOCK - FOOT) / 2), storeys(2 + (bx * 3 + by * 5) % 3),
              brick(BRICK + (bx + 2 * by) % BRICKS) {}

        int floorz(int s) const { return GROUND + s * STOREY; }

        void storey(int s) const
        {
            int z = floorz(s), half = FOOT / 2;
            solid(x, y, z, x + FOOT, y + FOOT, z + WALL, WALL, FLOORS);
            // The outer walls, their windows, and on the ground floor a door.
            solid(x, y, z + WALL, x + FOOT, y + WALL, z + STOREY, WALL, brick);
            solid(x, y + FOOT - WALL, z + WALL, x + FOOT, y + FOOT, z + STOREY, WALL, brick);
            solid(x, y, z + WALL, x + WALL, y + FOOT, z + STOREY, WALL, brick);
            solid(x + FOOT - WALL, y, z + WALL, x + FOOT, y + FOOT, z + STOREY, WALL, brick);
            openings(x, y, 1, 0, FOOT, 32, 64, z + 48, z + 96);
            openings(x, y + FOOT - WALL, 1, 0, FOOT, 32, 64, z + 48, z + 96);
            openings(x, y, 0, 1, FOOT, 32, 64, z + 48, z + 96);
            openings(x + FOOT - WALL, y, 0, 1, FOOT, 32, 64, z + 48, z + 96);
            if(!s) empty(x + half - 16, y, z + WALL, x + half + 16, y + WALL, z + 96, WALL);
            // Four rooms behind two inner walls, a doorway in each half.
            solid(x + half - WALL, y + WALL, z + WALL, x + half, y + FOOT - WALL, z + STOREY, WALL, STONE);
            solid(x + WALL, y + half - WALL, z + WALL, x + FOOT - WALL, y + half, z + STOREY, WALL, STONE);
            openings(x + half - WALL, y, 0, 1, FOOT, 32, half, z + WALL, z + 96);
            openings(x, y + half - WALL, 1, 0, FOOT, 32, half, z + WALL, z + 96);
            // The stairs up from the storey below, in the first room.
            if(!s) return;
            empty(x + WALL, y + WALL, z, x + WALL + 64, y + WALL + 128, z + WALL, WALL);
            for(int step = 0; step < STOREY / 16; step++)
                solid(x + WALL, y + WALL + step * 16, z - STOREY + WALL, x + WALL + 64, y + WALL + (step + 1) * 16, z - STOREY + WALL + (step + 1) * 16,
                      16, STONE);
        }

        void build() const
        {
            loopi(storeys) storey(i);
            int roof = floorz(storeys);
            solid(x, y, roof, x + FOOT, y + FOOT, roof + WALL, WALL, ROOF);
            solid(x, y, roof + WALL, x + FOOT, y + WALL, roof + 48, WALL, brick);
            solid(x, y + FOOT - WALL, roof + WALL, x + FOOT, y + FOOT, roof + 48, WALL, brick);
        }

        // Room r's centre on storey s, at height dz over its floor.
        vec room(int s, int r, int dz) const
        {
            return vec(x + FOOT / 4 + (r & 1) * FOOT / 2, y + FOOT / 4 + (r >> 1) * FOOT / 2, floorz(s) + dz);
        }
    };

    inline bool plaza(int bx, int by) { return bx == PLAZA && by == PLAZA; }

    inline void town()
    {
        top(0, 0, worldsize, worldsize, GROUND, 256, STREET);
        loop(bx, BLOCKS) loop(by, BLOCKS)
        {
            if(!plaza(bx, by)) house(bx, by).build();
            else
            {
                int x = TOWN + bx * BLOCK + 128, y = TOWN + by * BLOCK + 128;
                empty(x, y, GROUND - 64, x + 256, y + 256, GROUND, 32);
                cells(x, y, GROUND - 64, x + 256, y + 256, GROUND, 32, [](cube &c) { c.material = MAT_WATER; });
                top(x, y, x + 256, y + 256, GROUND - 64, 32, FLOORS);
            }
        }
        hills();
    }

    // The entities, as script calls the library runs: each made as the
    // server makes a map's entities, then all saved as the library saves
    // them.
    inline std::string entitiesscript()
    {
        std::string lua = "local function add(class, fields) entity_store.new(class, fields, nil, true) end\n";
        char line[256];
        auto add = [&](const char *fmt, auto... args) {
            snprintf(line, sizeof(line), fmt, args...);
            lua += line;
        };
        // A light's attributes: radius, red, green, blue; a map model's:
        // yaw and slot (none: the model by its name).
        const char *light = "add('light', { position = { %d, %d, %d }, attr1 = %d, attr2 = %d, attr3 = %d, attr4 = %d })\n";
        const char *crate = "add('static_entity', { position = { %d, %d, %d }, attr1 = %d, attr2 = -1, model_name = 'crate' })\n";
        loop(bx, BLOCKS) loop(by, BLOCKS)
        {
            if(plaza(bx, by)) continue;
            house h(bx, by);
            loopi(h.storeys) loopj(4)
            {
                // A crate's middle stands 8 over the floor, as the demo's does.
                vec l = h.room(i, j, STOREY - 24), c = h.room(i, j, WALL + 8);
                add(light, int(l.x), int(l.y), int(l.z), 160, 200 + (i * 40 + j * 13) % 56, 190 + (bx * 17) % 60, 170 + (by * 23) % 80);
                add(crate, int(c.x) + 24, int(c.y) + 24, int(c.z), (i * 90 + j * 30) % 360);
                add(crate, int(c.x) + 24, int(c.y) - 40, int(c.z), (i * 45 + j * 60) % 360);
            }
            vec fire = h.room(0, 3, WALL + 8);
            add("add('particle_effect', { position = { %d, %d, %d }, attr1 = 0 })\n", int(fire.x), int(fire.y), int(fire.z));
            add("add('logic_entity', { state_data = { tags = { 'house', 'storeys %d' }, label = 'the house of block %d, %d' } })\n",
                h.storeys, bx, by);
        }
        // Lamps and player starts along the streets between the blocks.
        for(int s = 0; s <= BLOCKS; s++) for(int along = 0; along < BLOCKS * BLOCK; along += 256)
        {
            int street = TOWN + s * BLOCK, at = TOWN + along + 128;
            add(light, street, at, GROUND + 112, 192, 255, 230, 180);
            add(light, at, street, GROUND + 112, 192, 255, 230, 180);
            if(along % 1024 == 0)
                add("add('player_start', { position = { %d, %d, %d }, attr1 = %d })\n", street, at, GROUND + 16, (s * 90) % 360);
        }
        lua += "return entity_store.save_entities()\n";
        return lua;
    }

    const char *const MAPSCRIPT =
        "-- A generated town: houses, streets, a plaza and hills.\n"
        "CAPI.texturereset()\n"
        "CAPI.texture('0', 'textures/world/stone.png') -- the sky's slot\n"
        "CAPI.texture('0', 'textures/world/stone.png')\n"
        "CAPI.texture('0', 'textures/world/floor.png')\n"
        "CAPI.texture('0', '<mad:0.55/0.55/0.6>textures/world/floor.png') -- streets\n"
        "CAPI.texture('0', '<mad:0.45/0.8/0.35>textures/world/floor.png') -- grass\n"
        "CAPI.texture('0', '<mad:0.5/0.4/0.35>textures/world/stone.png') -- roofs\n"
        "CAPI.texture('0', '<mad:0.9/0.5/0.4>textures/world/stone.png') -- bricks\n"
        "CAPI.texture('0', '<mad:0.8/0.7/0.5>textures/world/stone.png')\n"
        "CAPI.texture('0', '<mad:0.6/0.6/0.7>textures/world/stone.png')\n"
        "CAPI.texture('0', '<mad:0.9/0.85/0.8>textures/world/stone.png')\n"
        "if CLIENT then CAPI.setvar('skybox', 'textures/sky/day') end\n"
        "CAPI.setgravity(200)\n"
        "if SERVER then\n"
        "    entity_store.load_entities(CAPI.readfile('./entities.json'))\n"
        "end\n";

    inline bool writetext(const std::string &path, const std::string &text)
    {
        FILE *f = fopen(path.c_str(), "w");
        bool ok = f && fwrite(text.data(), 1, text.size(), f) == text.size();
        if(f && fclose(f)) ok = false;
        return ok;
    }

    // Builds, lights (on threads worker threads) and saves the town as the
    // map base/NAME under home, which is the home directory already, with
    // pages lightmap pages. The script state exists; the entities it made
    // and the pages go at the end, the octree stays.
    inline bool make(const std::string &home, const char *name, int threads, int &pages)
    {
        std::string dir = home + "data/base/" + name;
        mkdir((home + "data").c_str(), 0700);
        mkdir((home + "data/base").c_str(), 0700);
        mkdir(dir.c_str(), 0700);
        emptymap(SCALE, true, nullptr, false);
        town();
        int top = lua::engine.gettop();
        std::string entities;
        if(lua::engine.exec(entitiesscript().c_str()) && lua::engine.is<const char *>(-1)) entities = lua::engine.get<const char *>(-1);
        lua::engine.popto(top);
        if(entities.empty()) return false;
        lightthreads = threads;
        calclight(0);
        pages = lightmaps.length();
        bool ok = !lightmaps.empty() && save_world(("base/" + std::string(name) + "/map").c_str()) &&
                  writetext(dir + "/entities.json", entities) && writetext(dir + "/map.lua", MAPSCRIPT);
        LogicSystem::clear();
        entities::clear();
        resetlightmaps(true);
        return ok;
    }
}

#endif
