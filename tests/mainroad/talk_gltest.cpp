// Two players on a server started by hand, each client connecting to it
// from its own display: a chat line typed on one (T, the text, Return)
// reaches the other with the name its player chose, and sounds there; each
// client draws the other player with the players' figure, standing, and
// walking while it moves; when the server is stopped, both hear of it at
// once rather than timing out.
#include "road.h"
#include "serverprocess.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace
{
    using road::has;

    typedef road::handserved Talk;
}

TEST_F(Talk, AChatLineReachesTheOtherPlayerWithTheSendersName)
{
    ASSERT_TRUE(startserver()) << server->output;
    road::xdisplay other;
    ASSERT_FALSE(other.name.empty()) << other.server->output;
    auto alice = client("a", joining("Alice"));
    auto bob = client("b", joining("Bob"), other.name);
    ASSERT_TRUE(alice->waitfor("mainroad: scenario started", 90)) << alice->output;
    ASSERT_TRUE(bob->waitfor("mainroad: scenario started", 90)) << bob->output;
    // Bob's client has heard Alice's name from the server by the time her
    // player's name reaches it as a state change.
    ASSERT_TRUE(bob->waitfor("\"Alice\"", 30)) << bob->output;

    ASSERT_TRUE(road::xdotool("key t"));
    ASSERT_TRUE(road::xdotool("type 'hello there'"));
    ASSERT_TRUE(road::xdotool("key Return"));
    EXPECT_TRUE(bob->waitfor("Alice: hello there", 30)) << bob->output;
    EXPECT_TRUE(alice->waitfor("Alice: hello there", 10)) << alice->output;
    EXPECT_FALSE(has(bob->output, "failed to load sample")) << bob->output;
    EXPECT_FALSE(has(bob->output, "\n: hello there")) << "a line without its sender's name";
    EXPECT_EQ(alice->stop(SIGTERM), 0) << alice->output;
    EXPECT_EQ(bob->stop(SIGTERM), 0) << bob->output;
}

namespace
{
    // The other players as a client's store has them, once a frame: the
    // time, where each stands and the animation its movement gives.
    const char *const OTHERS =
        "\nfunction on_frame()\n"
        "    local me = entity_store.get_player_entity()\n"
        "    for _, e in pairs(entity_store.get_all()) do\n"
        "        if e._class == 'player' and e ~= me and e.position then\n"
        "            local at = e.position\n"
        "            report(string.format('other %d %.2f %.2f %d', CAPI.getmillis(), at[1], at[2], e:movement_animation()))\n"
        "        end\n"
        "    end\n"
        "end\n";

    struct sighting { int millis; double x, y; int anim; };

    std::vector<sighting> othersof(const std::string &output)
    {
        std::vector<sighting> found;
        const std::string tag = "mainroad: other ";
        for(size_t at = output.find(tag); at != std::string::npos; at = output.find(tag, at + 1))
        {
            sighting o;
            if(sscanf(output.c_str() + at + tag.size(), "%d %lf %lf %d", &o.millis, &o.x, &o.y, &o.anim) == 4)
                found.push_back(o);
        }
        return found;
    }

    // The players' figure as a display shows it: how many pixels have the
    // red of its body and the blue of its legs (darker than the skin's in
    // the default light), and where the red ones lie across the screen on
    // average. Nothing else on the demo map has either.
    struct figure { int red = 0, blue = 0; double across = 0; };

    figure lookfor(const std::string &display)
    {
        figure f;
        Display *d = XOpenDisplay(display.c_str());
        if(!d) return f;
        Window root = DefaultRootWindow(d);
        XWindowAttributes wa;
        XGetWindowAttributes(d, root, &wa);
        XImage *image = XGetImage(d, root, 0, 0, wa.width, wa.height, AllPlanes, ZPixmap);
        if(image)
        {
            for(int y = 0; y < wa.height; y++) for(int x = 0; x < wa.width; x++)
            {
                unsigned long p = XGetPixel(image, x, y);
                int r = int((p & image->red_mask) >> 16), g = int((p & image->green_mask) >> 8), b = int(p & image->blue_mask);
                if(r > 40 && 2 * r > 5 * g && 2 * r > 5 * b)
                {
                    f.red++;
                    f.across += x;
                }
                else if(b > 40 && 2 * b > 5 * r && b > 2 * g) f.blue++;
            }
            XDestroyImage(image);
        }
        XCloseDisplay(d);
        if(f.red) f.across /= f.red;
        return f;
    }
}

