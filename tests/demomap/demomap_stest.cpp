// The demo map as its tool makes it: the committed files are what the tool
// writes, the map file is sound gzip, and the server's loader brings back
// the layout the tool describes (rooms, door, stairs, ledge, slope, pool,
// lights, player start, crate, fountain and fire) with the map script's
// gravity and logic entities; a body stops against the crate.
#include "testsupport.h"
#include "scriptrun.h"
#include "stdoutcapture.h"

#include "world.h"
#include "worldio.h"
#include "octa.h"
#include "physics.h"
#include "kx_lua.h"
#include "kx_world.h"
#include "entities.h"
#include "logic_system.h"
#include "lightfixture.h"
#include "maptest.h"
#include "material.h"
#include "model.h"
#include "vtxarray.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>

namespace
{
    using testsupport::readfile;

    const std::string demodir = "data/base/demo/";

    std::string gunzipped(const std::string &file)
    {
        testsupport::runresult r = testsupport::shell("gzip -dc '" + file + "'");
        EXPECT_EQ(r.status, 0) << file;
        return r.output;
    }

    // A home of the test's own with the demo rebuilt into it.
    struct DemoMap : ::testing::Test
    {
        testsupport::tempdir home;
        std::string built;

        void SetUp() override
        {
            testsupport::runresult r = testsupport::run({ KORVEX_MAKEDEMO_BIN, home.path }, 60, KORVEX_SOURCE_DIR);
            ASSERT_EQ(r.status, 0) << r.output;
            built = home.file(demodir);
        }

        void TearDown() override
        {
            LogicSystem::clear();
            entities::clear();
            emptymap(10, true, nullptr, false);
            if(lua::engine.hashandle()) lua::engine.destroy();
            homedir[0] = '\0';
        }

        // Loads the rebuilt map as the server starts a map.
        std::string load()
        {
            sethomedir(home.path.c_str());
            lua::engine.create();
            bool loaded = false;
            std::string out = capturestdout([&] { loaded = world::set_map("base/demo.tar.gz"); });
            EXPECT_TRUE(loaded) << out;
            return out;
        }
    };

    TEST_F(DemoMap, TheToolRebuildsTheCommittedFiles)
    {
        testsupport::runresult gz = testsupport::shell("gzip -t '" + built + "map.ogz'");
        EXPECT_EQ(gz.status, 0) << gz.output;
        // The same world whatever gzip's framing: compare what it holds.
        EXPECT_EQ(gunzipped(built + "map.ogz"), gunzipped(std::string(KORVEX_SOURCE_DIR) + "/" + demodir + "map.ogz"));
        for(const char *file : { "map.lua", "entities.json" })
            EXPECT_EQ(readfile(built + file), readfile(std::string(KORVEX_SOURCE_DIR) + "/" + demodir + file)) << file;
        // A rebuild over an existing map leaves no backup behind.
        testsupport::runresult again = testsupport::run({ KORVEX_MAKEDEMO_BIN, home.path }, 60, KORVEX_SOURCE_DIR);
        ASSERT_EQ(again.status, 0) << again.output;
        EXPECT_EQ(testsupport::shell("ls '" + built + "'").output, "entities.json\nmap.lua\nmap.ogz\n");
    }

