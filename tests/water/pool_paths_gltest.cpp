// A pool seen from straight above on the render path KORVEX_SHADERPATH
// names, without the reflection and refraction textures: the water's colour covers the floor by the depth factor of the
// pool (0.75 of the depth over the water's fog distance, at least 0.6, at
// most 0.95, all water colour with no fog distance), and the floor beside
// the pool keeps its own colour.
#include "cameraworld.h"
#include "shaderenv.h"
#include "environment.h"
#include "kx_vars.h"
#include "material.h"
#include "renderframe.h"
#include "waterplanes.h"

#include <cmath>

namespace
{
    using namespace vaworlds;
    const int W = shaderenv::WIDTH, H = shaderenv::HEIGHT;

    struct pooltest : cameraworld::cameratest
    {
        int oldwaterfog = 150, oldreflect = 1, oldrefract = 1, oldenvmap = 1;

        void SetUp() override
        {
            cameratest::SetUp();
            colourslot("<pooltest>", 1, 255, 0, 0);
            oldwaterfog = waterfog;
            oldreflect = waterreflect;
            oldrefract = waterrefract;
            oldenvmap = waterenvmap;
            // The water's own look, without the environment map's.
            waterenvmap = 0;
            waterreflect = waterrefract = 0;
        }

        void TearDown() override
        {
            waterfog = oldwaterfog;
            waterreflect = oldreflect;
            waterrefract = oldrefract;
            waterenvmap = oldenvmap;
            cameratest::TearDown();
        }

        // A red floor of 512 square with its top at 128, and over its middle
        // a pool of 128 square filled to 192: the surface, 1.1 below the top,
        // lies 62.9 above the floor.
        static void pool()
        {
            for(int x = 256; x < 768; x += 64) for(int y = 256; y < 768; y += 64) solid(x, y, 64, 64, 1);
            for(int x = 448; x < 576; x += 64) for(int y = 448; y < 576; y += 64) cellat(x, y, 128, 64).material = MAT_WATER;
            allchanged(false);
        }

        void drawfromabove()
        {
            fov = 90;
            place(vec(512, 512, 400), 0, -90);
            shaderenv::drawframe();
        }
    };

    TEST_F(pooltest, thedepthofthepoolsetshowmuchwatercolourcovers)
    {
        pool();
        const float depth = 192 - 1.1f - 128;
        // The water's fog distance and the share of water colour it gives.
        struct { int fog; float share; } cases[] =
        {
            { 150, 0.6f },                      // 0.31 is raised to the least share
            { 60, 0.75f * depth / 60 },         // 0.786
            { 40, 0.95f },                      // 1.18 is capped
            { 0, 1.0f },                        // no fog distance: the water colour only
        };
        for(auto &c : cases)
        {
            waterfog = c.fog;
            drawfromabove();
            std::vector<unsigned char> floor = shaderenv::pixel(2, H / 2), water = shaderenv::pixel(W / 2, H / 2);
            // The floor beside the pool: red as its slot.
            EXPECT_GT(floor[0], 240) << c.fog;
            EXPECT_LT(floor[1], 10) << c.fog;
            const uchar *wc = watercolor.v;
            loopk(3)
            {
                float expected = wc[k] * c.share + floor[k] * (1 - c.share);
                EXPECT_NEAR(water[k], expected, 4) << "fog " << c.fog << " channel " << k
                                                   << (shaderenv::glslpath() ? " GLSL" : " fixed-function");
            }
        }
    }

    TEST_F(pooltest, withoutwatertheplanesareemptyandthefloorshows)
    {
        for(int x = 256; x < 768; x += 64) for(int y = 256; y < 768; y += 64) solid(x, y, 64, 64, 1);
        allchanged(false);
        drawfromabove();
        EXPECT_EQ(rplanes, 0);
        std::vector<unsigned char> c = shaderenv::pixel(W / 2, H / 2);
        EXPECT_GT(c[0], 240);
        EXPECT_LT(c[1], 10);
    }

    TEST_F(pooltest, twopoolsatoneheightshareoneplane)
    {
        // Two pools apart, both filled to 192, and a third filled to 160.
        for(int x = 256; x < 768; x += 64) for(int y = 256; y < 768; y += 64) solid(x, y, 64, 64, 1);
        cellat(320, 512, 128, 64).material = MAT_WATER;
        cellat(640, 512, 128, 64).material = MAT_WATER;
        cellat(512, 320, 128, 32).material = MAT_WATER;
        allchanged(false);
        fov = 120;
        place(vec(512, 512, 900), 0, -90);
        shaderenv::drawframe();
        EXPECT_EQ(rplanes, 2);
    }
}
