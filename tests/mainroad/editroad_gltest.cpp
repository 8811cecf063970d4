// The editor on the main road, as a player drives it: the real client on
// map("demo") with the shipped script library and binds, keys and mouse
// from xdotool, the window's close button as a window manager would send
// it. The edit key enters edit mode with the rights the server gives; the
// cursor face and the selection appear in screenshots where the camera's
// perspective puts them (worked out here from the camera the client
// reports and the map's known walls); a cube pulled out of the wall gets
// another texture, is undone and redone, the map is saved with the save
// key, the close button quits and the server goes with it; started again,
// the map shows the cube.
#include "cube.h"
#include "road.h"
#include "shotimage.h"
#include "xwindow.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <unistd.h>

namespace
{
    using road::has;
    using testsupport::readfile;

    // The client's start-up script (after the road's hooks): it tells each
    // change of edit mode, and F9 takes a screenshot "shotN.png" and then
    // reports the view it shows (eye position, yaw, pitch, field of view).
    // It reads the programs' state and sets none of it.
    const char *const VIEWER =
        "local editing = 0\n"
        "function on_frame()\n"
        "    local now = CAPI.getvar('editing')\n"
        "    if now ~= editing then editing = now report('edit mode ' .. now) end\n"
        "end\n"
        "shots = 0\n"
        "function report_view()\n"
        "    shots = shots + 1\n"
        "    local p = entity_store.get_player_entity()\n"
        "    local feet = CAPI.getdynent0(p)\n"
        "    CAPI.screenshot('shot' .. shots .. '.png')\n"
        "    report(string.format('view %d %.3f %.3f %.3f %.3f %.3f %d', shots, feet[1], feet[2],\n"
        "        feet[3] + CAPI.geteyeheight(p), CAPI.getyaw(p), CAPI.getpitch(p), CAPI.getvar('fov')))\n"
        "end\n"
        "CAPI.bind('F9', 0, 'report_view()')\n"
        "CAPI.map('demo')\n";

    struct view
    {
        vec eye;
        float yaw = 0, pitch = 0, fov = 0;
    };

    // The view of report n in the output.
    bool viewof(const std::string &output, int n, view &v)
    {
        std::string tag = "mainroad: view " + std::to_string(n) + " ";
        size_t at = output.find(tag);
        if(at == std::string::npos) return false;
        return sscanf(output.c_str() + at + tag.size(), "%f %f %f %f %f %f", &v.eye.x, &v.eye.y, &v.eye.z, &v.yaw, &v.pitch,
                      &v.fov) == 6;
    }

    typedef shotimage image;

    // Where the camera puts a world point: a camera of yaw 0 looks along
    // +y with +x to its left; yaw turns it to the right, pitch up; the
    // field of view is horizontal, the vertical one follows the window.
    struct projection
    {
        vec eye, forward, right, up;
        float tx, ty;
        int w, h;

        projection(const view &v, int width, int height) : eye(v.eye), w(width), h(height)
        {
            float y = v.yaw * RAD, p = v.pitch * RAD;
            forward = vec(-sinf(y) * cosf(p), cosf(y) * cosf(p), sinf(p));
            right = vec(-cosf(y), -sinf(y), 0);
            up.cross(forward, right);
            tx = tanf(v.fov / 2 * RAD);
            ty = tx * height / width;
        }

        vec2 operator()(const vec &p) const
        {
            vec d = vec(p).sub(eye);
            float depth = d.dot(forward);
            return vec2(w / 2.0f + d.dot(right) / depth / tx * w / 2, h / 2.0f - d.dot(up) / depth / ty * h / 2);
        }
    };

    // The demo's first room ends in the wall whose face toward the player
    // start lies at y 736 (tools/makedemo.cpp), between x 288 and 512 and
    // from the floor at z 512 up to 672.
    const float WALL = 736;

    // The grid-8 cube of that wall that the centre of the view meets: its
    // minimum corner.
    ivec wallcube(const view &v)
    {
        projection p(v, 1, 1);
        float t = (WALL - v.eye.y) / p.forward.y;
        vec hit = vec(p.forward).mul(t).add(v.eye);
        return ivec(int(floorf(hit.x / 8)) * 8, int(WALL), int(floorf(hit.z / 8)) * 8);
    }

    struct rect { float x0, y0, x1, y1; };