    TEST_F(DemoMap, ExtraArgumentsAreRefused)
    {
        testsupport::runresult r = testsupport::run({ KORVEX_MAKEDEMO_BIN, home.path, "more" }, 60, KORVEX_SOURCE_DIR);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.output.find("usage: makedemo [home directory]"), std::string::npos) << r.output;
    }

    // What one point of the world is: solid, empty (and of which material)
    // or partly filled. The map is lit, and lighting remips the world, so
    // cells of a wall and the air beside it may share a partly filled cube:
    // unless its cube is asked for, a point there is judged by that cube's
    // face planes.
    std::string at(int x, int y, int z, bool cubeonly = false)
    {
        ivec o;
        int size;
        cube &c = lookupcube(x, y, z, 0, o, size);
        if(isentirelysolid(c)) return "solid";
        if(isempty(c)) return c.material == MAT_WATER ? "water" : "empty";
        if(cubeonly) return "partial";
        clipplanes planes;
        genclipplanes(c, o.x, o.y, o.z, size, planes);
        return pointincube(planes, vec(x, y, z)) ? "solid" : "empty";
    }

    TEST_F(DemoMap, TheServerLoadsTheLayoutTheToolDescribes)
    {
        std::string out = load();
        EXPECT_NE(out.find("[[MAP LOADING]] - Success."), std::string::npos) << out;
        // The layout: floor at z 512, walls 160 high and 32 thick round two
        // rooms (x 288..512 and 544..768, y 288..736), the middle wall with a
        // door 64 wide and 96 high at y 480..544; six 16-high steps of 16 at
        // x 576.. along y 288..352 up to a ledge 96 high at x 672..768; a
        // pool 64 deep at x, y 320..448; a sloped cell at (320, 640).
        struct point { int x, y, z; const char *what; };
        const point points[] =
        {
            { 400, 600, 500, "solid" },     // the floor
            { 400, 600, 530, "empty" },     // above it, in the first room
            { 270, 500, 560, "solid" },     // the outer wall
            { 528, 300, 560, "solid" },     // the middle wall
            { 528, 512, 560, "empty" },     // the door in it
            { 528, 512, 620, "solid" },     // above the door
            { 400, 400, 480, "water" },     // the pool
            { 400, 400, 440, "solid" },     // below the pool
            { 584, 320, 520, "solid" },     // the first step
            { 584, 320, 536, "empty" },     // above it
            { 664, 320, 600, "solid" },     // the sixth step, 96 high
            { 664, 320, 616, "empty" },
            { 720, 320, 600, "solid" },     // the ledge
            { 720, 320, 616, "empty" },
            { 336, 656, 520, "partial" },   // the slope
        };
        for(const point &p : points)
            EXPECT_STREQ(at(p.x, p.y, p.z, !strcmp(p.what, "partial")).c_str(), p.what) << p.x << " " << p.y << " " << p.z;
        // Floors (the rooms' and the pool's) in the floor slot, walls in the
        // default one.
        EXPECT_EQ(lookupcube(400, 600, 500, 0).texture[O_TOP], 2);
        EXPECT_EQ(lookupcube(400, 400, 440, 0).texture[O_TOP], 2);
        EXPECT_EQ(lookupcube(270, 500, 560, 0).texture[O_RIGHT], 1);

        // Three lights (one over each room, one over the ledge) and the
        // player start in the first room, all made from the map's entity
        // file as world entities of the server's world.
        std::vector<std::string> lights, effects;
        int starts = 0;
        const vector<extentity *> &ents = entities::storage;
        loopv(ents)
        {
            vec o = ents[i]->o;
            EXPECT_STREQ(at(int(o.x), int(o.y), int(o.z)).c_str(), "empty") << "entity " << i << " stands in the open";
            if(ents[i]->type == ET_LIGHT)
                lights.push_back(std::to_string(int(o.x)) + "," + std::to_string(int(o.y)) + " r" + std::to_string(ents[i]->attr1));
            if(ents[i]->type == ET_PLAYERSTART) starts++;
            if(ents[i]->type == ET_PARTICLES)
                effects.push_back(std::to_string(int(o.x)) + "," + std::to_string(int(o.y)) + " " + std::to_string(ents[i]->attr1));
        }
        std::sort(lights.begin(), lights.end());
        EXPECT_EQ(lights, (std::vector<std::string> { "384,512 r256", "640,512 r256", "700,320 r128" }));
        EXPECT_EQ(starts, 1);
        // A fountain (effect 2) on the middle of the pool and a fire (0) on
        // the floor of the second room, across it from the door.
        std::sort(effects.begin(), effects.end());
        EXPECT_EQ(effects, (std::vector<std::string> { "384,384 2", "720,500 0" }));
        EXPECT_STREQ(at(384, 384, 508).c_str(), "water");
        EXPECT_STREQ(at(720, 500, 508).c_str(), "solid");

        // The map script: gravity for the map, the markers among the logic
        // entities on the server.
        EXPECT_FLOAT_EQ(GRAVITY, 200);
        EXPECT_EQ(scriptrun::eval("local found = {} "
                                  "for uid, e in pairs(entity_store.get_all()) do "
                                  "local tags = e.state_data.tags "
                                  "found[#found + 1] = e._class .. (tags and ':' .. table.concat(tags, '+') or '') end "
                                  "table.sort(found) return table.concat(found, ' ')"),
                  "light light light logic_entity:door logic_entity:ledge logic_entity:pool+water particle_effect particle_effect "
                  "player_start static_entity");
    }

    // A body standing on the floor (z 512) of the second room at (x, 580),
    // walking along y for two seconds: where it ends.
    float walkto(float x)
    {
        const float FLOOR = 512;
        physent d;
        d.o = vec(x, 580, FLOOR + d.eyeheight);
        d.type = ENT_PLAYER;
        d.state = CS_ALIVE;
        d.physstate = PHYS_FLOOR;
        d.floor = vec(0, 0, 1);
        d.yaw = 0;
        d.move = 1;
        d.resetinterp();
        loopi(400) moveplayer(&d, 10, true, 5);
        return d.o.y;
    }

    // The crate in the second room is a map model the server loads by its
    // name, with the box its script asks to collide with (16 on a side,
    // resting on the floor): a body walking at it stops its radius before
    // the crate's face, while one walking beside it goes on to the wall.
    TEST_F(DemoMap, ABodyStopsAgainstTheCrate)
    {
        load();
        const vector<extentity *> &ents = entities::storage;
        extentity *crate = nullptr;
        loopv(ents) if(ents[i]->type == ET_MAPMODEL) crate = ents[i];
        ASSERT_NE(crate, nullptr);
        EXPECT_EQ(crate->o, vec(640, 640, 520));
        CLogicEntity *entity = LogicSystem::getLogicEntity(*crate);
        ASSERT_TRUE(entity && entity->getModel());
        EXPECT_STREQ(entity->getModel()->name(), "crate");
        EXPECT_TRUE(entity->getModel()->collide);

        const float radius = 4.1f;
        float stopped = walkto(640);
        EXPECT_LE(stopped, 640 - 8 - radius + 0.01f);
        EXPECT_GT(stopped, 640 - 8 - radius - 0.5f);
        EXPECT_NEAR(walkto(700), 736 - radius, 0.5f) << "beside the crate the far wall stops it";
    }

    // The map ships lit: its file holds the pages its three lights give,
    // and reading it as the client does brings them back. A floor lumel under a room's
    // light holds that light's fall-off and cosine at the lumel (nothing
    // stands between them, the other lights are out of reach); one in a far
    // corner of the same room, out of every light's reach, the map's
    // ambient light.
    TEST_F(DemoMap, TheMapIsLitByItsLights)
    {
        load();
        // The server's loader keeps only what it needs of the map: read
        // it once more as the client does, its lightmaps included. The
        // logic entities of the first load hold world entities that the
        // second one frees, so they go first.
        LogicSystem::clear();
        ASSERT_TRUE(maptest::loadclientmap("base/demo/map"));
        ASSERT_FALSE(lightmaps.empty());
        const int floorz = 512, cell = 32, ambient = 0x19;
        struct probe { float x, y; vec light; int radius; int colour[3]; };
        const probe probes[] =
        {
            { 384, 512, vec(384, 512, 640), 256, { 255, 230, 200 } },
            { 400, 530, vec(384, 512, 640), 256, { 255, 230, 200 } },
            { 640, 512, vec(640, 512, 640), 256, { 200, 220, 255 } },
            { 320, 300, vec(384, 512, 640), 256, { 0, 0, 0 } },
        };
        for(const probe &p : probes)
        {
            lighttest::litlumel l = lighttest::floorlumelat(p.x, p.y, floorz, cell);
            ASSERT_TRUE(l.found) << p.x << " " << p.y;
            vec ray = vec(p.light).sub(l.pos);
            float dist = ray.magnitude(), atten = std::max(0.0f, 1 - dist / p.radius), cosine = ray.z / dist;
            loopk(3)
            {
                int expected = std::max(ambient, int(atten * cosine * p.colour[k]));
                EXPECT_NEAR(l.colour[k], expected, 4) << p.x << " " << p.y << " channel " << k;
            }
        }
    }

    // The pool's water is a surface of the server's vertex arrays, as the
    // client draws it: its top faces cover the pool's 128 x 128 at the
    // floor's height, one body 62 deep (seen from 1.1 below the top, the
    // pool's own floor lies 62.9 down); the sides and the bottom touch
    // solid cubes and show nothing.
    TEST_F(DemoMap, ThePoolHoldsOneBodyOfWater)
    {
        load();
        int area = 0, others = 0;
        loopv(valist) loopj(valist[i]->matsurfs)
        {
            const materialsurface &m = valist[i]->matbuf[j];
            if(m.material != MAT_WATER || m.orient != O_TOP)
            {
                others++;
                continue;
            }
            EXPECT_EQ(m.o.z, 512);
            EXPECT_GE(m.o.x, 320);
            EXPECT_LE(m.o.x + m.rsize, 448);
            EXPECT_GE(m.o.y, 320);
            EXPECT_LE(m.o.y + m.csize, 448);
            EXPECT_EQ(m.depth, 62);
            area += m.rsize * m.csize;
        }
        EXPECT_EQ(area, 128 * 128);
        EXPECT_EQ(others, 0);
    }

    // Every texture the map script names is an image of the data tree, so
    // the demo never shows the placeholder.
    TEST_F(DemoMap, TheScriptsTexturesAreInTheDataTree)
    {
        std::string script = readfile(built + "map.lua");
        const std::string call = "CAPI.texture('0', '";
        int named = 0;
        for(size_t at = script.find(call); at != std::string::npos; at = script.find(call, at + 1))
        {
            size_t start = at + call.size(), end = script.find('\'', start);
            ASSERT_NE(end, std::string::npos);
            std::string image = readfile(std::string(KORVEX_SOURCE_DIR) + "/data/" + script.substr(start, end - start));
            EXPECT_EQ(image.substr(0, 8), "\x89PNG\r\n\x1a\n") << script.substr(start, end - start);
            named++;
        }
        EXPECT_EQ(named, 3) << "the sky's slot, the walls' and the floors'";
        // The sky box the client sets: six sides of the data tree.
        const std::string sky = "CAPI.setvar('skybox', '";
        size_t at = script.find(sky);
        ASSERT_NE(at, std::string::npos) << script;
        size_t start = at + sky.size(), end = script.find('\'', start);
        ASSERT_NE(end, std::string::npos);
        for(const char *side : { "lf", "rt", "ft", "bk", "dn", "up" })
        {
            std::string name = "/data/" + script.substr(start, end - start) + "_" + side + ".png";
            EXPECT_EQ(readfile(std::string(KORVEX_SOURCE_DIR) + name).substr(0, 8), "\x89PNG\r\n\x1a\n") << name;
        }
    }

    // The map's entity file comes with the map: every record is checked, a
    // bad one is skipped with a message, the good ones are made.
    TEST_F(DemoMap, BadEntityRecordsAreSkipped)
    {
        load();
        // The demo's own entities take the ids up to 10.
        struct record { const char *json; bool made; };
        const record records[] =
        {
            { "[20, \"logic_entity\", {\"tags\": [\"a\"]}]", true },
            { "[\"21\", \"logic_entity\", {}]", false },       // uid no number
            { "[-22, \"logic_entity\", {}]", false },          // negative uid
            { "[22.5, \"logic_entity\", {}]", false },         // fractional uid
            { "[23, \"nosuchclass\", {}]", false },
            { "[24, \"player\", {}]", false },                 // characters are no map entities
            { "[25, \"logic_entity\", \"text\"]", false },     // state data no object
            { "[26]", false },
            { "\"27\"", false },
            { "[28, \"logic_entity\", {}]", true },
            { "[20, \"logic_entity\", {}]", false },           // uid in use
        };
        std::string text = "[";
        int expected = 0;
        for(const record &r : records)
        {
            text += std::string(text.size() > 1 ? ", " : "") + r.json;
            if(r.made) expected++;
        }
        text += "]";
        lua::engine.getg("_G").t_set("entities_text", text.c_str()).pop(1);
        std::string made;
        std::string out = capturestdout([&] { made = scriptrun::eval("return entity_store.load_entities(entities_text)"); });
        EXPECT_EQ(made, std::to_string(expected)) << out;
        EXPECT_EQ(scriptrun::eval("return entity_store.get(20).state_data.tags[1] .. ' ' .. tostring(entity_store.get(28) ~= nil)"), "a true");
        for(int uid : { 23, 24, 25, 26 }) EXPECT_EQ(scriptrun::eval("return tostring(entity_store.get(" + std::to_string(uid) + "))"), "nil") << uid;

        for(const char *whole : { "not json", "{\"a\": 1}", "" })
        {
            lua::engine.getg("_G").t_set("entities_text", whole).pop(1);
            capturestdout([&] { made = scriptrun::eval("return entity_store.load_entities(entities_text)"); });
            EXPECT_EQ(made, "0") << whole;
        }
    }
}
