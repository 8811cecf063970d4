// The player on the demo map as a user drives it, with the shipped script
// library and default keys: W walks at the speed the movement rules give,
// the far wall stops it, Space jumps as high as gravity and friction allow,
// the mouse turns the view, the player rests on the floor, and F5 saves the
// map. Where the player is, the client's own script reads once a frame;
// nothing is set by hand.
#include "road.h"

#include <cmath>
#include <csignal>
#include <cstdio>
#include <sstream>
#include <unistd.h>

namespace
{
    using road::has;

    // Once the own player stands in the world: whether the server gave it
    // edit rights, then each frame the time, where its feet are and which
    // way it faces.
    const char *const WATCHER =
        "local told\n"
        "function on_frame()\n"
        "    local p = entity_store.get_player_entity()\n"
        "    if not p or not p.initialized then return end\n"
        "    if not told then told = true report('rights ' .. tostring(p.can_edit)) end\n"
        "    local at = CAPI.getdynent0(p)\n"
        "    report(string.format('at %d %.3f %.3f %.3f %.3f', CAPI.getmillis(), at[1], at[2], at[3], p.yaw))\n"
        "end\n";

    struct sample { int millis; double x, y, z, yaw; };

    std::vector<sample> samples(const std::string &output)
    {
        std::vector<sample> found;
        const std::string tag = "mainroad: at ";
        for(size_t at = output.find(tag); at != std::string::npos; at = output.find(tag, at + 1))
        {
            sample s;
            if(sscanf(output.c_str() + at + tag.size(), "%d %lf %lf %lf %lf", &s.millis, &s.x, &s.y, &s.z, &s.yaw) == 5)
                found.push_back(s);
        }
        return found;
    }

    // The movement rules' numbers for the player as the library makes it:
    // the body's top speed is the engine's default, 100 units a second;
    // walking forward alone on a floor is 1.3 times as fast; friction 6 on
    // the floor brings the body to that speed within half a second.
    const double MAXSPEED = 100, WALKSPEED = MAXSPEED * 1.3;
    // The demo map's script sets gravity 200; the floor of the first room
    // is at 512 and its far wall begins at y 736; a body's radius is 4.1.
    const double GRAVITY = 200, FLOOR = 512, WALL = 736 - 4.1;

    // The height a standing body's jump reaches, stepped as the movement
    // rules step it (5 ms): the jump speed (maxspeed + 100) * 1.25 * 0.5
    // in the step that leaves the floor (still with the floor's friction
    // 6), then gravity and the air's friction 30 on the upward speed.
    double jumpheight()
    {
        const double step = 5;
        double up = 0, falling = 0, z = 0, top = 0;
        bool onfloor = true;
        for(int i = 0; i < 1000 && (onfloor || z > 0); i++)
        {
            if(!onfloor) falling -= GRAVITY * step / 1000;
            if(onfloor) up = std::max(up, (MAXSPEED + 100) * 1.25 * 0.5);
            up *= std::pow(1 - 1 / (onfloor ? 6.0 : 30.0), step / 20);
            z += (up + falling) * step / 1000;
            onfloor = false;
            top = std::max(top, z);
        }
        return top;
    }

    struct Player : road::roadtest
    {
        std::unique_ptr<testsupport::running> only;

        // Everything the client reported until now.
        std::vector<sample> sofar()
        {
            only->waitfor("no such line", 0);
            return samples(only->output);
        }

        // Waits a while and gives the last sample.
        sample after(double seconds)
        {
            usleep(useconds_t(seconds * 1e6));
            std::vector<sample> all = sofar();
            return all.empty() ? sample { 0, 0, 0, 0, 0 } : all.back();
        }
    };
}

