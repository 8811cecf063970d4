// The editor's pictures on the HUD: the texture panel's column laid out in
// its virtual screen 1800 high (entries 220 square, the current one 285, a
// 10 gap, 5 more after a drawn entry, the first at 50, right edge 50 in),
// fading over its last second; and the blend brush's preview texture, the
// brush's values inverted inside a clear one-texel border.
#include "cameraworld.h"
#include "shaderenv.h"
#include "glcaps.h"
#include "renderframe.h"
#include "renderpasses.h"
#include "octaedit.h"
#include "blendbrush.h"
#include "uiseam.h"
#include "texture.h"
#include "vtxarray.h"
#include "rendererseam.h"
#include "renderdataseam.h"
#include "blend.h"

namespace
{
    using namespace vaworlds;
    using cameraworld::cameratest;
    const int W = shaderenv::WIDTH, H = shaderenv::HEIGHT;
    typedef std::vector<unsigned char> rgb;

    struct editdisplay : cameratest
    {
        int oldmenu = 0, oldcrosshair = 0, oldstats = 0, oldoutline = 0;

        void SetUp() override
        {
            cameratest::SetUp();
            oldmenu = gui::mainmenu;
            gui::mainmenu = 0;
            oldcrosshair = crosshairsize;
            crosshairsize = 0;
            // The edit statistics and the world's outline would cover much
            // of so small a screen.
            oldstats = hidestats;
            hidestats = 1;
            oldoutline = outline;
            outline = 0;
            colourslot("<editdisplay>", 1, 255, 0, 0);
            colourslot("<editdisplay>", 2, 0, 255, 0);
            colourslot("<editdisplay>", 3, 0, 0, 255);
            for(int x = 256; x < 768; x += 64) for(int z = 256; z < 768; z += 64) solid(x, 512, z, 64, 1);
            allchanged(false);
            place(vec(512, 300, 512), 0);
            editmode = true;
            curtime = 0;
        }

        void TearDown() override
        {
            editmode = false;
            texmru.setsize(0);
            texpaneltimer = 0;
            gui::mainmenu = oldmenu;
            crosshairsize = oldcrosshair;
            hidestats = oldstats;
            outline = oldoutline;
            cameratest::TearDown();
        }

        void draw()
        {
            shaderenv::drawframe();
        }

        // The screen pixel under a virtual point of the panel's layout.
        static rgb at(float vx, float vy)
        {
            float scale = H / 1800.0f;
            return shaderenv::pixel(int(vx * scale), int(vy * scale));
        }

        static void near(const rgb &p, int r, int g, int b, const char *what)
        {
            EXPECT_NEAR(p[0], r, 3) << what;
            EXPECT_NEAR(p[1], g, 3) << what;
            EXPECT_NEAR(p[2], b, 3) << what;
        }
    };

    // Two textures used, the first current: the three upper places stay
    // empty (the wall shows), the current one is 285 square at y 740 and
    // x 1800 - 50 - 285, the next 220 square at y 740 + 285 + 15.
    TEST_F(editdisplay, thepanelshowsthecurrenttextureinthemiddle)
    {
        texmru.add(2);
        texmru.add(3);
        curtexindex = 0;
        texpaneltimer = 3000;
        draw();
        const float right = W * 1800.0f / H - 50;
        near(at(right - 285 / 2.0f, 740 + 285 / 2.0f), 0, 255, 0, "the current texture");
        near(at(right - 220 / 2.0f, 1040 + 220 / 2.0f), 0, 0, 255, "the next one below it");
        near(at(right - 220 / 2.0f, 400), 255, 0, 0, "no texture before the current one");
        near(at(right - 285 - 60, 880), 255, 0, 0, "left of the column");
        EXPECT_EQ(texpaneltimer, 3000) << "no time passed";
    }

    // Alpha is the time left / 1000: at 0.5 the black square and then the
    // texture each cover half, so green over red shows 0.5 green + 0.25 red.
    // Out of time, or outside edit mode, nothing is drawn.
    TEST_F(editdisplay, thepanelfadesoveritslastsecond)
    {
        texmru.add(2);
        curtexindex = 0;
        const float x = W * 1800.0f / H - 50 - 285 / 2.0f, y = 740 + 285 / 2.0f;
        curtime = 100;
        texpaneltimer = 600;
        draw();
        near(at(x, y), 64, 128, 0, "half faded");
        EXPECT_EQ(texpaneltimer, 500);
        texpaneltimer = 50;
        draw();
        near(at(x, y), 255, 0, 0, "the time ran out in this frame");
        texpaneltimer = 3000;
        editmode = false;
        draw();
        near(at(x, y), 255, 0, 0, "outside edit mode");
    }

    struct brushpreview : ::testing::Test
    {
        BlendBrush *brush = nullptr;
        int oldmode = 0;

        int oldnp2 = 0;

        void SetUp() override
        {
            // Texels as made, not stretched to a power of two.
            oldnp2 = usenp2;
            usenp2 = 1;
            brush = new BlendBrush("<preview>", 3, 2);
            const uchar values[6] = { 0, 100, 255, 10, 20, 30 };
            memcpy(brush->data, values, sizeof(values));
            brushes.add(brush);
            curbrush = brushes.length() - 1;
            oldmode = blendpaintmode;
            blendpaintmode = 1;
            worldpos = vec(100, 100, 100);
            // No world in view: the arrays an earlier test saw are gone.
            visibleva = nullptr;
        }

        void TearDown() override
        {
            blendpaintmode = oldmode;
            usenp2 = oldnp2;
            if(brushes.find(brush) >= 0) delblendbrush("<preview>");
        }

        // The preview's luminance and alpha, row by row.
        static std::vector<uchar> texels(GLuint tex, int w, int h)
        {
            std::vector<uchar> out(2 * w * h);
            glBindTexture(GL_TEXTURE_2D, tex);
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            glGetTexImage(GL_TEXTURE_2D, 0, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, out.data());
            return out;
        }

        static std::vector<uchar> expected(int w, int h, const uchar *values)
        {
            std::vector<uchar> out(2 * (w + 2) * (h + 2), 0);
            loop(y, h) loop(x, w) out[2 * ((y + 1) * (w + 2) + x + 1)] = out[2 * ((y + 1) * (w + 2) + x + 1) + 1] =
                uchar(255 - values[y * w + x]);
            return out;
        }
    };

    // Made when first drawn, refilled in place when the brush turns, and
    // released with the brush.
    TEST_F(brushpreview, thepreviewistheinvertedbrushinaclearborder)
    {
        EXPECT_EQ(brush->tex, 0u);
        renderblendbrush();
        ASSERT_NE(brush->tex, 0u);
        GLuint tex = brush->tex;
        const uchar values[6] = { 0, 100, 255, 10, 20, 30 };
        EXPECT_EQ(texels(tex, 5, 4), expected(3, 2, values));

        // A quarter turn: 2 wide, 3 high.
        brush->reorient(false, true, true);
        EXPECT_EQ(brush->tex, tex);
        ASSERT_EQ(brush->w, 2);
        EXPECT_EQ(texels(tex, 4, 5), expected(2, 3, brush->data));

        delblendbrush("<preview>");
        EXPECT_FALSE(glIsTexture(tex));
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }

    // Outside blend paint mode nothing is made.
    TEST_F(brushpreview, nopreviewoutsidepaintmode)
    {
        blendpaintmode = 0;
        renderblendbrush();
        EXPECT_EQ(brush->tex, 0u);
    }
}
