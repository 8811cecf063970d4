// The light lines under water on the render path KORVEX_SHADERPATH names:
// a light grey floor with a pool over its middle. Seen from inside the
// pool, the floor below carries the caustics: dimmed between the lines and
// kept on them, moving with the clock, and gone when the light is off or
// its size or frame length is 0. Seen from above through the refraction,
// the floor under the water carries them and the floor beside it does not.
#include "cameraworld.h"
#include "shaderenv.h"
#include "caustics.h"
#include "environment.h"
#include "kx_vars.h"
#include "material.h"
#include "restore.h"

#include <algorithm>

namespace
{
    using namespace vaworlds;
    const int W = shaderenv::WIDTH, H = shaderenv::HEIGHT;
    using picture = std::vector<std::vector<unsigned char>>;

    struct causticstest : cameraworld::cameratest
    {
        // The water hides nothing of the floor 63 below its surface, and
        // the floor is seen through the refraction alone.
        testsupport::restore<int> keepcaustics { caustics }, keepscale { causticscale }, keepmillis { causticmillis },
            keepclock { lastmillis }, fog { waterfog, 10000 }, reflect { waterreflect, 0 }, refract { waterrefract, 1 };

        void SetUp() override
        {
            cameratest::SetUp();
            colourslot("<causticstest>", 3, 200, 200, 200);
            pool();
        }

        // The floor of 512 square with its top at 128; the pool of 256
        // square over its middle filled to 192 (its surface at 190.9).
        static void pool()
        {
            for(int x = 256; x < 768; x += 64) for(int y = 256; y < 768; y += 64) solid(x, y, 64, 64, 3);
            for(int x = 384; x < 640; x += 64) for(int y = 384; y < 640; y += 64) cellat(x, y, 128, 64).material = MAT_WATER;
            allchanged(false);
        }

        picture draw(const vec &at, int millis)
        {
            lastmillis = millis;
            fov = 90;
            place(at, 0, -90);
            // Two frames: the planes' textures are made when they are claimed.
            shaderenv::drawframe();
            shaderenv::drawframe();
            picture p;
            loopj(H) loopi(W) p.push_back(shaderenv::pixel(i, j));
            return p;
        }

        // Seen from 32 above the floor, inside the pool: all of the view.
        picture fromthewater(int millis) { return draw(vec(512, 512, 160), millis); }

        static int grey(const picture &p, int x, int y) { return p[y * W + x][1]; }
    };

    TEST_F(causticstest, thefloorunderthewaterisdimmedbetweenthelightlines)
    {
        caustics = 0;
        picture off = fromthewater(1000);
        caustics = 1;
        picture on = fromthewater(1000);
        // The floor without caustics is one grey over the view.
        int lo = 255, hi = 0;
        loopj(H) loopi(W)
        {
            lo = min(lo, grey(off, i, j));
            hi = max(hi, grey(off, i, j));
        }
        ASSERT_LE(hi - lo, 4);
        // The caustics never brighten it, dim it by up to half between
        // their lines (the frames are at least 40 of 255 there; 0.4 + 0.6
        // of that on the fixed path, one minus 0.6 of the rest on the
        // GLSL path) and keep it on them.
        int mostdimmed = 0, leastdimmed = 255;
        loopj(H) loopi(W)
        {
            int d = grey(off, i, j) - grey(on, i, j);
            ASSERT_GE(d, -3) << i << "," << j;
            mostdimmed = max(mostdimmed, d);
            leastdimmed = min(leastdimmed, d);
        }
        EXPECT_GT(mostdimmed, hi * 0.3f);
        EXPECT_LT(mostdimmed, hi * 0.6f);
        EXPECT_LT(leastdimmed, hi * 0.1f);
    }

    TEST_F(causticstest, thelightlinesmovewiththeclock)
    {
        picture first = fromthewater(1000), same = fromthewater(1000), later = fromthewater(1000 + 8 * 75);
        int moved = 0;
        loopj(H) loopi(W)
        {
            ASSERT_NEAR(grey(same, i, j), grey(first, i, j), 2) << i << "," << j;
            if(abs(grey(later, i, j) - grey(first, i, j)) > 20) moved++;
        }
        EXPECT_GT(moved, W * H / 10);
    }

    TEST_F(causticstest, nolightwhenitisofforhasnosizeorframelength)
    {
        caustics = 0;
        picture off = fromthewater(1000);
        struct { const char *name; int caustics, scale, millis; } cases[] = {
            { "caustics 0", 0, 100, 75 }, { "causticscale 0", 1, 0, 75 }, { "causticmillis 0", 1, 100, 0 },
        };
        for(auto &c : cases)
        {
            caustics = c.caustics;
            causticscale = c.scale;
            causticmillis = c.millis;
            picture p = fromthewater(1000);
            loopj(H) loopi(W) ASSERT_NEAR(grey(p, i, j), grey(off, i, j), 2) << c.name << " at " << i << "," << j;
        }
    }

    TEST_F(causticstest, fromabovethelightfallsonthefloorunderthewateronly)
    {
        // A pattern large enough to show across the pool's 40 pixels.
        causticscale = 400;
        vec above(512, 512, 400);
        caustics = 0;
        picture off = draw(above, 1000);
        caustics = 1;
        picture on = draw(above, 1000);
        // The pool's surface spans 256 / 209.1 of the half view: about 39
        // pixels round the middle; the floor beside it beyond 272 / 209.1.
        int dimmed = 0, pool = 0;
        loopj(H) loopi(W)
        {
            int dx = abs(i - W / 2), dy = abs(j - H / 2);
            if(dx > 21 || dy > 21)
            {
                ASSERT_NEAR(grey(on, i, j), grey(off, i, j), 3) << i << "," << j;
            }
            if(dx >= 17 || dy >= 17) continue;
            pool++;
            if(grey(off, i, j) - grey(on, i, j) > 20) dimmed++;
        }
        EXPECT_GT(dimmed, pool / 4);
    }

    TEST(causticsframes, theclockpicksthepairofframesandtheirblend)
    {
        testsupport::restore<int> millis(causticmillis, 75);
        struct { int millis, frame; float between; } cases[] = {
            { 1000, 13, 25 / 75.0f }, { 0, 0, 0 }, { 31 * 75 + 74, 31, 74 / 75.0f }, { 32 * 75, 0, 0 },
        };
        for(auto &c : cases)
        {
            int frame = -1;
            float between = -1;
            causticsframe(c.millis, frame, between);
            EXPECT_EQ(frame, c.frame) << c.millis;
            EXPECT_FLOAT_EQ(between, c.between) << c.millis;
        }
    }
}
