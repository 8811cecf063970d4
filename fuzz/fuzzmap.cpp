/*
 * Builds the harness's map once per process: an empty world is saved through the engine, then the
 * entity list and the map's script are written as files. When a server runs the script, it reads
 * the list back and hands it to the entity store.
 */
#include "fuzzmap.h"
#include "harness.h"

#include "cube.h"
#include "world.h"
#include "worldio.h"

namespace fuzzmap
{
    // Each row starts with the unique id, which must agree with the enum in fuzzmap.h.
    static const char ENTITIES[] =
        "[\n"
        "[10, \"logic_entity\", {\"tags\": [\"door\"], \"label\": \"a door\"}],\n"
        "[11, \"light\", {\"attr1\": 100, \"attr2\": 255, \"attr3\": 200, \"attr4\": 100, \"position\": [512, 512, 520]}],\n"
        "[12, \"static_entity\", {\"attr1\": 0, \"model_name\": \"tree\", \"position\": [500, 500, 513]}],\n"
        "[13, \"ambient_sound\", {\"attr2\": 100, \"sound_name\": \"drip\", \"position\": [520, 500, 513]}],\n"
        "[14, \"player_start\", {\"position\": [400, 600, 528]}]\n"
        "]\n";

    static const char SCRIPT[] =
        "CAPI.setgravity(200)\n"
        "if SERVER then entity_store.load_entities(CAPI.readfile('./entities.json')) end\n";

    void make()
    {
        static bool made = false;
        if(made) return;
        fuzzharness::setup();
        // The size is given as a power of two: 10 makes a world of 1024.
        emptymap(10, true, nullptr, false);
        if(!save_world("base/fuzz/map")) fuzzharness::fault("cannot save the map");
        if(!fuzzharness::writehomefile("data/base/fuzz/entities.json", ENTITIES) ||
           !fuzzharness::writehomefile("data/base/fuzz/map.lua", SCRIPT))
            fuzzharness::fault("cannot write the map's files");
        made = true;
    }
}
