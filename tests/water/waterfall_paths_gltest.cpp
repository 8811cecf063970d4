// A waterfall before a wall, on the render path KORVEX_SHADERPATH names: a
// cube of water hangs in the air between the camera and a wall of one
// colour, so its side facing the camera is a waterfall. The water slot's
// waterfall texture is blue, drawn in the water colour (20, 70, 80).
// Without the waterfalls' refraction the falls add themselves to the wall
// behind them (one, one minus the source colour), at the cube's far side
// and again at its near side; with it (the GLSL path only) they are opaque
// and show the wall through their refraction: 0.65 of what lies behind and
// 0.35 of the falls' own colour.
#include "cameraworld.h"
#include "shaderenv.h"
#include "environment.h"
#include "kx_vars.h"
#include "material.h"
#include "scriptrun.h"
#include "waterplanes.h"

namespace
{
    using namespace vaworlds;
    const int W = shaderenv::WIDTH, H = shaderenv::HEIGHT;

    struct waterfalltest : cameraworld::cameratest
    {
        int oldrefract = 0, oldenv = 1;

        void SetUp() override
        {
            cameratest::SetUp();
            colourslot("<waterfalltest>", 1, 255, 0, 0);
            colourslot("<waterfalltest>", 2, 0, 255, 0);
            static bool layers = false;
            if(!layers)
            {
                shaderenv::solidimage("watertop.png", 4, 4, 0, 0, 255);
                shaderenv::solidimage("waterfall.png", 4, 4, 0, 0, 255);
                scriptrun::eval("CAPI.texture('water', 'test/watertop.png') CAPI.texture('water', 'test/waterfall.png')");
                layers = true;
            }
            oldrefract = waterfallrefract;
            oldenv = waterfallenv;
            // The falls show no environment map here.
            waterfallenv = 0;
        }

        void TearDown() override
        {
            waterfallrefract = oldrefract;
            waterfallenv = oldenv;
            cameratest::TearDown();
        }

        // The wall of slot across y 576..640; the water cube of 32 at
        // (480, 512, 480); the camera looks along +y at its middle.
        std::vector<unsigned char> middle(int slot, int refract)
        {
            for(int x = 384; x < 640; x += 64) for(int z = 384; z < 640; z += 64) solid(x, 576, z, 64, slot);
            cellat(480, 512, 480, 32).material = MAT_WATER;
            allchanged(false);
            waterfallrefract = refract;
            fov = 60;
            place(vec(496, 400, 496), 0);
            // Two frames: the refraction is made when the falls are first seen.
            while(glGetError() != GL_NO_ERROR) {}
            shaderenv::drawframe();
            shaderenv::drawframe();
            EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
            return shaderenv::pixel(W / 2, H / 2);
        }
    };

    TEST_F(waterfalltest, thefallsshowthewallbehindthemthroughtheirrefraction)
    {
        const float falls = 80 / 255.0f;
        // The wall's slot and the channel its colour is in.
        struct { int slot, channel; } walls[] = { { 2, 1 }, { 1, 0 } };
        for(auto &w : walls)
        {
            std::vector<unsigned char> blended = middle(w.slot, 0);
            EXPECT_GT(blended[w.channel], 240) << w.slot;
            EXPECT_NEAR(blended[2], 255 * (1 - (1 - falls) * (1 - falls)), 10) << w.slot;
            std::vector<unsigned char> refracted = middle(w.slot, 1);
            if(!shaderenv::glslpath())
            {
                // The fixed path has no refraction of the falls.
                loopk(3) EXPECT_NEAR(refracted[k], blended[k], 3) << w.slot << " channel " << k;
                continue;
            }
            EXPECT_NEAR(refracted[w.channel], 0.65f * 255, 12) << w.slot;
            EXPECT_LT(refracted[1 - w.channel], 15) << w.slot;
            EXPECT_NEAR(refracted[2], 0.35f * 255 * falls, 10) << w.slot;
        }
    }

    TEST_F(waterfalltest, therefractionisdrawnonlyontheglslpath)
    {
        middle(2, 1);
        const Reflection &ref = waterfallrefraction;
        if(shaderenv::glslpath())
        {
            EXPECT_NE(ref.refracttex, 0u);
            EXPECT_EQ(ref.height, INT_MAX);
            EXPECT_GT(ref.matsurfs.length(), 0);
        }
        else EXPECT_EQ(ref.refracttex, 0u);
    }
}
