// The detail of water surfaces by distance, and the liquid colours, in the
// client's build without a window: the grid step a square gets is 2 to
// the power of watersubdiv plus its distance over 32 << waterlod (64 with
// the defaults), the distance being the camera's height over the surface
// when it stands over the square, else the distance to the square's middle
// less its half diagonal (size * 0.71); far squares get all bits, squares
// nearer than their own half diagonal the finest step.
#include <gtest/gtest.h>

#include "environment.h"
#include "kx_vars.h"
#include "localplayer.h"
#include "watersurface.h"

namespace
{
    struct surfacetest : ::testing::Test
    {
        dynent cam;
        dynent *oldcamera = nullptr;

        void SetUp() override
        {
            oldcamera = camera1;
            camera1 = &cam;
        }
        void TearDown() override { camera1 = oldcamera; }
    };

    TEST_F(surfacetest, thestepfollowsthedistance)
    {
        ASSERT_EQ(watersubdiv, 2);
        ASSERT_EQ(waterlod, 1);
        // A square of 16 at (0, 0) with its top at 100: its middle is at
        // (8, 8, 108) and its half diagonal 11.36. Cameras along +y from the
        // middle at the distance plus the half diagonal.
        const float half = 16 * 1.42f / 2;
        struct { const char *name; vec camera; uint step; } cases[] =
        {
            { "5 above, over it", vec(4, 4, 105), 4 },
            { "128 away", vec(8, 8 + 128 + half, 108), 16 },
            { "191.5 away", vec(8, 8 + 191.5f + half, 108), 16 },
            { "192.5 away", vec(8, 8 + 192.5f + half, 108), 32 },
            { "very far", vec(8, 8 + 5000 + half, 108), ~0u },
        };
        for(auto &c : cases)
        {
            cam.o = c.camera;
            EXPECT_EQ(calcwatersubdiv(0, 0, 100, 16), c.step) << c.name;
        }
        // Beside a square of 1024, nearer its middle than its half diagonal
        // (727): the finest step, not a shift by a negative count.
        cam.o = vec(1030, 512, 612);
        EXPECT_EQ(calcwatersubdiv(0, 0, 100, 1024), 1u);
    }

    TEST_F(surfacetest, blackliquidsturnbacktotheirdefaultcolours)
    {
        struct { const char *name; bvec &colour; int set, kept; bvec seen; } cases[] =
        {
            { "watercolour", watercolor, 0, 0x144650, bvec(20, 70, 80) },
            { "watercolour", watercolor, 0x102030, 0x102030, bvec(16, 32, 48) },
            { "lavacolour", lavacolor, 0, 0xFF4000, bvec(255, 64, 0) },
            { "waterfallcolour", waterfallcolor, 0x010203, 0x010203, bvec(1, 2, 3) },
            { "waterfallcolour", waterfallcolor, 0, 0, bvec(0, 0, 0) },
        };
        for(auto &c : cases)
        {
            var::cvar *v = var::get(c.name);
            ASSERT_TRUE(v) << c.name;
            v->set(c.set, true, true);
            EXPECT_EQ(v->curv.i, c.kept) << c.name << " " << c.set;
            EXPECT_EQ(c.colour, c.seen) << c.name << " " << c.set;
        }
        var::get("watercolour")->set(0x144650, true, true);
    }
}
