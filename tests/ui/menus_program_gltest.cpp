// The shipped menus in the real client under the test's X server, played
// with real mouse motion, clicks and keys (xdotool): a client started
// without a map shows the main menu where the layout rules put it; its
// sound window's slider sets soundvol; "start" plays the demo map on the
// client's own server; Escape opens and closes the main menu in the game;
// quitting with unsaved edits asks, and the dialog's "quit" ends the
// program, its server with it; switching vertical sync in the video window
// brings up the pending-changes dialog.
//
// The places are worked out from the menus' sizes (data/cfg/menus.lua) and
// the default font (29 pixels a line, 15 a glyph): at 40 lines a screen, a
// text line is 0.025 of the height, and on the 1024 x 768 window one unit
// is 768 pixels, x measured from the centred square's left edge at 128. In
// a game the windows are centred on the screen; on the main-menu screen in
// the room below the logo.
#include "road.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
    using road::has;
    using testsupport::readfile;

    // The test's script, after the main road's hooks (which report the
    // scenario's start): a key for each report and for quitting, and the
    // windows opened and hidden through the ui functions, which the menus
    // call.
    const char *const MENUHOOKS =
        "open = {}\n"
        "local show, hide = CAPI.showui, CAPI.hideui\n"
        "CAPI.showui = function(name, ...) local r = show(name, ...) if r then open[name] = true end return r end\n"
        "CAPI.hideui = function(name) local r = hide(name) if r then open[name] = nil end return r end\n"
        "function state()\n"
        "    local names = {}\n"
        "    for name in pairs(open) do names[#names + 1] = name end\n"
        "    table.sort(names)\n"
        "    report('windows [' .. table.concat(names, ' ') .. '] mainmenu ' .. CAPI.getvar('mainmenu') ..\n"
        "           ' soundvol ' .. CAPI.getvar('soundvol'))\n"
        "end\n"
        "CAPI.bind('F9', 0, 'state()')\n"
        "CAPI.bind('F12', 0, \"CAPI.screenshot('menu.png') report('shot')\")\n"
        "CAPI.bind('F10', 0, 'CAPI.quit()')\n"
        "CAPI.bind('F8', 0, \"CAPI.editing_deletecube(0, 0, 448, 64) report('edited')\")\n";

    // Screen pixels of interface units (4:3: the root starts 1/6 left of
    // the centred square).
    int px(float x) { return int(std::lround((x + 1 / 6.0f) * 768)); }
    int py(float y) { return int(std::lround(y * 768)); }

    // The room on the main-menu screen: the console's five lines reach
    // 16 + 5 x 29 = 161 pixels down, the logo stands 0.02 below them, 0.15
    // high, and the room begins 0.02 below it; a window's middle is the
    // room's.
    const float MENUMIDDLE = (161 / 768.0f + 0.02f + 0.15f + 0.02f + 1) / 2;
    // The main menu's panel (0.35 high) there, and the column 0.02 inside.
    const float MAINTOP = MENUMIDDLE - 0.175f, COLUMN = MAINTOP + 0.02f;
    // The middle of the main menu's button n (0 start, 1 video, 2 sound):
    // each below the title in a span of its height and a gap, 0.065 apart,
    // 0.0075 down its span.
    float mainbutton(int n) { return COLUMN + 0.065f * (n + 1) + 0.0075f + 0.025f; }

    struct Menus : road::roadtest
    {
        std::unique_ptr<testsupport::running> client;
        int states = 0;
        // Where the interface's cursor is: it starts in the middle.
        float cursorx = 0.5f, cursory = 0.5f;

        void start()
        {
            // The pointer goes where the window's middle will be, whatever a
            // test before left: a motion that runs into the screen's edge
            // would reach the client shortened.
            ASSERT_EQ(testsupport::shell("xdotool mousemove 512 384").status, 0);
            client = roadtest::client("a", MENUHOOKS);
            // The first few motion events of a run are dropped: moves that
            // cancel out spend them.
            for(int i = 0; i < 8; i++) xdotool("mousemove_relative -- 1 0 mousemove_relative -- -1 0");
            waitstate("mainmenu");
        }

        void xdotool(const std::string &args) { ASSERT_TRUE(road::xdotool(args)); }

        // A line on the command line (key "slash") or the chat line (key
        // "t"): the key opens it and turns on the typed characters, which
        // only keys that come after it carry.
        void typeline(const char *key, const std::string &text)
        {
            xdotool(std::string("key ") + key);
            usleep(300000);
            xdotool("type '" + text + "'");
            xdotool("key Return");
        }

        void startgame()
        {
            ASSERT_TRUE(client->waitfor("mainroad: scenario started", 90)) << client->output;
            waitstate("mainmenu 0");
        }

        // The latest state line, asked for with F9.
        std::string state()
        {
            xdotool("key F9");
            states++;
            if(!client->waitfor("mainroad: windows ", 30, states)) return "";
            size_t at = client->output.rfind("mainroad: windows ");
            return client->output.substr(at, client->output.find('\n', at) - at);
        }

        // Asks until the state is as wanted (frames pass in between).
        std::string waitstate(const std::function<bool(const std::string &)> &wanted, const std::string &what)
        {
            std::string s;
            for(int i = 0; i < 100; i++)
            {
                s = state();
                if(wanted(s)) return s;
                usleep(100000);
            }
            ADD_FAILURE() << "never: " << what << "\nlast: " << s << "\n" << client->output;
            return s;
        }

        std::string waitstate(const std::string &text)
        {
            return waitstate([&](const std::string &s) { return has(s, text); }, text);
        }

        // Moves the interface's cursor to (x, y) in interface units: at the
        // default sensitivity 500 pixels of motion cross the height, and the
        // same distance across.
        void pointat(float x, float y)
        {
            int dx = int(std::lround((x - cursorx) * 500)), dy = int(std::lround((y - cursory) * 500));
            xdotool("mousemove_relative -- " + std::to_string(dx) + " " + std::to_string(dy));
            cursorx += dx / 500.0f;
            cursory += dy / 500.0f;
            usleep(200000);
        }

        void clickat(float x, float y)
        {
            pointat(x, y);
            xdotool("click 1");
            usleep(200000);
        }

        // A screenshot of the window as RGB bytes, top row first.
        std::string screenshot()
        {
            int shots = 0;
            for(size_t at = client->output.find("mainroad: shot"); at != std::string::npos;
                at = client->output.find("mainroad: shot", at + 1))
                shots++;
            xdotool("key F12");
            EXPECT_TRUE(client->waitfor("mainroad: shot", 30, shots + 1)) << client->output;
            std::string raw = dir.file("menu.rgb");
            EXPECT_EQ(testsupport::shell("convert '" + home("a") + "/menu.png' -depth 8 rgb:'" + raw + "'").status, 0);
            return readfile(raw);
        }

        void TearDown() override
        {
            if(client && client->pid > 0) client->stop(SIGKILL, 10);
            roadtest::TearDown();
        }
    };

    // A pixel's kind: the menus' dark panel, a button's blue-grey, or
    // something else (the background).
    enum kind { OTHER, PANEL, BUTTON };

    kind kindof(const std::string &rgb, int x, int y)
    {
        const unsigned char *p = (const unsigned char *)rgb.data() + (y * 1024 + x) * 3;
        if(std::max({ p[0], p[1], p[2] }) < 20) return PANEL;
        if(p[2] >= p[0] + 8 && p[0] >= 40) return BUTTON;
        return OTHER;
    }

    // The runs of kinds along a line of pixels: where each starts.
    std::vector<std::pair<int, kind>> runs(const std::string &rgb, bool across, int at, int from, int to)
    {
        std::vector<std::pair<int, kind>> out;
        for(int i = from; i < to; i++)
        {
            kind k = across ? kindof(rgb, i, at) : kindof(rgb, at, i);
            if(out.empty() || out.back().second != k) out.push_back({ i, k });
        }
        return out;
    }

    // The middles of the buttons down a column of pixels, top first.
    std::vector<int> buttonsdown(const std::string &rgb, int column)
    {
        std::vector<std::pair<int, kind>> down = runs(rgb, false, column, 0, 768);
        std::vector<int> middles;
        for(size_t i = 0; i + 1 < down.size(); i++)
            if(down[i].second == BUTTON) middles.push_back((down[i].first + down[i + 1].first) / 2);
        return middles;
    }

    // How two shots differ over the pixels x0..x1-1, y0..y1-1: the sum of
    // each pixel's largest channel difference, and the largest of them.
    struct change
    {
        long sum = 0;
        int most = 0;
    };

    change between(const std::string &a, const std::string &b, int x0, int y0, int x1, int y1)
    {
        change c;
        for(int y = y0; y < y1; y++) for(int x = x0; x < x1; x++)
        {
            int d = 0;
            for(int k = 0; k < 3; k++) d = std::max(d, std::abs(int((unsigned char)a[(y * 1024 + x) * 3 + k]) -
                                                               int((unsigned char)b[(y * 1024 + x) * 3 + k])));
            c.sum += d;
            c.most = std::max(c.most, d);
        }
        return c;
    }

    void expectruns(const std::vector<std::pair<int, kind>> &got, const std::vector<std::pair<int, kind>> &want,
                    const char *what)
    {
        ASSERT_EQ(got.size(), want.size()) << what;
        for(size_t i = 0; i < got.size(); i++)
        {
            EXPECT_EQ(got[i].second, want[i].second) << what << " run " << i;
            EXPECT_NEAR(got[i].first, want[i].first, 2) << what << " run " << i;
        }
    }
}

