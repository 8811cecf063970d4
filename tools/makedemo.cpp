// Builds the demo map through the engine's own world code and script
// library and saves it to data/base/demo/ (under the home directory given
// as the one argument, else under the current directory, which must be the
// root of the data tree for the library to be found), so that the map can
// be rebuilt from source: two rooms joined by a door, a flight of stairs, a
// slope, a pool of water, lights, a player start, a crate, a fountain and a
// fire, the map's logic entities (entities.json) and its script (map.lua).
// The map is saved lit: the lightmaps of its lights are computed here and
// kept in the map file.
#include "cube.h"
#include "lighting.h"
#include "lightmap.h"
#include "octa.h"
#include "world.h"
#include "worldio.h"
#include "kx_lua.h"
#include "logic_system.h"
#include "entities.h"
#include "platform.h"

#include <cstdio>
#include <string>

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

    enum { FLOOR = 512, GRID = 32, HEIGHT = 160 };

    // The map script's texture slots: 0 is the sky's, 1 (every face's
    // unless the map says otherwise) the walls', 2 the floors'.
    enum { FLOORSLOT = 2 };

    void floor(int x0, int y0, int x1, int y1, int z)
    {
        cells(x0, y0, z - GRID, x1, y1, z, GRID, [](cube &c) { c.texture[O_TOP] = FLOORSLOT; });
    }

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
        // A pool sunk into the floor of the first room, its edges on the
        // 64 grid: lighting remips the world, and a larger cell across an
        // edge would carry the water over the floor beside it.
        cells(320, 320, FLOOR - 64, 448, 448, FLOOR, GRID, [](cube &c) { emptyfaces(c); c.material = MAT_WATER; });
        floor(288, 288, 768, 736, FLOOR);
        floor(320, 320, 448, 448, FLOOR - 64);
    }

    // The map's logic entities, made by the script library as the server
    // makes them and written in the library's own format. The map file
    // keeps no entities: the lights, the player start, the crate (a map
    // model) and the particle effects are extents whose place and attributes
    // travel in their state data; the markers name the places a game's
    // scripts hang behaviour on.
    const char *const ENTITIES =
        "local function extent(class, position, attrs, more)\n"
        "    local fields = { position = position }\n"
        "    for k, v in pairs(more or {}) do fields[k] = v end\n"
        "    for i, v in ipairs(attrs) do fields['attr' .. i] = v end\n"
        "    entity_store.new(class, fields, nil, true)\n"
        "end\n"
        "local function marker(tags, label)\n"
        "    entity_store.new('logic_entity', { state_data = { tags = tags, label = label } }, nil, true)\n"
        "end\n"
        "-- radius, red, green, blue\n"
        "extent('light', { 384, 512, 640 }, { 256, 255, 230, 200 })\n"
        "extent('light', { 640, 512, 640 }, { 256, 200, 220, 255 })\n"
        "extent('light', { 700, 320, 652 }, { 128, 255, 255, 255 })\n"
        "extent('player_start', { 400, 600, 528 }, { 0, 0, 0, 0 })\n"
        "marker({ 'door' }, 'the door between the rooms')\n"
        "marker({ 'pool', 'water' }, 'the pool in the first room')\n"
        "marker({ 'ledge' }, 'the ledge at the top of the stairs')\n"
        "-- yaw, map-model slot (none: the model by its name)\n"
        "extent('static_entity', { 640, 640, 520 }, { 0, -1, 0, 0 }, { model_name = 'crate' })\n"
        "-- effects a player walks by: a fountain in the middle of the pool (2,\n"
        "-- its water thrown up) and a fire across the second room from the door\n"
        "-- (0, radius and height in hundredths)\n"
        "extent('particle_effect', { 384, 384, 512 }, { 2, 0, 0, 0 })\n"
        "extent('particle_effect', { 720, 500, 512 }, { 0, 600, 150, 0 })\n"
        "return entity_store.save_entities()\n";

    const char *const MAPSCRIPT =
        "-- The demo map's script, written by tools/makedemo (rebuild the map with\n"
        "-- build/makedemo from the root of the data tree). The client and the\n"
        "-- server both run it when the map loads.\n"
        "\n"
        "-- The textures of the map's faces.\n"
        "CAPI.texturereset()\n"
        "CAPI.texture('0', 'textures/world/stone.png') -- the sky's slot\n"
        "CAPI.texture('0', 'textures/world/stone.png') -- walls\n"
        "CAPI.texture('0', 'textures/world/floor.png') -- floors\n"
        "\n"
        "-- The sky round the map, and a light water whose fountain shows (map\n"
        "-- settings that the next map replaces).\n"
        "if CLIENT then\n"
        "    CAPI.setvar('skybox', 'textures/sky/day')\n"
        "    CAPI.setvar('watercolour', 0x3C8CB4)\n"
        "end\n"
        "\n"
        "-- Nothing falls until a script sets the gravity.\n"
        "CAPI.setgravity(200)\n"
        "\n"
        "-- The server makes the map's logic entities from entities.json beside\n"
        "-- this script; the clients receive them from the server, and the script\n"
        "-- library starts each player at the player start.\n"
        "if SERVER then\n"
        "    entity_store.load_entities(CAPI.readfile('./entities.json'))\n"
        "end\n";

    std::string entitiestext()
    {
        int top = lua::engine.gettop();
        std::string text;
        if(lua::engine.exec(ENTITIES) && lua::engine.is<const char *>(-1)) text = lua::engine.get<const char *>(-1);
        lua::engine.popto(top);
        return text;
    }

    bool writetext(const char *name, const std::string &text)
    {
        FILE *f = platform::openfile(findfile(name, "w"), "w");
        bool ok = f && fwrite(text.data(), 1, text.size(), f) == text.size();
        if(f && fclose(f)) ok = false;
        if(!ok) fprintf(stderr, "makedemo: could not write %s\n", name);
        return ok;
    }
}

int main(int argc, char **argv)
{
    if(argc > 2)
    {
        fprintf(stderr, "usage: makedemo [home directory]\n");
        return 1;
    }
    if(argc == 2) sethomedir(argv[1]);
    lua::engine.create();
    if(!lua::engine.hashandle())
    {
        fprintf(stderr, "makedemo: no script state\n");
        return 1;
    }
    build();
    std::string entities = entitiestext();
    if(entities.empty())
    {
        fprintf(stderr, "makedemo: the script library made no entities\n");
        return 1;
    }
    // The lights are world entities now: light the map with them. One
    // thread gives the same pages as any number, and a lighting run that
    // cannot finish leaves the map unlit, which is no demo to ship.
    lightthreads = 1;
    calclight(0);
    if(lightmaps.empty())
    {
        fprintf(stderr, "makedemo: the lighting gave no lightmaps\n");
        return 1;
    }
    // The map is made from source each time: a backup of the one it
    // replaces would only clutter the data tree.
    platform::removefile(findfile("data/base/demo/map.ogz", "w"));
    if(!save_world("base/demo/map"))
    {
        fprintf(stderr, "makedemo: could not save data/base/demo/map.ogz\n");
        return 1;
    }
    if(!writetext("data/base/demo/entities.json", entities) || !writetext("data/base/demo/map.lua", MAPSCRIPT)) return 1;
    printf("makedemo: wrote data/base/demo/map.ogz, entities.json and map.lua\n");
    // The entities the library made, with their world entities.
    LogicSystem::clear();
    entities::clear();
    // The lighting's pages and workers.
    resetlightmaps(true);
    lua::engine.destroy();
    return 0;
}
