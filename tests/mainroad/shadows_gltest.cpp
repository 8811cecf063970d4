// The shadow map in the real client on the demo map, on both render paths:
// the player's figure, drawn by the script library as the game draws its
// characters, is counted as the map's caster once the view is third-person,
// and not in the first-person view, which leaves the own figure undrawn.
// Its debug view leaves the console's lines readable.
#include "road.h"
#include "shotimage.h"
#include "xwindow.h"

#include <algorithm>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
    using road::has;

    // Once the own player stands in the world: 20 frames in the first
    // person, then 20 in the third, each time saying what the map had.
    const char *const WATCHER =
        "local frames = 0\n"
        "local function told(view)\n"
        "    report(view .. ' ' .. CAPI.getvar('shadowmap') .. ' ' .. CAPI.getvar('shadowmapcasters'))\n"
        "end\n"
        "function on_frame()\n"
        "    local p = entity_store.get_player_entity()\n"
        "    if not p or not p.initialized then return end\n"
        "    frames = frames + 1\n"
        "    if frames == 20 then told('first') CAPI.setvar('thirdperson', 1) end\n"
        "    if frames == 40 then told('third') CAPI.quit() end\n"
        "end\n"
        "CAPI.map('demo')\n";

    struct Shadows : road::roadtest {};
}

TEST_F(Shadows, ThePlayersFigureCastsIntoTheShadowMapInTheThirdPerson)
{
    struct { const char *home, *path; std::vector<std::string> options; } paths[] = {
        { "a", "fixed-function", {} }, { "b", "GLSL shader", { "-f4" } },
    };
    for(const auto &p : paths)
    {
        SCOPED_TRACE(p.path);
        auto only = client(p.home, WATCHER, "", p.options);
        ASSERT_TRUE(only->waitfor("mainroad: third ", 90)) << only->output;
        EXPECT_EQ(only->wait(60), 0) << only->output;
        EXPECT_TRUE(has(only->output, std::string("Rendering using the OpenGL ") + p.path + " path.")) << only->output;
        EXPECT_TRUE(has(only->output, "mainroad: first 1 0")) << only->output;
        EXPECT_TRUE(has(only->output, "mainroad: third 1 1")) << only->output;
    }
}

namespace
{
    // F9 takes a screenshot "shotN.png" into the home and reports it.
    const char *const SHOOTER =
        "shots = 0\n"
        "function shot() shots = shots + 1 CAPI.screenshot('shot' .. shots .. '.png') report('shot ' .. shots) end\n"
        "CAPI.bind('F9', 0, 'shot()')\n"
        "CAPI.map('demo')\n";

    bool white(const unsigned char *p) { return p[0] >= 245 && p[1] >= 245 && p[2] >= 245; }

    // The rows and columns of a shot that hold a long unbroken white run: a
    // white square the HUD draws, not text.
    struct area { int x0 = 0, y0 = 0, x1 = -1, y1 = -1; };

    area whitesquare(const shotimage &s)
    {
        area a;
        std::vector<int> row(s.w), rows(s.h), cols(s.w);
        for(int y = 0; y < s.h; y++) for(int x = 0; x < s.w; x++)
        {
            int across = white(s.at(x, y)) ? (x ? row[x - 1] : 0) + 1 : 0;
            rows[y] = std::max(rows[y], across);
            row[x] = across;
        }
        std::vector<int> down(s.w);
        for(int y = 0; y < s.h; y++) for(int x = 0; x < s.w; x++)
        {
            down[x] = white(s.at(x, y)) ? down[x] + 1 : 0;
            cols[x] = std::max(cols[x], down[x]);
        }
        for(int y = 0; y < s.h; y++) if(rows[y] >= 100) { if(a.y1 < a.y0) a.y0 = y; a.y1 = y; }
        for(int x = 0; x < s.w; x++) if(cols[x] >= 100) { if(a.x1 < a.x0) a.x0 = x; a.x1 = x; }
        return a;
    }

    // The console's lines as a reader sees them: white pixels beside dark
    // ones, outside the square (whose edges would count too), in the upper
    // two thirds of the window (the HUD's own lines are at its bottom).
    int readabletext(const shotimage &s, const area &square)
    {
        int n = 0;
        for(int y = 2; y < s.h * 2 / 3; y++) for(int x = 2; x < s.w - 2; x++)
        {
            if(x >= square.x0 - 3 && x <= square.x1 + 3 && y >= square.y0 - 3 && y <= square.y1 + 3) continue;
            if(!white(s.at(x, y))) continue;
            bool dark = false;
            for(int d = -2; d <= 2 && !dark; d++)
                dark = std::max({ s.at(x + d, y)[0], s.at(x + d, y)[1], s.at(x + d, y)[2] }) < 120 ||
                       std::max({ s.at(x, y + d)[0], s.at(x, y + d)[1], s.at(x, y + d)[2] }) < 120;
            n += dark;
        }
        return n;
    }
}

// "debugsm = 1" on the command line shows the shadow map at the top left, on
// the fixed-function path a white square where no caster stands (the
// first-person view): the console's lines, white, then start below it, as
// readable as they were without it.
TEST_F(Shadows, TheDebugViewLeavesTheConsoleReadable)
{
    auto only = client("a", SHOOTER);
    ASSERT_TRUE(only->waitfor("mainroad: scenario started", 90)) << only->output;
    only->waitfor("no such line", 2);
    shotimage plain, shown;
    auto shoot = [&](int n, shotimage &s) {
        std::string file = home("a") + "/shot" + std::to_string(n) + ".png";
        ASSERT_TRUE(road::xdotool("key F9"));
        ASSERT_TRUE(only->waitfor("mainroad: shot " + std::to_string(n), 30)) << only->output;
        for(int i = 0; i < 50 && !testsupport::fileexists(file); i++) usleep(100000);
        ASSERT_TRUE(s.load(file)) << file;
    };
    shoot(1, plain);
    ASSERT_TRUE(road::xdotool("key slash"));
    usleep(300000);
    ASSERT_TRUE(road::xdotool("type 'debugsm = 1'"));
    ASSERT_TRUE(road::xdotool("key Return"));
    only->waitfor("no such line", 1);
    shoot(2, shown);

    area none = whitesquare(plain), square = whitesquare(shown);
    EXPECT_LT(none.x1, none.x0) << "no white square without the debug view";
    ASSERT_GE(square.x1, square.x0) << "the debug view shows";
    // Half the window's smaller side across, the window's shape.
    EXPECT_NEAR(square.x1 - square.x0 + 1, std::min(shown.w, shown.h) / 2, 3);
    EXPECT_NEAR(square.y1 - square.y0 + 1, std::min(shown.w, shown.h) / 2 * shown.h / shown.w, 3);
    int before = readabletext(plain, none), after = readabletext(shown, square);
    ASSERT_GT(before, 200) << "the console's lines of the connection";
    EXPECT_GT(after, before * 8 / 10) << "the console's lines under the debug view";
    ASSERT_TRUE(xwindow::close("Korvex"));
    EXPECT_EQ(only->wait(30), 0) << only->output;
}
