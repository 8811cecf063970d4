// The minimap on the HUD in a game: the real client on map("demo") with
// useminimap 1 and the shipped script library, the player driven with the
// default keys. The HUD puts the minimap in a disc of radius 0.15 of the
// window's height, its middle 0.1 + 0.15 heights from the top and from the
// right edge; the disc shows the world from above round the player, the
// way the player faces at the top, zoom world units from its middle to its
// rim. With the minimap off the disc shows the world as the rest of the
// window does; with it on, the demo map's pool behind the player lies in
// the disc where its edges are worked out from the player's place, and
// walking forward moves what the disc shows down by the distance walked at
// that scale. The script only binds keys that take
// screenshots and switch the minimap, as a player's configuration would.
#include "road.h"
#include "shotimage.h"

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace
{
    using road::has;

    // The zoom the player's settings give whatever the world's size: the
    // least and the most zoom both 256.
    const float ZOOM = 256;

    const char *const PLAYER =
        "CAPI.setvar('useminimap', 1)\n"
        "CAPI.setvar('minminimapzoom', 256)\n"
        "CAPI.setvar('maxminimapzoom', 256)\n"
        "shots = 0\n"
        "function shoot()\n"
        "    shots = shots + 1\n"
        "    local p = entity_store.get_player_entity()\n"
        "    local at = CAPI.getdynent0(p)\n"
        "    CAPI.screenshot('map' .. shots .. '.png')\n"
        "    report(string.format('shot %d %.3f %.3f %.3f', shots, at[1], at[2], CAPI.getyaw(p)))\n"
        "end\n"
        "CAPI.bind('F9', 0, 'shoot()')\n"
        "CAPI.bind('F8', 0, \"CAPI.setvar('useminimap', 1 - CAPI.getvar('useminimap'))\")\n"
        "CAPI.map('demo')\n";

    struct where { float x = 0, y = 0, yaw = 0; };

    struct Minimap : road::roadtest
    {
        std::unique_ptr<testsupport::running> player;

        void shoot(int n, shotimage &shot, where &w)
        {
            std::string file = home("a") + "/map" + std::to_string(n) + ".png";
            unlink(file.c_str());
            ASSERT_TRUE(road::xdotool("key F9"));
            std::string tag = "mainroad: shot " + std::to_string(n) + " ";
            ASSERT_TRUE(player->waitfor(tag, 30)) << player->output;
            size_t at = player->output.find(tag);
            ASSERT_EQ(sscanf(player->output.c_str() + at + tag.size(), "%f %f %f", &w.x, &w.y, &w.yaw), 3);
            for(int i = 0; i < 50 && !testsupport::fileexists(file); i++) usleep(100000);
            ASSERT_TRUE(shot.load(file)) << file;
        }

        void pause(double seconds) { player->waitfor("no such line", seconds); }
    };

    // The disc of the HUD's mapping in a window of w x h pixels.
    struct disc
    {
        float cx, cy, r;

        disc(int w, int h)
        {
            // In thousandths of the height: the disc's box of 300 (the
            // radius setting 0.3) lies 100 (the position settings 0.1) from
            // the top and from the right edge.
            float unit = h / 1000.0f, radius = 150, x = w * 1000.0f / h - 2 * radius - 100;
            cx = (x + radius) * unit;
            cy = (100 + radius) * unit;
            r = radius * unit;
        }

        bool within(float x, float y, float share) const { return hypotf(x - cx, y - cy) < r * share; }
    };

    int difference(const unsigned char *a, const unsigned char *b)
    {
        return abs(a[0] - b[0]) + abs(a[1] - b[1]) + abs(a[2] - b[2]);
    }

    // The water's colour: more blue and green than red, unlike the floor
    // and the walls.
    bool water(const unsigned char *p) { return p[2] > p[0] + 40 && p[1] > p[0] + 20; }
}