// The main menu: a panel (0.75 black) of 0.34 x 0.35 around a column with
// gaps of 0.015: the title at scale 2 (0.05 high) and the buttons start,
// video, sound and quit (0.3 x 0.05 each), each in a span of its height
// and a gap, so 0.065 apart; centred in the room below the logo, its top
// at MAINTOP.
TEST_F(Menus, WithoutAMapTheMainMenuShowsAndItsSoundSliderSetsSoundvol)
{
    start();
    std::string s = waitstate("[main]");
    EXPECT_TRUE(has(s, "mainmenu 1")) << s;
    EXPECT_TRUE(has(s, "soundvol 255")) << s;
    xdotool("key F12");
    ASSERT_TRUE(client->waitfor("mainroad: shot", 30)) << client->output;
    std::string raw = dir.file("menu.rgb");
    ASSERT_EQ(testsupport::shell("convert '" + home("a") + "/menu.png' -depth 8 rgb:'" + raw + "'").status, 0);
    std::string rgb = readfile(raw);
    ASSERT_EQ(rgb.size(), size_t(1024 * 768 * 3));

    // Down a column left of the buttons' labels: the panel, then four
    // buttons (the cursor hovers "video", which only changes its shade).
    float buttons[4];
    for(int i = 0; i < 4; i++) buttons[i] = mainbutton(i) - 0.025f;
    std::vector<std::pair<int, kind>> down = { { 300, OTHER }, { py(MAINTOP), PANEL } };
    for(float top : buttons)
    {
        down.push_back({ py(top), BUTTON });
        down.push_back({ py(top + 0.05f), PANEL });
    }
    down.push_back({ py(MAINTOP + 0.35f), OTHER });
    expectruns(runs(rgb, false, px(0.37f), 300, 750), down, "down the menu");
    // Across the sound button, left of its label: panel, button, and past
    // the label the button again and the panel.
    expectruns(runs(rgb, true, py(buttons[2] + 0.025f), 300, 450),
               { { 300, OTHER }, { px(0.33f), PANEL }, { px(0.35f), BUTTON } }, "across the left edge");
    expectruns(runs(rgb, true, py(buttons[2] + 0.025f), 600, 750),
               { { 600, BUTTON }, { px(0.65f), PANEL }, { px(0.67f), OTHER } }, "across the right edge");

    // "sound" opens its window; the cursor stays where it is (the closing
    // menu still counts as open when it puts the cursor back).
    clickat(0.5f, buttons[2] + 0.025f);
    waitstate("[sound]");
    // The sound window: a panel of 0.73 x 0.2525 around its title (scale
    // 1.5), two rows of a 0.15 name, a 0.4 slider and a 0.1 value, 0.04
    // high with gaps of 0.02, and "back"; the volume slider starts 0.18
    // into its row at 0.335 and lies 0.08 below the panel's top. 0.1 into
    // the slider is step 0.1 / (0.4 / 256) = 64.
    clickat(0.335f + 0.1f, MENUMIDDLE - 0.2525f / 2 + 0.08f + 0.02f);
    s = waitstate([](const std::string &s) { return !has(s, "soundvol 255"); }, "soundvol changed");
    size_t at = s.find("soundvol ");
    int vol = atoi(s.c_str() + at + 9);
    EXPECT_NEAR(vol, 64, 3) << s;
    xdotool("key F10");
    EXPECT_EQ(client->wait(30), 0) << client->output;
}