TEST_F(Talk, EachSeesTheOtherStandAndWalk)
{
    ASSERT_TRUE(startserver()) << server->output;
    road::xdisplay other;
    ASSERT_FALSE(other.name.empty()) << other.server->output;
    // Alice walks from the player start to the far wall of the first room
    // (yaw 0, along y) and stays there.
    auto alice = client("a", joining("Alice"));
    ASSERT_TRUE(alice->waitfor("mainroad: scenario started", 90)) << alice->output;
    alice->waitfor("no such line", 2);
    ASSERT_TRUE(road::xdotool("keydown w"));
    usleep(2500000);
    ASSERT_TRUE(road::xdotool("keyup w"));
    // Bob starts at the player start, looking the same way: Alice stands
    // 132 ahead of him with her back to him.
    auto bob = client("b", joining("Bob") + OTHERS, other.name);
    ASSERT_TRUE(bob->waitfor("mainroad: other ", 90)) << bob->output;
    bob->waitfor("no such line", 2);
    std::vector<sighting> seen = othersof(bob->output);
    ASSERT_FALSE(seen.empty());
    const int LOOP = 128, IDLE = 2, LEFT = 5, RIGHT = 6;
    EXPECT_NEAR(seen.back().x, 400, 0.5);
    EXPECT_NEAR(seen.back().y, 736 - 4.1, 1) << "at the wall";
    EXPECT_EQ(seen.back().anim, IDLE | LOOP);
    figure standing = lookfor(other.name);
    EXPECT_GT(standing.red, 30) << "her body";
    EXPECT_GT(standing.blue, 10) << "her legs";

    // She steps sideways for a while: Bob's client has her walk that way,
    // and draws her elsewhere on his screen.
    size_t before = seen.size();
    ASSERT_TRUE(road::xdotool("keydown d"));
    // Bob's picture once his client has her 15 from where she stood.
    for(int frames = 0; frames < 500 && fabs(seen.back().x - 400) <= 15; frames++)
    {
        bob->waitfor("mainroad: other ", 10, int(seen.size()) + 1);
        seen = othersof(bob->output);
    }
    figure walking = lookfor(other.name);
    usleep(200000);
    ASSERT_TRUE(road::xdotool("keyup d"));
    bob->waitfor("no such line", 2);
    seen = othersof(bob->output);
    bool walked = false;
    for(size_t i = before; i < seen.size(); i++)
        if(seen[i].anim == (RIGHT | LOOP) || seen[i].anim == (LEFT | LOOP)) walked = true;
    EXPECT_TRUE(walked) << "no walking seen";
    EXPECT_GT(fabs(seen.back().x - 400), 20) << "she moved sideways";
    EXPECT_NEAR(seen.back().y, 736 - 4.1, 1);
    EXPECT_EQ(seen.back().anim, IDLE | LOOP) << "and stands again";
    EXPECT_GT(walking.red, 30);
    EXPECT_GT(fabs(walking.across - standing.across), 10) << "drawn where she walked";
    figure stopped = lookfor(other.name);
    EXPECT_GT(fabs(stopped.across - standing.across), fabs(walking.across - standing.across) - 1);

    EXPECT_FALSE(has(bob->output, "could not load")) << bob->output;
    EXPECT_FALSE(has(bob->output, "[[ERROR]]")) << bob->output;
    EXPECT_EQ(alice->stop(SIGTERM), 0) << alice->output;
    EXPECT_EQ(bob->stop(SIGTERM), 0) << bob->output;
}

// The server tells its peers before it exits: both clients say so well
// within the seconds an unanswered peer takes to time out.
TEST_F(Talk, WhenTheServerIsStoppedBothClientsSaySoAtOnce)
{
    ASSERT_TRUE(startserver()) << server->output;
    road::xdisplay other;
    ASSERT_FALSE(other.name.empty()) << other.server->output;
    auto alice = client("a", joining("Alice"));
    auto bob = client("b", joining("Bob"), other.name);
    ASSERT_TRUE(alice->waitfor("mainroad: scenario started", 90)) << alice->output;
    ASSERT_TRUE(bob->waitfor("mainroad: scenario started", 90)) << bob->output;

    auto stopped = std::chrono::steady_clock::now();
    EXPECT_EQ(server->stop(SIGTERM), 0) << server->output;
    server.reset();
    EXPECT_TRUE(alice->waitfor("\ndisconnected", 4)) << alice->output;
    EXPECT_TRUE(bob->waitfor("\ndisconnected", 4)) << bob->output;
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, std::chrono::seconds(5));
    EXPECT_EQ(alice->stop(SIGTERM), 0) << alice->output;
    EXPECT_EQ(bob->stop(SIGTERM), 0) << bob->output;
}
