// Two players on a server started by hand, each client on a display and
// with a home of its own: Bob edits with the shipped keys and a bind of his
// own while Alice watches. A paste followed at once by a push of the face
// (the bind "CAPI.paste() CAPI.editface(1, 0)" after C), a 2 s burst of keys
// that pull and push faces and undo and redo them, and a script line typed
// on the command line that makes 256 cubes at once: every world, the
// server's too, ends with the same cubes, and Bob keeps his session. The
// worlds are surveyed alike in all three programs as they go, and the maps
// the two clients save at the end are compared cell for cell.
#include "road.h"
#include "serverprocess.h"
#include "worldtext.h"
#include "mapfile.h"
#include "worldio.h"
#include "vslot.h"

#include <csignal>
#include <functional>
#include <unistd.h>

namespace
{
    using road::has;
    typedef testsupport::running running;

    // surveyworld() reads the world and sets nothing: the distances along +y
    // from y 700 to the wall before the player start (the first room's far
    // wall, its face at y 736 from x 288 to 512 and z 512 to 672:
    // tools/makedemo.cpp), one ray in each cell of 8 units, 3 off the grid's
    // lines; and how many cells of 64 at z 768 (over the map, where the
    // script line makes its cubes) stand, by rays down through their middles.
    const char *const SURVEY =
        "function surveyworld()\n"
        "    local sum, cubes = 0, 0\n"
        "    for x = 291, 509, 8 do\n"
        "        for z = 515, 669, 8 do\n"
        "            local d = CAPI.raypos(x, 700, z, 0, 1, 0, 100)\n"
        "            sum = (sum * 31 + math.floor(d * 10 + 0.5)) % 2147483647\n"
        "        end\n"
        "    end\n"
        "    for i = 0, 255 do\n"
        "        if CAPI.raypos(64 * (i % 16) + 32, 64 * math.floor(i / 16) + 32, 1000, 0, 0, -1, 300) < 200 then cubes = cubes + 1 end\n"
        "    end\n"
        "    return sum .. ' ' .. cubes\n"
        "end\n"
        "local seen, due = nil, 0\n"
        "function surveyed(tell)\n"
        "    local now = CAPI.getmillis()\n"
        "    if now < due then return end\n"
        "    due = now + 250\n"
        "    local world = surveyworld()\n"
        "    if world ~= seen then seen = world tell('world ' .. world) end\n"
        "end\n";

    // A client tells its world, and its edit mode, at its frames.
    const char *const WATCHER =
        "local mode = 0\n"
        "function on_frame()\n"
        "    local now = CAPI.getvar('editing')\n"
        "    if now ~= mode then mode = now report('edit mode ' .. mode) end\n"
        "    surveyed(report)\n"
        "end\n";

    // The server tells its world at its slices, from the map's script.
    const char *const SERVERWATCHER =
        "\nif SERVER then\n"
        "    local start_frame = entity_store.start_frame\n"
        "    function entity_store.start_frame(...)\n"
        "        surveyed(function(text) CAPI.log(CAPI.WARNING, 'mainroad: ' .. text) end)\n"
        "        return start_frame(...)\n"
        "    end\n"
        "end\n";

    // Bob's own bind, as found: in edit mode F7 pastes what C copied and
    // pushes the selected face one step.
    const char *const PASTEPUSH = "CAPI.bind('F7', 2, 'CAPI.paste() CAPI.editface(1, 0)')\n";

    // What a program told of its world last, empty before its first survey.
    std::string lastworld(const running &p) { return road::lastreport(p, "world "); }

    // The demo's world under another name, whose script also has the server
    // tell its world: a map of the homes', which the data tree does not
    // hold, so that every program reads this script.
    const char *const MAP = "watched";

    // The world a client saved into its home (F5), cell for cell, read as
    // the map loader reads it; empty when it does not read.
    std::string savedworld(const std::string &home)
    {
        sethomedir(home.c_str());
        const std::string name = std::string("base/") + MAP + "/map";
        setmapfilenames(name.c_str(), nullptr);
        std::string world;
        if(stream *f = opengzfile(ogzname, "rb"))
        {
            octaheader hdr;
            compatheader chdr;
            if(readmapheader(f, ogzname, hdr, chdr) && readmapbody(f, ogzname, name.c_str(), hdr, chdr, false))
                world = worldtext::describeworld();
            delete f;
        }
        // The slots the read made are this process's own; nothing else frees them.
        clearslots();
        homedir[0] = '\0';
        return world;
    }

    // Where two texts of worlds first part, with what follows there.
    std::string firstdifference(const std::string &a, const std::string &b)
    {
        size_t at = 0;
        while(at < a.size() && at < b.size() && a[at] == b[at]) at++;
        return "at " + std::to_string(at) + ": " + a.substr(at, 60) + " | " + b.substr(at, 60);
    }

    struct EditPace : road::handserved
    {
        std::vector<running *> worlds;

        std::string folder(const char *name) const { return home(name) + "/data/base/" + MAP + "/"; }