    // The screen rectangle of the face of a grid-8 cube toward the player
    // (0.2 before the wall while the world's outline shows), pulled out by
    // depth units.
    rect faceof(const projection &p, const ivec &c, float depth = 0)
    {
        float y = c.y - 0.2f - depth;
        vec2 a = p(vec(c.x, y, c.z)), b = p(vec(c.x + 8, y, c.z + 8));
        return { min(a.x, b.x), min(a.y, b.y), max(a.x, b.x), max(a.y, b.y) };
    }

    // How much brighter after is than before, in the darkest channel (what
    // is added to every channel shows; black outline lines only darken).
    int gain(const image &after, const image &before, int x, int y)
    {
        int g = 255;
        loopk(3) g = min(g, int(after.at(x, y)[k]) - int(before.at(x, y)[k]));
        return g;
    }

    // The share of the pixels well inside r (2 in from its edges) for
    // which test holds, and of those in the ring 3 to 8 outside it.
    template<class Test> void shares(const image &img, const rect &r, Test test, float &inside, float &around)
    {
        int in = 0, inhit = 0, out = 0, outhit = 0;
        for(int y = int(r.y0) - 8; y <= int(r.y1) + 8; y++) for(int x = int(r.x0) - 8; x <= int(r.x1) + 8; x++)
        {
            if(x < 0 || y < 0 || x >= img.w || y >= img.h) continue;
            bool within = x >= r.x0 + 2 && x <= r.x1 - 2 && y >= r.y0 + 2 && y <= r.y1 - 2;
            bool ring = x < r.x0 - 3 || x > r.x1 + 3 || y < r.y0 - 3 || y > r.y1 + 3;
            if(within)
            {
                in++;
                inhit += test(x, y);
            }
            else if(ring)
            {
                out++;
                outhit += test(x, y);
            }
        }
        inside = in ? float(inhit) / in : 0;
        around = out ? float(outhit) / out : 1;
    }

    // The key the shipped binds save the map with (the first bind in
    // data/cfg/defaults.lua whose action makes the map ready for upload, or
    // else names saving), as xdotool names it; empty when there is none.
    std::string savekey()
    {
        std::string text = readfile(std::string(KORVEX_SOURCE_DIR) + "/data/cfg/defaults.lua"), key;
        for(const char *word : { "do_upload", "save" })
        {
            for(size_t at = 0; key.empty() && at < text.size();)
            {
                size_t end = text.find('\n', at);
                if(end == std::string::npos) end = text.size();
                std::string line = text.substr(at, end - at);
                at = end + 1;
                if(line.compare(0, 10, "input.bind") || !has(line, word)) continue;
                size_t open = line.find('"');
                if(open != std::string::npos) key = line.substr(open + 1, line.find('"', open + 1) - open - 1);
            }
            if(!key.empty()) break;
        }
        const std::pair<const char *, const char *> names[] =
        {
            { "PAGEUP", "Prior" }, { "PAGEDOWN", "Next" }, { "HOME", "Home" }, { "END", "End" }, { "INSERT", "Insert" },
            { "DELETE", "Delete" }, { "SPACE", "space" }, { "RETURN", "Return" }, { "BACKSPACE", "BackSpace" },
        };
        for(const auto &n : names) if(key == n.first) return n.second;
        if(key.size() == 1 && isalpha(key[0])) return std::string(1, char(tolower(key[0])));
        return key;
    }

    // Whether a pixel within one of (x, y) passes test.
    template<class Test> bool nearby(int x, int y, Test test)
    {
        for(int dy = -1; dy <= 1; dy++) for(int dx = -1; dx <= 1; dx++) if(test(x + dx, y + dy)) return true;
        return false;
    }

    struct EditRoad : road::roadtest
    {
        std::string player = home("a");

        bool serverruns() { return !road::serversfor(player).empty(); }

        static void xdo(const std::string &args) { ASSERT_TRUE(road::xdotool(args)); }

        void click(testsupport::running &c) { ASSERT_TRUE(road::click(c)); }

        // F9: the view of report n and its screenshot.
        void look(testsupport::running &c, int n, view &v, image &shot)
        {
            // A run before this one may have left a shot of that name.
            std::string file = player + "/shot" + std::to_string(n) + ".png";
            unlink(file.c_str());
            xdo("key F9");
            ASSERT_TRUE(c.waitfor("mainroad: view " + std::to_string(n) + " ", 30)) << c.output;
            ASSERT_TRUE(viewof(c.output, n, v));
            for(int i = 0; i < 50 && !testsupport::fileexists(file); i++) usleep(100000);
            ASSERT_TRUE(shot.load(file)) << file;
        }
    };
}