// "start" plays the demo map; in the game Escape opens and closes the main
// menu, Tab holds the scoreboard, E shows the edit panel while it edits; a
// quit with unsaved edits shows "can_quit", whose "quit" ends the program
// (the panel of 0.46 x 0.175: "quit" is centred at 0.4, 0.55).
TEST_F(Menus, StartPlaysTheDemoAndQuittingWithEditsAsksFirst)
{
    start();
    clickat(0.5f, mainbutton(0));
    ASSERT_TRUE(client->waitfor("mainroad: scenario started", 90)) << client->output;
    EXPECT_TRUE(has(client->output, "[[MAP LOADING]] - Success.")) << client->output;
    std::string s = waitstate("mainmenu 0");
    EXPECT_TRUE(has(s, "[]")) << s;

    xdotool("key Escape");
    waitstate("[main]");
    xdotool("key Escape");
    waitstate("[]");
    // Tab holds the scoreboard.
    xdotool("keydown Tab");
    waitstate("[scoreboard]");
    xdotool("keyup Tab");
    waitstate("[]");
    // E enters edit mode, which shows the edit panel, and leaves it.
    xdotool("key e");
    waitstate("[space]");
    xdotool("key e");
    waitstate("[]");
    // The cursor goes back to the middle whenever the edit panel comes or goes.
    cursorx = cursory = 0.5f;

    xdotool("key F8");
    ASSERT_TRUE(client->waitfor("mainroad: edited", 30)) << client->output;
    xdotool("key F10");
    waitstate("[can_quit]");
    clickat(0.4f, 0.55f);
    EXPECT_EQ(client->wait(60), 0) << client->output;
    std::string log = readfile(home("a") + "/out_server.log");
    EXPECT_TRUE(has(log, "Stopping main server.")) << log;
}

