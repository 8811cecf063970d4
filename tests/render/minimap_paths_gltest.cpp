// The minimap of a world seen from above, on the render path
// KORVEX_SHADERPATH names: a red floor over x, y 256..768 with a green block
// in its low corner. The texture (64 texels: the window's size) maps world
// (x, y) to texel ((x - 512) * s + 0.5, (y - 512) * s + 0.5) * 64 with
// s = (0.5 - 1/64) / 256, as the HUD reads it, inside a one-texel border of
// the background colour; saved as PNG it passes pngcheck.
#include "cameraworld.h"
#include "shaderenv.h"
#include "gamehooks.h"
#include "renderer.h"
#include "texture.h"
#include "ui.h"
#include "vaneeds.h"

#include <string>

namespace
{
    using namespace vaworlds;

    struct minimaptest : cameraworld::cameratest
    {
        void SetUp() override
        {
            cameratest::SetUp();
            colourslot("<minimaptest>", 1, 255, 0, 0);
            colourslot("<minimaptest>", 2, 0, 255, 0);
        }
        void TearDown() override
        {
            game::useminimap = 0;
            drawminimap();
            cameratest::TearDown();
        }
    };

    TEST_F(minimaptest, theworldfromaboveliesinthetexture)
    {
        for(int x = 256; x < 768; x += 64) for(int y = 256; y < 768; y += 64) solid(x, y, 448, 64, 1);
        solid(256, 256, 512, 64, 2);
        allchanged(false);
        place(vec(512, 512, 600), 0);
        var::get("minimapcolour")->set(0x0000FF, true, true);
        // In a game, away from the main menu.
        int oldmenu = gui::mainmenu;
        gui::mainmenu = 0;
        game::useminimap = 1;
        glViewport(0, 0, shaderenv::WIDTH, shaderenv::HEIGHT);
        drawminimap();
        gui::mainmenu = oldmenu;
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        const int size = 64;
        float s = (0.5f - 1.0f / size) / 256;
        EXPECT_FLOAT_EQ(minimapscale.x, s);
        EXPECT_EQ(minimapcenter, vec(512, 512, 512));

        ImageData img(size, size, 3);
        bindminimap();
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, img.data);
        auto texel = [&](float x, float y)
        {
            int u = int(((x - 512) * s + 0.5f) * size), v = int(((y - 512) * s + 0.5f) * size);
            return std::vector<int>({ img.data[(v * size + u) * 3], img.data[(v * size + u) * 3 + 1], img.data[(v * size + u) * 3 + 2] });
        };
        auto near = [](const std::vector<int> &c, int r, int g, int b) { return abs(c[0] - r) < 12 && abs(c[1] - g) < 12 && abs(c[2] - b) < 12; };
        std::vector<int> block = texel(288, 288), floor = texel(600, 600), far = texel(740, 300);
        EXPECT_TRUE(near(block, 0, 255, 0)) << block[0] << " " << block[1] << " " << block[2];
        EXPECT_TRUE(near(floor, 255, 0, 0)) << floor[0] << " " << floor[1] << " " << floor[2];
        EXPECT_TRUE(near(far, 255, 0, 0)) << far[0] << " " << far[1] << " " << far[2];
        std::vector<int> border = { img.data[0], img.data[1], img.data[2] };
        EXPECT_TRUE(near(border, 0, 0, 255)) << border[0] << " " << border[1] << " " << border[2];

        ASSERT_TRUE(savepng("minimap.png", img));
        testsupport::runresult check = testsupport::shell("pngcheck '" + shaderenv::home() + "/minimap.png'");
        EXPECT_EQ(check.status, 0) << check.output;
        var::get("minimapcolour")->set(0, true, true);
    }
}