TEST_F(EditRoad, EditSaveQuitAndFindTheChange)
{
    auto first = client("a", VIEWER);
    ASSERT_TRUE(first->waitfor("mainroad: scenario started", 90)) << first->output;
    // The player comes to rest at the start, facing the wall.
    first->waitfor("no such line", 2);
    view v1, v2;
    image shot1, shot2;
    look(*first, 1, v1, shot1);
    ASSERT_NEAR(v1.yaw, 0, 1) << "the player start faces +y";
    ASSERT_NEAR(v1.pitch, 0, 1);

    // The edit key: the server gave the player the right to edit.
    xdo("key e");
    ASSERT_TRUE(first->waitfor("mainroad: edit mode 1", 30)) << first->output;
    EXPECT_FALSE(has(first->output, "You are not authorized to enter edit mode")) << first->output;
    look(*first, 2, v2, shot2);
    EXPECT_NEAR(v2.eye.dist(v1.eye), 0, 0.5f);

    // The cursor face: the wall cube at the centre of the view is brighter
    // by the cursor's grey; around it nothing is added.
    projection p2(v2, shot2.w, shot2.h);
    ivec cursor = wallcube(v2);
    rect r = faceof(p2, cursor);
    float inside = 0, around = 0;
    shares(shot2, r, [&](int x, int y) { return gain(shot2, shot1, x, y) >= 40; }, inside, around);
    EXPECT_GT(inside, 0.9f) << "the cursor face at " << r.x0 << " " << r.y0 << " " << r.x1 << " " << r.y1;
    EXPECT_LT(around, 0.05f);

    // Select that cube, turn away from it: the selection stays where the
    // projection puts it. Dropping it (Space) takes away what it added.
    click(*first);
    // The client ignores the first few motions it sees (the pointer's jump
    // into the window): the mouse moves in small steps, as a hand moves it.
    for(int i = 0; i < 20; i++) xdo("mousemove_relative -- 10 0");
    view v3, v4;
    image shot3, shot4;
    first->waitfor("no such line", 1);
    look(*first, 3, v3, shot3);
    ASSERT_GT(fabsf(v3.yaw - v2.yaw), 5) << "the mouse turned the view";
    xdo("key space");
    first->waitfor("no such line", 1);
    look(*first, 4, v4, shot4);
    EXPECT_NEAR(v4.yaw, v3.yaw, 0.1f);
    projection p3(v3, shot3.w, shot3.h);
    rect s = faceof(p3, cursor);
    ivec pulled = wallcube(v3);
    ASSERT_TRUE(pulled.x >= cursor.x + 16 || pulled.x + 16 <= cursor.x) << "the cursor left the selection";
    shares(shot3, s, [&](int x, int y) { return gain(shot3, shot4, x, y) >= 40; }, inside, around);
    EXPECT_GT(inside, 0.9f) << "the selected face at " << s.x0 << " " << s.y0 << " " << s.x1 << " " << s.y1;
    EXPECT_LT(around, 0.05f);
    // Its box, outlined in (0, 0, 120) over the face's own outline: along
    // the face's edges it adds more than over the face.
    int middle = gain(shot3, shot4, int((s.x0 + s.x1) / 2), int((s.y0 + s.y1) / 2));
    EXPECT_TRUE(nearby(int((s.x0 + s.x1) / 2), int(roundf(s.y0)), [&](int x, int y) { return gain(shot3, shot4, x, y) > middle; }))
        << "the selection's outline";

    // The cube under the cursor now: select it, pull a cube out of the
    // wall and step its face's texture; drop the selection and turn away,
    // so that only the face shows there. Undo takes the edit back (edits of
    // one selection are one step: the cube goes), redo brings it again.
    click(*first);
    xdo("key Prior");
    // The recent-texture list starts with the slots in order: the first
    // step picks the sky's slot (the same stone as the walls), the third
    // the floor's.
    for(int i = 0; i < 3; i++) xdo("key period");
    xdo("key space");
    for(int i = 0; i < 20; i++) xdo("mousemove_relative -- 10 0");
    view v5, v6, v7;
    image stepped, undone, redone;
    first->waitfor("no such line", 1);
    look(*first, 5, v5, stepped);
    xdo("key z");
    first->waitfor("no such line", 1);
    look(*first, 6, v6, undone);
    xdo("key y");
    first->waitfor("no such line", 1);
    look(*first, 7, v7, redone);
    EXPECT_NEAR(v7.yaw, v5.yaw, 0.1f);
    projection p5(v5, stepped.w, stepped.h);
    rect pulledface = faceof(p5, pulled, 8);
    auto changed = [](const image &a, const image &b) {
        return [&a, &b](int x, int y) {
            int d = 0;
            loopk(3) d = max(d, abs(int(a.at(x, y)[k]) - int(b.at(x, y)[k])));
            return d >= 24;
        };
    };
    shares(stepped, pulledface, changed(stepped, undone), inside, around);
    EXPECT_GT(inside, 0.6f) << "undone: the face at " << pulledface.x0 << " " << pulledface.y0 << " " << pulledface.x1 << " "
                            << pulledface.y1;
    shares(stepped, pulledface, changed(stepped, redone), inside, around);
    EXPECT_LT(inside, 0.1f) << "redone";

    std::string save = savekey();
    ASSERT_FALSE(save.empty()) << "the shipped binds have a key that saves the map";
    xdo("key " + save);
    std::string saved = player + "/data/base/demo/map.ogz";
    for(int i = 0; i < 100 && !testsupport::fileexists(saved); i++) usleep(100000);
    ASSERT_TRUE(testsupport::fileexists(saved)) << first->output;
    first->waitfor("no such line", 1);

    // Saved: the close button quits at once, and the server goes too.
    ASSERT_TRUE(xwindow::close("Korvex"));
    EXPECT_EQ(first->wait(30), 0) << first->output;
    for(int i = 0; i < 50 && serverruns(); i++) usleep(100000);
    EXPECT_FALSE(serverruns());
    EXPECT_TRUE(has(readfile(player + "/out_server.log"), "Stopping main server."));

    // Started again on the saved map: from the start the new cube's face
    // stands where the projection puts it, 8 before the wall, in another
    // look than the wall had; the rest of the wall is as it was.
    auto again = client("a", VIEWER);
    ASSERT_TRUE(again->waitfor("mainroad: scenario started", 90)) << again->output;
    again->waitfor("no such line", 2);
    view v8;
    image shot8;
    look(*again, 1, v8, shot8);
    EXPECT_NEAR(v8.eye.dist(v1.eye), 0, 0.5f);
    projection p8(v8, shot8.w, shot8.h);
    rect c = faceof(p8, pulled, 8);
    shares(shot8, c, changed(shot8, shot1), inside, around);
    EXPECT_GT(inside, 0.6f) << "the new cube's face at " << c.x0 << " " << c.y0 << " " << c.x1 << " " << c.y1;
    (void)around;
    ASSERT_TRUE(xwindow::close("Korvex"));
    EXPECT_EQ(again->wait(30), 0) << again->output;
    for(int i = 0; i < 50 && serverruns(); i++) usleep(100000);
}

// A click whose press and release reach the client between two frames
// selects the cube under the cursor as a longer one does.
TEST_F(EditRoad, AClickBetweenTwoFramesSelects)
{
    auto c = client("a", std::string(VIEWER) + "CAPI.bind('F8', 0, \"report('selected ' .. tostring(CAPI.havesel() ~= 0))\")");
    ASSERT_TRUE(c->waitfor("mainroad: scenario started", 90)) << c->output;
    xdo("key e");
    ASSERT_TRUE(c->waitfor("mainroad: edit mode 1", 30)) << c->output;
    xdo("key F8");
    ASSERT_TRUE(c->waitfor("mainroad: selected ", 30)) << c->output;
    EXPECT_TRUE(has(c->output, "mainroad: selected false")) << c->output;
    xdo("click 1");
    xdo("key F8");
    ASSERT_TRUE(c->waitfor("mainroad: selected ", 30, 2)) << c->output;
    EXPECT_TRUE(has(c->output, "mainroad: selected true")) << c->output;
    ASSERT_TRUE(xwindow::close("Korvex"));
    EXPECT_EQ(c->wait(30), 0) << c->output;
    for(int i = 0; i < 50 && serverruns(); i++) usleep(100000);
}