// The video window's switches are the first buttons of its column: found
// down a column left of their labels in a screenshot, the second (vertical
// sync) is clicked. The setting waits for a graphics reset, so the
// pending-changes dialog comes up over the menu, and "later" closes it.
TEST_F(Menus, SwitchingVerticalSyncShowsThePendingChanges)
{
    start();
    waitstate("[main]");
    clickat(0.5f, mainbutton(1));
    waitstate("[video]");
    std::string rgb = screenshot();
    ASSERT_EQ(rgb.size(), size_t(1024 * 768 * 3));
    std::vector<int> buttons = buttonsdown(rgb, px(0.37f));
    ASSERT_GE(buttons.size(), 2u) << "no switches down the video window";
    EXPECT_FALSE(has(client->output, "pending change: vertical sync"));
    clickat(0.5f, buttons[1] / 768.0f);
    std::string s = waitstate("changes");
    EXPECT_TRUE(has(s, "video")) << "the dialog comes over the video window: " << s;
    EXPECT_TRUE(has(client->output, "pending change: vertical sync")) << client->output;
    // The dialog's two buttons of 0.3 lie side by side 0.02 apart in its
    // middle: "later" reaches 0.81, beyond everything of the video window
    // but its panel, so the lowest button down a column at 0.79 is it.
    buttons = buttonsdown(screenshot(), px(0.79f));
    ASSERT_FALSE(buttons.empty()) << "no buttons in the dialog";
    clickat(0.79f, buttons.back() / 768.0f);
    waitstate([](const std::string &s) { return !has(s, "changes"); }, "the dialog closed");
    xdotool("key F10");
    EXPECT_EQ(client->wait(30), 0) << client->output;
}

