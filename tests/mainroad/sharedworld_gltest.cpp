// Three players editing one world on a server started by hand, each client
// on a display and with a home of its own, driven by the shipped keys: the
// cube one pulls out of the demo's wall stands in every world; another
// pulls one of his own, copies it, and takes it back with Z, brings it
// again with Y and takes it back again, in every world, while hers stays;
// his paste then puts his copy, not the cells his undo sent, into every
// world; his undo list holds his edits alone. The map he saves with F5
// (which says where it went) holds the world they all see: started again
// on it, his client shows that world.
#include "road.h"
#include "serverprocess.h"

#include <csignal>
#include <cstdlib>
#include <functional>
#include <unistd.h>

namespace
{
    using road::has;
    typedef testsupport::running running;

    // The start-up script's survey of the world, four times a second, told
    // when it changed: rays along +y from y 700 toward the first room's far
    // wall (its face at y 736, from x 288 to 512 and z 512 to 672:
    // tools/makedemo.cpp) every 4 units, 2 off the lines of the 8 grid so
    // that no ray runs along a cube's edge; a checksum of the distances and
    // how many meet something before the wall. It also tells each change of
    // edit mode. It reads the world and sets nothing.
    const char *const SURVEY =
        "\nlocal editing, seen, due = 0, nil, 0\n"
        "function on_frame()\n"
        "    local mode = CAPI.getvar('editing')\n"
        "    if mode ~= editing then editing = mode report('edit mode ' .. mode) end\n"
        "    local now = CAPI.getmillis()\n"
        "    if now < due then return end\n"
        "    due = now + 250\n"
        "    local sum, near = 0, 0\n"
        "    for x = 290, 510, 4 do\n"
        "        for z = 514, 670, 4 do\n"
        "            local d = CAPI.raypos(x, 700, z, 0, 1, 0, 100)\n"
        "            if d < 35.5 then near = near + 1 end\n"
        "            sum = (sum * 31 + math.floor(d * 10 + 0.5)) % 2147483647\n"
        "        end\n"
        "    end\n"
        "    local world = sum .. ' ' .. near\n"
        "    if world ~= seen then seen = world report('world ' .. world) end\n"
        "end\n";

    // The world a client told last, empty before its first survey.
    std::string lastworld(const running &c) { return road::lastreport(c, "world "); }

    int nearof(const std::string &world) { return atoi(world.substr(world.find(' ') + 1).c_str()); }

    struct SharedWorld : road::handserved
    {
        std::vector<running *> players;

        // Reads every player's output until test holds; false after
        // timeout seconds.
        bool until(const std::function<bool()> &test, int timeout = 30) { return road::until(players, test, timeout); }

        // Whether every player last told world.
        bool everywhere(const std::string &world)
        {
            for(running *p : players) if(lastworld(*p) != world) return false;
            return true;
        }

        // Waits until the players agree on a world other than was; it is
        // the one they agree on.
        std::string nextworld(const std::string &was)
        {
            std::string now;
            until([&] {
                now = lastworld(*players[0]);
                return now != was && !now.empty() && everywhere(now);
            });
            return now;
        }

        std::string worlds()
        {
            std::string all;
            for(running *p : players) all += "[" + lastworld(*p) + "] ";
            return all;
        }
    };
}