TEST_F(Player, WalksJumpsAndLooksRoundWithTheShippedKeys)
{
    only = client("a", std::string(WATCHER) + "CAPI.map('demo')");
    ASSERT_TRUE(only->waitfor("mainroad: at ", 90)) << only->output;
    // Put at the player start, 16 above the floor, it falls and rests.
    sample rest = after(2);
    // The local server gives a player on its own machine edit rights.
    EXPECT_TRUE(has(only->output, "mainroad: rights true")) << only->output;
    EXPECT_NEAR(rest.x, 400, 0.01);
    EXPECT_NEAR(rest.y, 600, 0.01);
    EXPECT_NEAR(rest.z, FLOOR, 0.15) << "resting on the floor";

    // W held: the player walks the way it faces (yaw 0 is +y) until the
    // far wall stops it.
    ASSERT_TRUE(road::xdotool("keydown w"));
    sample stopped = after(2.5);
    ASSERT_TRUE(road::xdotool("keyup w"));
    std::vector<sample> walk = sofar();
    size_t moving = 0;
    while(moving < walk.size() && walk[moving].y < rest.y + 0.01) moving++;
    ASSERT_LT(moving, walk.size()) << "W did not move the player\n" << only->output;
    // The speed half a second after the start, over 0.4 s of the walk.
    int from = walk[moving].millis + 500, to = from + 400;
    const sample *a = nullptr, *b = nullptr;
    for(const sample &s : walk)
    {
        if(!a && s.millis >= from) a = &s;
        if(!b && s.millis >= to) b = &s;
    }
    ASSERT_TRUE(a && b);
    double speed = (b->y - a->y) * 1000 / (b->millis - a->millis);
    EXPECT_NEAR(speed, WALKSPEED, WALKSPEED * 0.03);
    EXPECT_NEAR(stopped.y, WALL, 0.2) << "the wall stops the player";
    EXPECT_NEAR(stopped.x, 400, 0.01);
    EXPECT_NEAR(stopped.z, FLOOR, 0.15);
    EXPECT_NEAR(after(0.5).y, stopped.y, 0.01) << "it stays at the wall";

    // Space: up as high as the rules let a body jump, and down again.
    size_t before = sofar().size();
    ASSERT_TRUE(road::xdotool("key space"));
    sample landed = after(1.5);
    std::vector<sample> jump = sofar();
    double top = FLOOR;
    for(size_t i = before; i < jump.size(); i++) top = std::max(top, jump[i].z);
    double height = jumpheight();
    EXPECT_NEAR(top - landed.z, height, height * 0.05);
    EXPECT_NEAR(landed.z, FLOOR, 0.15) << "back on the floor";

    // The mouse: the engine passes over its first few motions after the
    // start, so a few small ones go first; then 110 pixels to the right
    // turn the view by 110 * sensitivity 3 / 33 degrees.
    for(int i = 0; i < 8; i++)
    {
        ASSERT_TRUE(road::xdotool("mousemove_relative -- 0 1"));
        ASSERT_TRUE(road::xdotool("mousemove_relative -- 0 -1"));
    }
    double yaw = after(0.5).yaw;
    ASSERT_TRUE(road::xdotool("mousemove_relative -- 110 0"));
    EXPECT_NEAR(after(0.5).yaw - yaw, 110 * 3.0 / 33, 0.2);

    // F5 saves the map and its entities into the home directory; nobody
    // changed them, so the entities are the map's own, places and all.
    ASSERT_TRUE(road::xdotool("key F5"));
    std::string saved = home("a") + "/data/base/demo/";
    for(int i = 0; i < 100 && !testsupport::fileexists(saved + "entities.json"); i++) usleep(100000);
    EXPECT_EQ(testsupport::readfile(saved + "entities.json"),
              testsupport::readfile(std::string(KORVEX_SOURCE_DIR) + "/data/base/demo/entities.json"));
    EXPECT_EQ(testsupport::shell("gzip -t '" + saved + "map.ogz'").status, 0);

    EXPECT_FALSE(has(only->output, "unregistered sound")) << only->output;
    EXPECT_FALSE(has(only->output, "failed to load sample")) << only->output;
    EXPECT_FALSE(has(only->output, "[[ERROR]]")) << only->output;
    EXPECT_EQ(only->stop(SIGTERM), 0) << only->output;
}