// Escape closes the window on top, then the next: "video", opened from the
// main menu, goes back to it; the main menu stays while no game runs
// behind it. A menu left open when a map loads closes ("sound" here, while
// the map is started from the command line). In the game the main menu's
// video window goes back to the menu and the menu to the game.
TEST_F(Menus, EscapeClosesTheWindowOnTopThenTheNext)
{
    start();
    waitstate("[main]");
    const float video = mainbutton(1), sound = mainbutton(2);
    clickat(0.5f, video);
    waitstate("[video]");
    xdotool("key Escape");
    waitstate("[main]");
    xdotool("key Escape");
    // Frames pass: the menu is still the only window.
    usleep(500000);
    std::string s = waitstate("mainmenu 1");
    EXPECT_TRUE(has(s, "[main]")) << s;

    clickat(0.5f, sound);
    waitstate("[sound]");
    typeline("slash", "CAPI.map(\"demo\")");
    startgame();
    s = waitstate("mainmenu 0");
    EXPECT_TRUE(has(s, "windows []")) << s;

    xdotool("key Escape");
    waitstate("[main]");
    std::vector<int> buttons = buttonsdown(screenshot(), px(0.37f));
    ASSERT_EQ(buttons.size(), 5u) << "start, video, sound, back to the game, quit";
    clickat(0.5f, buttons[1] / 768.0f);
    waitstate("[video]");
    xdotool("key Escape");
    waitstate("[main]");
    xdotool("key Escape");
    waitstate("windows []");
    xdotool("key F10");
    EXPECT_EQ(client->wait(30), 0) << client->output;
}

// In edit mode the interface's windows stay over the world and its lines:
// the mouse wheel, which pulls the face at the cursor, leaves the world
// alone while the main menu is open; the console's lines start below the
// edit panel at the top (0.09 high: 0.02 round a 0.05 button), so a line
// that scrolls them changes nothing there; and the selection lies under
// the unsaved-edits dialog (a panel 0.46 x 0.175 at the middle, 0.75
// black), which shows a quarter of what is behind it.
TEST_F(Menus, InEditModeTheWindowsStayOverTheWorldAndTheConsole)
{
    start();
    clickat(0.5f, mainbutton(0));
    startgame();
    xdotool("key e");
    waitstate("[space]");
    // The player comes to rest.
    usleep(1000000);
    const int mx0 = 312, my0 = 284, mx1 = 712, my1 = 484;
    std::string before = screenshot();
    xdotool("key Escape");
    waitstate("[main space]");
    for(int i = 0; i < 3; i++) xdotool("click 4");
    xdotool("key Escape");
    waitstate("[space]");
    change wheel = between(before, screenshot(), mx0, my0, mx1, my1);
    EXPECT_LT(wheel.most, 24) << "the wheel edited the world behind the menu";

    // Chat lines until the console's five are full; the next scrolls them.
    for(int i = 1; i <= 5; i++) typeline("t", "line " + std::to_string(i));
    ASSERT_TRUE(client->waitfor("line 5", 30)) << client->output;
    usleep(300000);
    std::string lines = screenshot();
    typeline("t", "line 6");
    ASSERT_TRUE(client->waitfor("line 6", 30)) << client->output;
    usleep(300000);
    std::string scrolled = screenshot();
    const int panelbottom = py(0.09f);
    EXPECT_LT(between(lines, scrolled, 0, 0, 1024, panelbottom).most, 24) << "a console line over the edit panel";
    EXPECT_GT(between(lines, scrolled, 0, panelbottom, 1024, panelbottom + 6 * 29).most, 100) << "the lines scrolled";

    // Select the cube at the middle (the button held for a few frames) and
    // pull it out: the map has unsaved edits.
    xdotool("mousedown 1");
    usleep(300000);
    xdotool("mouseup 1");
    xdotool("key Prior");
    usleep(300000);
    std::string selected = screenshot();
    xdotool("key F10");
    waitstate("[can_quit space]");
    std::string asked = screenshot();
    xdotool("key space");
    usleep(300000);
    std::string askedbare = screenshot();
    xdotool("key Escape");
    waitstate("[space]");
    std::string bare = screenshot();
    const int dx0 = px(0.5f - 0.23f), dx1 = px(0.5f + 0.23f), dy0 = py(0.5f - 0.0875f), dy1 = py(0.5f + 0.0875f);
    change open = between(selected, bare, dx0, dy0, dx1, dy1), under = between(asked, askedbare, dx0, dy0, dx1, dy1);
    EXPECT_GT(open.most, 40) << "the selection shows where the dialog comes";
    EXPECT_LT(under.sum, open.sum / 2) << "the selection drawn over the dialog";
    xdotool("key F10");
    waitstate("[can_quit space]");
    xdotool("key F10");
    EXPECT_EQ(client->wait(30), 0) << client->output;
}

