// What the editor's window tests on the main road share: the client's
// start-up script that reports each change of edit mode and, on F9, takes
// a screenshot and reports the view it shows; where the camera puts the
// demo map's points; the save key of the shipped binds; and a fixture that
// sends keys, clicks, takes the reported views and quits.
#ifndef KORVEX_TEST_EDITVIEW_H
#define KORVEX_TEST_EDITVIEW_H

#include "cube.h"
#include "road.h"
#include "shotimage.h"
#include "xwindow.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace editview
{
    using road::has;
    using testsupport::readfile;

    // The client's start-up script (after the road's hooks): it tells each
    // change of edit mode, and F9 takes a screenshot "shotN.png" and then
    // reports the view it shows (eye position, yaw, pitch, field of view);
    // more lines of a test's own run before the demo map starts. It reads
    // the programs' state and sets none of it.
    inline std::string viewer(const std::string &more = "")
    {
        return std::string(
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
            "CAPI.bind('F9', 0, 'report_view()')\n") + more + "CAPI.map('demo')\n";
    }

    struct view
    {
        vec eye;
        float yaw = 0, pitch = 0, fov = 0;
    };

    // The view of report n in the output.
    inline bool viewof(const std::string &output, int n, view &v)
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
    inline ivec wallcube(const view &v)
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
    inline rect faceof(const projection &p, const ivec &c, float depth = 0)
    {
        float y = c.y - 0.2f - depth;
        vec2 a = p(vec(c.x, y, c.z)), b = p(vec(c.x + 8, y, c.z + 8));
        return { min(a.x, b.x), min(a.y, b.y), max(a.x, b.x), max(a.y, b.y) };
    }

    // The key the shipped binds save the map with (the first bind in
    // data/cfg/defaults.lua whose action makes the map ready for upload, or
    // else names saving), as xdotool names it; empty when there is none.
    inline std::string savekey()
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

    struct editroadtest : road::roadtest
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

        // The save key: the map is written into the player's home.
        void savemap(testsupport::running &c)
        {
            std::string save = savekey();
            ASSERT_FALSE(save.empty()) << "the shipped binds have a key that saves the map";
            xdo("key " + save);
            std::string saved = player + "/data/base/demo/map.ogz";
            for(int i = 0; i < 100 && !testsupport::fileexists(saved); i++) usleep(100000);
            ASSERT_TRUE(testsupport::fileexists(saved)) << c.output;
            c.waitfor("no such line", 1);
        }

        // The close button quits, at once or (with edits left unsaved) when
        // pressed again over the question it asks, and the server goes with
        // the client.
        void quit(testsupport::running &c, bool unsaved = false)
        {
            ASSERT_TRUE(xwindow::close("Korvex"));
            if(unsaved)
            {
                c.waitfor("no such line", 1);
                ASSERT_TRUE(xwindow::close("Korvex"));
            }
            EXPECT_EQ(c.wait(30), 0) << c.output;
            for(int i = 0; i < 50 && serverruns(); i++) usleep(100000);
            EXPECT_FALSE(serverruns());
        }
    };
}

#endif