TEST_F(Minimap, TheDiscShowsTheWorldFromAboveRoundThePlayer)
{
    player = client("a", PLAYER);
    ASSERT_TRUE(player->waitfor("mainroad: scenario started", 90)) << player->output;
    // The player comes to rest at the start.
    pause(2);
    shotimage on, off, walked;
    where start, still, ahead;
    shoot(1, on, start);
    ASSERT_TRUE(road::xdotool("key F8"));
    pause(0.5);
    shoot(2, off, still);
    ASSERT_TRUE(road::xdotool("key F8"));
    ASSERT_EQ(on.w, off.w);
    ASSERT_EQ(on.h, off.h);
    disc d(on.w, on.h);

    // The disc's lower half holds the room the player stands in, its floor
    // lit from above where the window shows the dark wall ahead; outside
    // the disc nothing changes but what moves by itself (the water's
    // waves, the clouds).
    int inside = 0, replaced = 0, outside = 0, kept = 0;
    for(int y = 0; y < on.h; y++)
        for(int x = 0; x < on.w; x++)
        {
            int diff = difference(on.at(x, y), off.at(x, y));
            if(d.within(x, y, 0.85f))
            {
                if(y < d.cy) continue;
                inside++;
                if(diff > 24) replaced++;
            }
            else if(!d.within(x, y, 1.1f))
            {
                outside++;
                if(diff <= 24) kept++;
            }
        }
    EXPECT_GT(replaced, inside * 2 / 3) << "the disc at " << d.cx << "," << d.cy << " radius " << d.r;
    EXPECT_GT(kept, outside * 95 / 100);
    // Straight up from the disc's middle, the lit floor ends at the room's
    // far wall (y 736), as far above the middle as the wall lies ahead of
    // the player at the disc's scale.
    // The pool (x 320..448, y 320..448) lies behind the player, so below
    // the disc's middle; +x is to the left of a player facing +y.
    float scale = d.r / ZOOM;
    int minx = on.w, maxx = -1, miny = on.h;
    for(int y = 0; y < on.h; y++)
        for(int x = 0; x < on.w; x++)
        {
            if(!d.within(x, y, 0.97f) || !water(on.at(x, y))) continue;
            minx = std::min(minx, x);
            maxx = std::max(maxx, x);
            miny = std::min(miny, y);
        }
    EXPECT_NEAR(miny, d.cy + (start.y - 448) * scale, 3) << "the pool's far edge";
    EXPECT_NEAR(minx, d.cx - (448 - start.x) * scale, 3) << "the pool's side at x 448";
    EXPECT_NEAR(maxx, d.cx + (start.x - 320) * scale, 3) << "the pool's side at x 320";

    // W held: the player walks the way it faces to the far wall; the disc's
    // picture follows it down by the distance walked at the disc's scale.
    ASSERT_TRUE(road::xdotool("keydown w"));
    pause(2.5);
    ASSERT_TRUE(road::xdotool("keyup w"));
    pause(0.5);
    shoot(3, walked, ahead);
    ASSERT_NEAR(ahead.yaw, start.yaw, 0.01);
    ASSERT_NEAR(ahead.x, start.x, 0.01);
    float walkedby = ahead.y - start.y;
    ASSERT_GT(walkedby, 60) << player->output;
    float expected = walkedby * d.r / ZOOM;
    int best = -1;
    double bestdiff = 1e9;
    for(int s = 0; s <= int(2 * expected); s++)
    {
        long total = 0, n = 0;
        for(int y = int(d.cy - d.r); y <= int(d.cy + d.r); y++)
            for(int x = int(d.cx - d.r); x <= int(d.cx + d.r); x++)
            {
                if(!d.within(x, y, 0.8f) || !d.within(x, y + s, 0.8f)) continue;
                total += difference(on.at(x, y), walked.at(x, y + s));
                n++;
            }
        double mean = n ? double(total) / n : 1e9;
        if(mean < bestdiff)
        {
            bestdiff = mean;
            best = s;
        }
    }
    EXPECT_NEAR(best, expected, 3) << "walked " << walkedby << ", mean difference " << bestdiff;
    EXPECT_LT(bestdiff, 20);

    EXPECT_FALSE(has(player->output, "[[ERROR]]")) << player->output;
    EXPECT_EQ(player->stop(SIGTERM), 0) << player->output;
}