namespace
{
    struct box
    {
        int x0 = 1024, y0 = 768, x1 = -1, y1 = -1;  // inclusive
        void add(int x, int y)
        {
            x0 = std::min(x0, x);
            y0 = std::min(y0, y);
            x1 = std::max(x1, x);
            y1 = std::max(y1, y);
        }
        bool holds(int x, int y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
        bool empty() const { return x1 < x0; }
        int w() const { return x1 - x0 + 1; }
        int h() const { return y1 - y0 + 1; }
    };

    const unsigned char *pixel(const std::string &rgb, int x, int y) { return (const unsigned char *)rgb.data() + (y * 1024 + x) * 3; }

    bool near(const unsigned char *p, const unsigned char *c, int by)
    {
        for(int k = 0; k < 3; k++) if(std::abs(int(p[k]) - int(c[k])) > by) return false;
        return true;
    }

    // The logo as its picture holds it: the colour of its letters (the most
    // frequent colour of its opaque texels), and the box and count of the
    // texels of that colour.
    struct logoshape
    {
        unsigned char colour[3] = { 0, 0, 0 };
        box letters;
        int count = 0;

        explicit logoshape(const std::string &rgba, int w, int h)
        {
            std::map<int, int> seen;
            for(int i = 0; i < w * h; i++)
            {
                const unsigned char *p = (const unsigned char *)rgba.data() + 4 * i;
                if(p[3] == 255) seen[p[0] << 16 | p[1] << 8 | p[2]]++;
            }
            int best = 0;
            for(auto &s : seen) if(s.second > seen[best]) best = s.first;
            colour[0] = best >> 16;
            colour[1] = (best >> 8) & 0xFF;
            colour[2] = best & 0xFF;
            for(int y = 0; y < h; y++) for(int x = 0; x < w; x++)
            {
                const unsigned char *p = (const unsigned char *)rgba.data() + 4 * (y * w + x);
                if(p[3] == 255 && near(p, colour, 0)) letters.add(x, y), count++;
            }
        }
    };

    // The box of the pixels of a shot that satisfy a test.
    template<class F> box boxof(const std::string &rgb, F test)
    {
        box b;
        for(int y = 0; y < 768; y++) for(int x = 0; x < 1024; x++) if(test(pixel(rgb, x, y))) b.add(x, y);
        return b;
    }

    // The box of a dialog's dark panel below row top: the rows and columns
    // that are mostly panel, so that a stray dark pixel of the background
    // counts for nothing.
    box panelbox(const std::string &rgb, int top)
    {
        box b;
        for(int y = top; y < 768; y++)
        {
            int n = 0;
            for(int x = 0; x < 1024; x++) n += kindof(rgb, x, y) == PANEL;
            if(n >= 100) b.y0 = std::min(b.y0, y), b.y1 = std::max(b.y1, y);
        }
        for(int x = 0; x < 1024 && b.y1 >= b.y0; x++)
        {
            int n = 0;
            for(int y = b.y0; y <= b.y1; y++) n += kindof(rgb, x, y) == PANEL;
            if(2 * n >= b.h()) b.x0 = std::min(b.x0, x), b.x1 = std::max(b.x1, x);
        }
        return b;
    }

    // The logo's letters on a screen: the longest run of rows that hold
    // many pixels of their colour, and the columns those pixels span.
    box logobox(const std::string &rgb, const unsigned char *colour)
    {
        box best;
        int start = -1;
        for(int y = 0; y <= 768; y++)
        {
            int n = 0;
            for(int x = 0; y < 768 && x < 1024; x++) n += near(pixel(rgb, x, y), colour, 8);
            if(n >= 30 && start < 0) start = y;
            if(n >= 30 || start < 0) continue;
            if(y - start > best.h())
            {
                best = box();
                for(int r = start; r < y; r++) for(int x = 0; x < 1024; x++)
                    if(near(pixel(rgb, x, r), colour, 8)) best.add(x, r);
            }
            start = -1;
        }
        return best;
    }

