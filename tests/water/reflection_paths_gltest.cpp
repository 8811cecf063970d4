// A pool seen from straight above, with a green block hanging over the
// camera: the camera cannot see the block, but its mirror image at the
// water's surface lies straight ahead, in the middle of the pool and
// smaller than it. On both render paths the reflection shows it there; the
// floor around the pool is drawn the same with reflections on or off. Seen
// through the surface, the refraction shows the floor under the water.
#include "cameraworld.h"
#include "shaderenv.h"
#include "environment.h"
#include "kx_vars.h"
#include "material.h"
#include "renderframe.h"
#include "waterplanes.h"

namespace
{
    using namespace vaworlds;
    const int W = shaderenv::WIDTH, H = shaderenv::HEIGHT;
    using picture = std::vector<std::vector<unsigned char>>;

    struct reflectiontest : cameraworld::cameratest
    {
        int oldreflect = 1, oldrefract = 1, oldfade = 1, oldenvmap = 1, oldfog = 150, oldcaustics = 1;

        void SetUp() override
        {
            cameratest::SetUp();
            colourslot("<reflectiontest>", 1, 255, 0, 0);
            colourslot("<reflectiontest>", 2, 0, 255, 0);
            oldreflect = waterreflect;
            oldrefract = waterrefract;
            oldenvmap = waterenvmap;
            // The water's own look, without the environment map's.
            waterenvmap = 0;
            oldfade = waterfade;
            oldfog = waterfog;
            // The floor under the water keeps its own colour: no light
            // lines on it.
            oldcaustics = caustics;
            caustics = 0;
            world();
        }

        void TearDown() override
        {
            waterreflect = oldreflect;
            waterrefract = oldrefract;
            waterenvmap = oldenvmap;
            waterfade = oldfade;
            waterfog = oldfog;
            caustics = oldcaustics;
            cameratest::TearDown();
        }

        // A red floor of 512 square with its top at 128; over its middle a
        // pool of 256 square filled to 192 (the surface lies at 190.9); a
        // green slab of 256 square from 512 to 576 over the pool. From 400
        // the pool spans 128 / 209.1 of the half view and the slab's mirror
        // image (its underside mirrored to -130.2) 128 / 530.2: about 20 and
        // 8 pixels from the middle of 64.
        static void world()
        {
            for(int x = 256; x < 768; x += 64) for(int y = 256; y < 768; y += 64) solid(x, y, 64, 64, 1);
            for(int x = 384; x < 640; x += 64) for(int y = 384; y < 640; y += 64)
            {
                cellat(x, y, 128, 64).material = MAT_WATER;
                solid(x, y, 512, 64, 2);
            }
            allchanged(false);
        }

        picture drawfromabove(int reflect, int refract)
        {
            waterreflect = reflect;
            waterrefract = refract;
            fov = 90;
            place(vec(512, 512, 400), 0, -90);
            // Two frames: the textures are made when the planes are claimed.
            while(glGetError() != GL_NO_ERROR) {}
            shaderenv::drawframe();
            shaderenv::drawframe();
            EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << "reflect " << reflect << " refract " << refract;
            picture p;
            loopj(H) loopi(W) p.push_back(shaderenv::pixel(i, j));
            return p;
        }

        static const std::vector<unsigned char> &at(const picture &p, int x, int y) { return p[y * W + x]; }
        static bool inpool(int x, int y) { return abs(x - W / 2) < 18 && abs(y - H / 2) < 18; }
        static bool offpool(int x, int y) { return abs(x - W / 2) > 22 || abs(y - H / 2) > 22; }
    };

    TEST_F(reflectiontest, theslabisseeninthewaterandnowhereelse)
    {
        waterfade = 0;
        picture off = drawfromabove(0, 0), on = drawfromabove(1, 0);
        // The floor around the pool is the same picture either way.
        loopj(H) loopi(W)
        {
            if(!offpool(i, j)) continue;
            loopk(3) ASSERT_NEAR(at(on, i, j)[k], at(off, i, j)[k], 3) << i << "," << j << " channel " << k;
        }
        // The slab never shows straight: the middle is water over the red
        // floor with reflections off.
        EXPECT_LT(at(off, W / 2, H / 2)[1], 120);
        const int edge = 14;
        // With reflections, the slab's mirror image greens the middle of the pool,
        // not the pool's rim beyond the image.
        int middle = at(on, W / 2, H / 2)[1];
        EXPECT_GT(middle, at(off, W / 2, H / 2)[1] + 25);
        for(int d : { -edge, edge })
        {
            EXPECT_GT(middle, at(on, W / 2 + d, H / 2)[1] + 25) << d;
            EXPECT_GT(middle, at(on, W / 2, H / 2 + d)[1] + 25) << d;
        }
        EXPECT_GT(rplanes, 0);
    }

    TEST_F(reflectiontest, throughthesurfacetherefractionshowsthefloorbelow)
    {
        // The water's fog distance, and the floor's share of the pool's
        // middle: all water colour with none (the water hides what is under
        // it), nearly all floor when the fog reaches far beyond the 62.9 of
        // depth; the same whether or not the water fades at its shores,
        // which lie outside the view.
        struct { int fog, fade; bool floorshows; } cases[] =
        {
            { 0, 0, false }, { 10000, 0, true }, { 0, 1, false }, { 10000, 1, true },
        };
        for(auto &c : cases)
        {
            waterfog = c.fog;
            waterfade = c.fade;
            picture p = drawfromabove(0, 1);
            const std::vector<unsigned char> &middle = at(p, W / 2, H / 2);
            const uchar *wc = watercolor.v;
            if(c.floorshows)
            {
                EXPECT_GT(middle[0], 230) << c.fog << " fade " << c.fade;
                EXPECT_LT(middle[1], 25) << c.fog << " fade " << c.fade;
            }
            else
            {
                loopk(3) EXPECT_NEAR(middle[k], wc[k], 4) << "fog " << c.fog << " fade " << c.fade << " channel " << k;
            }
            // The view from above never sees the slab through the water.
            loopj(H) loopi(W)
            {
                if(!inpool(i, j)) continue;
                ASSERT_LT(at(p, i, j)[1], 120) << i << "," << j;
            }
        }
    }

    TEST_F(reflectiontest, withbothtexturesthereflectionmixesovertherefraction)
    {
        // The fixed path mixes the reflection in by the water colour's share
        // of the depth (0.31 at the default fog distance), the GLSL path by
        // its fresnel term (a quarter, looking straight down): either way
        // the slab's image greens the middle over the refraction alone.
        waterfade = 0;
        picture refracted = drawfromabove(0, 1), both = drawfromabove(1, 1);
        EXPECT_GT(at(both, W / 2, H / 2)[1], at(refracted, W / 2, H / 2)[1] + 25);
        loopj(H) loopi(W)
        {
            if(!offpool(i, j)) continue;
            loopk(3) ASSERT_NEAR(at(both, i, j)[k], at(refracted, i, j)[k], 3) << i << "," << j << " channel " << k;
        }
    }
}