TEST_F(SharedWorld, UndoRedoAndPasteReachEveryPlayerAndTheSavedMapHoldsTheirWorld)
{
    ASSERT_TRUE(startserver()) << server->output;
    road::xdisplay second, third;
    ASSERT_FALSE(second.name.empty()) << second.server->output;
    ASSERT_FALSE(third.name.empty()) << third.server->output;
    auto alice = client("a", joining("Alice") + SURVEY, second.name);
    auto bob = client("b", joining("Bob") + SURVEY);
    auto carol = client("c", joining("Carol") + SURVEY, third.name);
    players = { alice.get(), bob.get(), carol.get() };
    ASSERT_TRUE(until([&] {
        for(running *p : players) if(!has(p->output, "mainroad: scenario started")) return false;
        return true;
    }, 120)) << bob->output;
    std::string start = nextworld("");
    ASSERT_FALSE(start.empty()) << worlds();
    EXPECT_EQ(nearof(start), 0) << "nothing stands before the wall";

    // Alice pulls the cube at the middle of her view out of the wall.
    ASSERT_TRUE(road::xdotool("key e", second.name));
    ASSERT_TRUE(until([&] { return has(alice->output, "mainroad: edit mode 1"); })) << alice->output;
    ASSERT_TRUE(road::click(*alice, second.name));
    ASSERT_TRUE(road::xdotool("key Prior", second.name));
    std::string hers = nextworld(start);
    ASSERT_FALSE(hers.empty()) << worlds();
    EXPECT_GT(nearof(hers), 0);

    // Bob turns away from it, pulls one of his own and copies it.
    ASSERT_TRUE(road::xdotool("key e"));
    ASSERT_TRUE(until([&] { return has(bob->output, "mainroad: edit mode 1"); })) << bob->output;
    // The client ignores the first motions it sees: small steps, as a hand
    // moves the mouse.
    for(int i = 0; i < 20; i++) ASSERT_TRUE(road::xdotool("mousemove_relative -- 10 0"));
    until([] { return false; }, 1);
    ASSERT_TRUE(road::click(*bob));
    ASSERT_TRUE(road::xdotool("key Prior"));
    std::string both = nextworld(hers);
    ASSERT_FALSE(both.empty()) << worlds();
    EXPECT_GT(nearof(both), nearof(hers));
    ASSERT_TRUE(road::xdotool("key c"));

    // His undo takes his cube out of every world and leaves hers; his redo
    // brings it back everywhere, the next undo takes it again.
    ASSERT_TRUE(road::xdotool("key z"));
    EXPECT_TRUE(until([&] { return everywhere(hers); })) << "undone: " << worlds();
    ASSERT_TRUE(road::xdotool("key y"));
    EXPECT_TRUE(until([&] { return everywhere(both); })) << "redone: " << worlds();
    ASSERT_TRUE(road::xdotool("key z"));
    EXPECT_TRUE(until([&] { return everywhere(hers); })) << "undone again: " << worlds();
    // The undo left the selection on his cell: his copy lands there in
    // every world, and his undo takes it away again.
    ASSERT_TRUE(road::xdotool("key v"));
    EXPECT_TRUE(until([&] { return everywhere(both); })) << "pasted: " << worlds();
    ASSERT_TRUE(road::xdotool("key z"));
    EXPECT_TRUE(until([&] { return everywhere(hers); })) << "paste undone: " << worlds();
    // Her edit is hers to undo, not his.
    ASSERT_TRUE(road::xdotool("key z"));
    EXPECT_TRUE(until([&] { return has(bob->output, "nothing more to undo"); })) << bob->output;
    until([] { return false; }, 1);
    EXPECT_TRUE(everywhere(hers)) << worlds();

    // F5 saves into his home, and says so.
    ASSERT_TRUE(road::xdotool("key F5"));
    std::string folder = home("b") + "/data/base/demo/";
    EXPECT_TRUE(until([&] {
        return has(bob->output, "the map is saved in this client's home only, in " + folder + ";");
    })) << bob->output;
    ASSERT_TRUE(testsupport::fileexists(folder + "map.ogz"));
    until([] { return false; }, 1);

    // Started again on the saved map, his client shows the world they see.
    EXPECT_EQ(bob->stop(SIGTERM), 0) << bob->output;
    bob = client("b", joining("Bob") + SURVEY);
    players[1] = bob.get();
    EXPECT_TRUE(until([&] { return everywhere(hers); }, 120)) << worlds() << bob->output;
    EXPECT_FALSE(has(bob->output, "[[ERROR]]")) << bob->output;
    for(running *p : players) EXPECT_EQ(p->stop(SIGTERM), 0) << p->output;
}