    // The console's echoed lines are blue.
    bool echoed(const unsigned char *p) { return p[2] >= 200 && p[2] >= p[0] + 60; }
}

// On the main-menu screen nothing covers the logo: the console's lines stay
// above it and the tallest window (video) below it; the logo shows whole, as
// its picture holds it. A dialog shows only itself where it lies: the
// pending-changes dialog over the video window, and the failed upload's
// message (F5 with no map) over the main menu look within their boxes as
// they do with nothing behind them, where the windows behind had their
// buttons and labels.
TEST_F(Menus, NothingCoversTheLogoAndADialogHidesWhatItCovers)
{
    std::string picture = dir.file("logo.rgba");
    ASSERT_EQ(testsupport::shell("convert '" + std::string(KORVEX_SOURCE_DIR) + "/data/textures/ui/logo.png' -depth 8 rgba:'" +
                                 picture + "'").status, 0);
    logoshape logo(readfile(picture), 512, 256);
    ASSERT_GT(logo.count, 1000);

    start();
    waitstate("[main]");
    typeline("slash", "for i = 1, 5 do CAPI.echo(\"a console line \" .. i) end");
    ASSERT_TRUE(client->waitfor("a console line 5", 30)) << client->output;
    std::vector<int> buttons = buttonsdown(screenshot(), px(0.37f));
    ASSERT_EQ(buttons.size(), 4u) << "start, video, sound, quit";
    clickat(0.5f, buttons[1] / 768.0f);
    waitstate("[video]");
    std::string video = screenshot();
    ASSERT_EQ(video.size(), size_t(1024 * 768 * 3));

    // The logo's letters on the screen: a box of the picture's shape,
    // filled as the picture fills it.
    box shown = logobox(video, logo.colour);
    ASSERT_FALSE(shown.empty()) << "no logo";
    int count = 0;
    for(int y = shown.y0; y <= shown.y1; y++) for(int x = shown.x0; x <= shown.x1; x++)
        count += near(pixel(video, x, y), logo.colour, 8);
    float aspect = float(logo.letters.w()) / logo.letters.h(), fill = float(logo.count) / (logo.letters.w() * logo.letters.h());
    EXPECT_NEAR(float(shown.w()) / shown.h(), aspect, 0.08f * aspect) << "the logo shows cut";
    EXPECT_NEAR(float(count) / (shown.w() * shown.h()), fill, 0.2f * fill) << "the logo shows covered";
    // The console's lines show, all above the logo, and none over it.
    box text = boxof(video, echoed);
    ASSERT_FALSE(text.empty());
    int textover = 0;
    for(int y = shown.y0; y <= shown.y1; y++) for(int x = shown.x0; x <= shown.x1; x++) textover += echoed(pixel(video, x, y));
    EXPECT_EQ(textover, 0) << "console lines over the logo";
    EXPECT_LT(text.y0, shown.y0) << "the console's lines above the logo";

    // With a dialog open over the window behind (shot before as alone): the
    // window hidden from the command line, within the dialog's box (found
    // where it stands alone, below the logo and its shadow) the shot of it
    // over the window is the shot of it alone, though the window had
    // something to show there.
    auto expectcovers = [&](const std::string &alone, const std::string &behind, const std::string &dialog) {
        std::string over = screenshot();
        typeline("slash", "gui.hide(\"" + behind + "\")");
        waitstate("[" + dialog + "]");
        std::string bare = screenshot();
        box d = panelbox(bare, shown.y1 + 12);
        ASSERT_FALSE(d.empty()) << dialog;
        d.x0 += 3, d.y0 += 3, d.x1 -= 3, d.y1 -= 3;
        EXPECT_LE(between(over, bare, d.x0, d.y0, d.x1, d.y1).most, 8) << dialog << ": " << behind << " shows through";
        EXPECT_GT(between(alone, bare, d.x0, d.y0, d.x1, d.y1).most, 100) << dialog << ": " << behind << " had nothing there";
    };

    // The video window's vertical-sync switch (its second button) brings
    // the dialog.
    buttons = buttonsdown(video, px(0.37f));
    ASSERT_GE(buttons.size(), 2u);
    clickat(0.5f, buttons[1] / 768.0f);
    waitstate("[changes video]");
    expectcovers(video, "video", "changes");

    // Escape closes the dialog, the main menu comes back; F5 saves nothing
    // and says so in its message.
    xdotool("key Escape");
    waitstate("[main]");
    std::string menu = screenshot();
    xdotool("key F5");
    waitstate("[main message]");
    expectcovers(menu, "main", "message");
    xdotool("key F10");
    EXPECT_EQ(client->wait(30), 0) << client->output;
}