        // The watched map in the homes of the server and of both players,
        // and the server on it.
        bool startwatchedserver()
        {
            const std::string demo = std::string(KORVEX_SOURCE_DIR) + "/data/base/demo/";
            for(const char *name : { "s", "a", "b" })
            {
                const std::string copy = folder(name);
                testsupport::shell("mkdir -p '" + copy + "' && cp '" + demo + "map.ogz' '" + demo + "entities.json' '" + copy + "'");
                testsupport::writefile(copy + "map.lua", testsupport::readfile(demo + "map.lua") + SURVEY + SERVERWATCHER);
            }
            return startserver(std::string("base/") + MAP + ".tar.gz");
        }

        bool until(const std::function<bool()> &test, int timeout = 30) { return road::until(worlds, test, timeout); }

        bool everywhere(const std::string &world)
        {
            for(running *p : worlds) if(lastworld(*p) != world) return false;
            return true;
        }

        // Waits until the world of the first program (the editor's) has held
        // for a second and every program tells it; that world, or empty.
        std::string agreed(int timeout = 30)
        {
            std::string world, held;
            int since = 0;
            bool ok = until([&] {
                world = lastworld(*worlds[0]);
                if(world != held) since = 0;
                held = world;
                return ++since > 20 && !world.empty() && everywhere(world);
            }, timeout);
            return ok ? world : "";
        }

        // Waits until the editor's world is no longer the one before (what
        // was asked for has begun to show: a slow frame may take more than
        // agreed()'s second to run a typed line), then as agreed() does.
        std::string agreedafter(const std::string &before, int timeout = 30)
        {
            if(!until([&] { return lastworld(*worlds[0]) != before; }, timeout)) return "";
            return agreed(timeout);
        }

        std::string told()
        {
            std::string all;
            for(running *p : worlds) all += "[" + lastworld(*p) + "] ";
            return all;
        }

        // A line typed on a client's command line, as a user types it.
        void typeline(const std::string &line)
        {
            press("slash");
            usleep(300000);
            ASSERT_TRUE(road::xdotool("type -- '" + line + "'"));
            press("Return");
        }
    };
}

TEST_F(EditPace, EditsAfterAPasteABurstOfKeysAndAScriptsCubesReachEveryWorld)
{
    ASSERT_TRUE(startwatchedserver()) << server->output;
    road::xdisplay second;
    ASSERT_FALSE(second.name.empty()) << second.server->output;
    auto bob = client("b", joining("Bob") + SURVEY + WATCHER + PASTEPUSH);
    auto alice = client("a", joining("Alice") + SURVEY + WATCHER, second.name);
    worlds = { bob.get(), alice.get(), server.get() };
    ASSERT_TRUE(until([&] { return has(bob->output, "mainroad: scenario started") && has(alice->output, "mainroad: scenario started"); },
                      120)) << bob->output;
    std::string start = agreed();
    ASSERT_FALSE(start.empty()) << told() << server->output;

    // He selects the cell of the wall at the middle of his view, copies
    // it, and pastes it back and pushes its face with his bind.
    press("e");
    ASSERT_TRUE(until([&] { return has(bob->output, "mainroad: edit mode 1"); })) << bob->output;
    ASSERT_TRUE(road::click(*bob));
    press("c");
    press("F7");
    std::string pushed = agreedafter(start);
    EXPECT_FALSE(pushed.empty()) << "pasted and pushed: " << told();
    EXPECT_NE(pushed, start) << "the push changed nothing";

    // Keys 120 ms apart for 2 s: faces pulled and pushed, whole cubes and
    // steps, undone and done again (undo and redo travel as pastes).
    ASSERT_TRUE(road::xdotool("key --delay 120 Prior Prior z y Next End z y Prior Home z z y y Next Prior End"));
    std::string burst = agreed();
    EXPECT_FALSE(burst.empty()) << "after the burst: " << told();

    // A script line that makes 256 cubes over the map at once.
    typeline("for i=0,255 do CAPI.editing_createcube(64*(i%16), 64*math.floor(i/16), 768, 64) end");
    std::string cubes = agreedafter(burst);
    EXPECT_FALSE(cubes.empty()) << "after the script's cubes: " << told();
    EXPECT_EQ(cubes.substr(cubes.find(' ') + 1), "256") << told();

    // Both save the world they hold; Bob's session held all along.
    press("F5");
    ASSERT_TRUE(road::xdotool("key F5", second.name));
    for(const char *name : { "a", "b" })
    {
        running &p = *(name[0] == 'a' ? alice : bob);
        EXPECT_TRUE(until([&] { return has(p.output, "the map is saved in this client's home only, in " + folder(name) + ";"); }))
            << p.output;
        EXPECT_FALSE(has(p.output, "server network error")) << p.output;
        EXPECT_FALSE(has(p.output, "The connection ended")) << p.output;
    }
    EXPECT_FALSE(has(server->output, "beyond what its edits may cost")) << server->output;
    std::string hers = savedworld(home("a")), his = savedworld(home("b"));
    ASSERT_FALSE(his.empty());
    EXPECT_TRUE(hers == his) << "the saved worlds part " << firstdifference(hers, his);
    for(running *p : { alice.get(), bob.get() }) EXPECT_EQ(p->stop(SIGTERM), 0) << p->output;
}
