// The material pass over a white wall, on the render path KORVEX_SHADERPATH
// names: a glass cube between camera and wall multiplies what lies behind
// it by (0.7, 0.85, 1) at each of the two faces the view crosses (glass
// writes no depth); in edit mode a volume shows as a box drawn front to
// back with depth, so only its nearest face multiplies what lies behind:
// by one minus (255, 128, 0) / 255 for water, one minus (0, 255, 255) / 255
// for clip (which is never drawn outside edit mode).
#include "cameraworld.h"
#include "shaderenv.h"
#include "editor.h"
#include "environment.h"
#include "material.h"
#include "renderpasses.h"
#include "scriptrun.h"
#include "editentry.h"

namespace
{
    using namespace vaworlds;
    const int W = shaderenv::WIDTH, H = shaderenv::HEIGHT;

    struct matpasstest : cameraworld::cameratest
    {
        void SetUp() override
        {
            cameratest::SetUp();
            colourslot("<matpasstest>", 1, 255, 255, 255);
        }

        // The pixels round the middle of the window, 9 x 9, RGB.
        typedef std::vector<std::vector<unsigned char>> patch;
    };

    // The player who takes edit mode logs in before the world is made.
    struct matpassedit : editentry::loggedin<matpasstest>
    {
        // A white wall across y 576..640 and a 32-cube of mat before it, at
        // (480, 512, 480); the camera looks along +y at the cube's middle.
        patch through(int mat, bool edit)
        {
            for(int x = 384; x < 640; x += 64) for(int z = 384; z < 640; z += 64) solid(x, 576, z, 64, 1);
            cellat(480, 512, 480, 32).material = uchar(mat);
            allchanged(false);
            EXPECT_TRUE(user.edit(edit));
            // With the main menu down the HUD (the crosshair, the edit
            // mode's statistics) would cover the little window.
            hidehud = 1;
            fov = 60;
            place(vec(496, 400, 496), 0);
            shaderenv::drawframe();
            EXPECT_TRUE(user.edit(false));
            hidehud = 0;
            patch p;
            for(int y = H / 2 - 4; y <= H / 2 + 4; y++) for(int x = W / 2 - 4; x <= W / 2 + 4; x++) p.push_back(shaderenv::pixel(x, y));
            return p;
        }
    };

    TEST_F(matpassedit, volumestintwhatliesbehindthem)
    {
        struct { const char *name; int mat; bool edit; float r, g, b; } cases[] =
        {
            { "glass", MAT_GLASS, false, 0.7f * 0.7f, 0.85f * 0.85f, 1 },
            { "clip outside edit mode", MAT_CLIP, false, 1, 1, 1 },
            { "water in edit mode", MAT_WATER, true, 0, 127 / 255.0f, 1 },
            { "clip in edit mode", MAT_CLIP, true, 1, 0, 0 },
        };
        for(auto &c : cases)
        {
            // Edit mode draws its lines over the wall: only the pixels where
            // the wall shows white without the volume count.
            emptyworld(10);
            patch seen = through(c.mat, c.edit);
            emptyworld(10);
            patch bare = through(MAT_AIR, c.edit);
            int judged = 0;
            for(size_t i = 0; i < bare.size(); i++)
            {
                if(bare[i][0] < 250 || bare[i][1] < 250 || bare[i][2] < 250) continue;
                judged++;
                EXPECT_NEAR(seen[i][0], 255 * c.r, 4) << c.name;
                EXPECT_NEAR(seen[i][1], 255 * c.g, 4) << c.name;
                EXPECT_NEAR(seen[i][2], 255 * c.b, 4) << c.name;
            }
            EXPECT_GT(judged, 20) << c.name;
        }
    }

    TEST_F(matpasstest, lavapulsesitstextureseenfromabove)
    {
        // The lava slot's top texture (100, 50, 25), drawn in a grey that
        // pulses between 0.5 and 1 every two seconds (1 - 2 |f - 0.5|, f the
        // fraction of the clock over 2000 ms), doubled.
        shaderenv::solidimage("lavatop.png", 4, 4, 100, 50, 25);
        shaderenv::solidimage("lavaside.png", 4, 4, 100, 50, 25);
        scriptrun::eval("CAPI.texture('lava', 'test/lavatop.png') CAPI.texture('lava', 'test/lavaside.png')");
        for(int x = 448; x < 576; x += 32) for(int y = 448; y < 576; y += 32) solid(x, y, 448, 32, 1);
        for(int x = 448; x < 576; x += 32) for(int y = 448; y < 576; y += 32) cellat(x, y, 480, 32).material = MAT_LAVA;
        allchanged(false);
        int oldmillis = lastmillis;
        struct { int millis; float grey; } cases[] = { { 0, 0.5f }, { 1000, 1 }, { 2500, 0.75f } };
        for(auto &c : cases)
        {
            lastmillis = c.millis;
            fov = 60;
            place(vec(512, 512, 600), 0, -90);
            shaderenv::drawframe();
            std::vector<unsigned char> p = shaderenv::pixel(W / 2, H / 2);
            EXPECT_NEAR(p[0], 100 * c.grey * 2, 4) << c.millis;
            EXPECT_NEAR(p[1], 50 * c.grey * 2, 4) << c.millis;
            EXPECT_NEAR(p[2], 25 * c.grey * 2, 4) << c.millis;
        }
        lastmillis = oldmillis;
    }
}
