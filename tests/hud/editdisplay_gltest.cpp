// The editor's pictures on the HUD: the texture panel's column laid out in
// its virtual screen 1800 high (entries 220 square, the current one 285, a
// 10 gap, 5 more after a drawn entry, the first at 50, right edge 50 in),
// fading over its last second; the blend brush's preview texture, the
// brush's values inverted inside a clear one-texel border; and the cursor
// face, the selection and an entity's radius over a black wall, where the
// camera's perspective puts them (worked out here: a camera of yaw 0 looks
// along +y with +x to its left and +z up, a horizontal field of view of 90
// degrees, and the same vertically in the square window).
#include "cameraworld.h"
#include "shaderenv.h"
#include "glcaps.h"
#include "renderframe.h"
#include "renderpasses.h"
#include "octaedit.h"
#include "blendbrush.h"
#include "texture.h"
#include "vtxarray.h"
#include "renderer.h"
#include "renderdata.h"
#include "blend.h"
#include "editscene.h"
#include "entedit.h"
#include "entities.h"
#include "kx_vars.h"
#include "editentry.h"

#include <cmath>

namespace
{
    using namespace vaworlds;
    using cameraworld::cameratest;
    const int W = shaderenv::WIDTH, H = shaderenv::HEIGHT;
    typedef std::vector<unsigned char> rgb;

    // The player logs in before the world is made; the main menu is then
    // down.
    struct editdisplay : editentry::loggedin<cameratest>
    {
        int oldcrosshair = 0, oldstats = 0, oldoutline = 0;

        void SetUp() override
        {
            loggedin::SetUp();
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
            ASSERT_TRUE(user.edit(true));
            curtime = 0;
        }

        void TearDown() override
        {
            texmru.setsize(0);
            texpaneltimer = 0;
            crosshairsize = oldcrosshair;
            hidestats = oldstats;
            outline = oldoutline;
            loggedin::TearDown();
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
        ASSERT_TRUE(user.edit(false));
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

    // The wall of the panel tests, black: what the editor adds shows in its
    // own colours.
    struct editview : editdisplay
    {
        int oldgridpower = 0;

        void SetUp() override
        {
            editdisplay::SetUp();
            colourslot("<editdisplay>", 4, 0, 0, 0);
            for(int x = 256; x < 768; x += 64) for(int z = 256; z < 768; z += 64) solid(x, 512, z, 64, 4);
            allchanged(false);
            // The world's outline is drawn (black on black): face boxes
            // lie 0.2 outside their faces.
            outline = 1;
            fov = 90;
            oldgridpower = var::get("gridpower")->curv.i;
            entediting = 1;
        }

        void TearDown() override
        {
            havesel = false;
            entgroup.shrink(0);
            entities::clear();
            entediting = 0;
            var::get("gridpower")->set(oldgridpower, true, true);
            editdisplay::TearDown();
        }

        static void grid(int power) { var::get("gridpower")->set(power, true, true); }

        // Where the camera at cam puts p, in pixels from the top left.
        static vec2 onscreen(const vec &cam, const vec &p)
        {
            float depth = p.y - cam.y;
            return vec2(W / 2.0f - (p.x - cam.x) / depth * W / 2, H / 2.0f - (p.z - cam.z) / depth * H / 2);
        }

        // Whether a pixel within one of the screen point is of a kind.
        template<class Kind> static bool nearby(const vec2 &at, Kind kind)
        {
            for(int y = int(floorf(at.y)) - 1; y <= int(floorf(at.y)) + 1; y++)
                for(int x = int(floorf(at.x)) - 1; x <= int(floorf(at.x)) + 1; x++)
                    if(x >= 0 && y >= 0 && x < W && y < H && kind(shaderenv::pixel(x, y))) return true;
            return false;
        }

        template<class Kind> static cameraworld::extent extentof(Kind kind)
        {
            return cameraworld::pixelextent(W, H, [&](int x, int y) { return kind(shaderenv::pixel(x, y)); });
        }

        // The pixels of a kind fill the screen rectangle between a and b.
        static void expectextent(const cameraworld::extent &e, const vec2 &a, const vec2 &b, const char *what)
        {
            EXPECT_NEAR(e.minx, floorf(min(a.x, b.x)), 1) << what;
            EXPECT_NEAR(e.maxx, floorf(max(a.x, b.x)), 1) << what;
            EXPECT_NEAR(e.miny, floorf(min(a.y, b.y)), 1) << what;
            EXPECT_NEAR(e.maxy, floorf(max(a.y, b.y)), 1) << what;
        }
    };

    // From (500, 448, 500) the centre of the view meets the wall at
    // (500, 512, 500), in the grid-64 cell x 448..512, z 448..512: its face
    // toward the camera, at y 511.8, is filled in (96, 96, 96) and outlined
    // in (120, 120, 120) more, and nothing else of the wall is lit.
    TEST_F(editview, thecursorfaceiswheretheprojectionputsit)
    {
        grid(6);
        const vec cam(500, 448, 500);
        place(cam, 0);
        draw();
        vec2 a = onscreen(cam, vec(448, 511.8f, 512)), b = onscreen(cam, vec(512, 511.8f, 448));
        auto lit = [](const rgb &p) { return p[0] >= 80 && p[0] == p[1] && p[1] == p[2]; };
        expectextent(extentof(lit), a, b, "the cursor face");
        vec2 inside = onscreen(cam, vec(470, 511.8f, 470));
        rgb fill = shaderenv::pixel(int(inside.x), int(inside.y));
        EXPECT_NEAR(fill[0], 96, 4);
        EXPECT_NEAR(fill[2], 96, 4);
        EXPECT_TRUE(nearby(onscreen(cam, vec(480, 511.8f, 448)), [](const rgb &p) { return p[0] >= 200; }))
            << "the outline adds to the fill along the edges";
        rgb beside = shaderenv::pixel(int(max(a.x, b.x)) + 4, int(inside.y));
        EXPECT_EQ(beside, rgb({ 0, 0, 0 })) << "the wall beside the cursor";
    }

    // A selection of 2 x 1 x 2 cubes of 32 in front of the wall, from
    // (448, 480, 512), seen from (544, 352, 480): its box's lines, in
    // (0, 0, 120), cover the screen rectangle of the box's corners (the face
    // toward the wall hidden inside it); with its face toward the camera
    // selected, that face is filled in (64, 64, 64) with a cell line across
    // it in (50, 50, 50) more.
    TEST_F(editview, theselectionboxiswheretheprojectionputsit)
    {
        grid(5);
        const vec cam(544, 352, 480);
        place(cam, 0);
        editscene::selectcubes(ivec(448, 480, 512), ivec(2, 1, 2), 32, O_FRONT);
        draw();
        vec2 lo(1e9f, 1e9f), hi(-1e9f, -1e9f);
        loop(x, 2) loop(y, 2) loop(z, 2)
        {
            vec2 p = onscreen(cam, vec(448 + 64 * x, 479.8f + 32.4f * y, 512 + 64 * z));
            lo.x = min(lo.x, p.x);
            lo.y = min(lo.y, p.y);
            hi.x = max(hi.x, p.x);
            hi.y = max(hi.y, p.y);
        }
        auto blue = [](const rgb &p) { return p[2] >= 100 && p[2] > p[0] + 50 && p[2] > p[1] + 50; };
        expectextent(extentof(blue), lo, hi, "the selection box");
        // The cursor, where the centre of the view meets the wall at
        // (544, 512, 480), is no part of it.
        vec2 cursor = onscreen(cam, vec(560, 511.8f, 464));
        EXPECT_FALSE(blue(shaderenv::pixel(int(cursor.x), int(cursor.y))));

        editscene::selectcubes(ivec(448, 480, 512), ivec(2, 1, 2), 32, O_BACK);
        draw();
        auto grey = [](int v) { return [v](const rgb &p) { return abs(p[0] - v) <= 4 && abs(p[1] - v) <= 4 && abs(p[2] - v) <= 4; }; };
        vec2 cell = onscreen(cam, vec(464, 479.8f, 528)), line = onscreen(cam, vec(480, 479.8f, 528));
        EXPECT_TRUE(grey(64)(shaderenv::pixel(int(cell.x), int(cell.y)))) << "inside a cell of the selected face";
        EXPECT_TRUE(nearby(line, grey(114))) << "on the line between its cells";
        // Its cells (but the one that the box's edge from its far corner to
        // the wall crosses on the screen), and nothing around it.
        loop(x, 2) loop(z, 2) if(x || !z)
        {
            vec2 c = onscreen(cam, vec(464 + 32 * x, 479.8f, 528 + 32 * z));
            EXPECT_TRUE(grey(64)(shaderenv::pixel(int(c.x), int(c.y)))) << "cell " << x << " " << z;
        }
        const vec around[] = { vec(440, 479.8f, 544), vec(520, 479.8f, 544), vec(480, 479.8f, 584), vec(480, 479.8f, 504) };
        for(const vec &p : around)
        {
            vec2 c = onscreen(cam, p);
            EXPECT_EQ(shaderenv::pixel(int(c.x), int(c.y)), rgb({ 0, 0, 0 })) << "beside the face at " << p.x << " " << p.z;
        }
    }

    // A selected light of radius 32 at (544, 496, 544), 16 in front of the
    // wall: the points of its rings in front of the wall show in its
    // colour, those behind the wall in grey (0.25) through it.
    TEST_F(editview, alightsradiusshowsitshiddenpartingrey)
    {
        grid(5);
        const vec cam(480, 384, 480), o(544, 496, 544);
        place(cam, 0);
        editscene::addentity(ET_LIGHT, o, 32, 0, 255, 0);
        entgroup.add(0);
        draw();
        auto green = [](const rgb &p) { return p[1] >= 200 && p[0] <= 40 && p[2] <= 40; };
        auto grey = [](const rgb &p) { return abs(p[0] - p[1]) <= 8 && abs(p[1] - p[2]) <= 8 && p[0] >= 48 && p[0] <= 140; };
        int shown = 0, hidden = 0;
        const int planes[3][2] = { { 0, 1 }, { 0, 2 }, { 1, 2 } };
        loopk(3) loopi(16)
        {
            float a = 2 * 3.14159265f * i / 16;
            vec p(o);
            p[planes[k][0]] += 32 * cosf(a);
            p[planes[k][1]] += 32 * sinf(a);
            vec2 s = onscreen(cam, p);
            if(s.x < 1 || s.y < 1 || s.x >= W - 1 || s.y >= H - 1) continue;
            if(p.y < 508)
            {
                shown++;
                EXPECT_TRUE(nearby(s, green)) << "ring " << k << " point " << i << " in front of the wall";
            }
            else if(p.y > 516)
            {
                hidden++;
                EXPECT_TRUE(nearby(s, grey)) << "ring " << k << " point " << i << " behind the wall";
            }
        }
        EXPECT_GT(shown, 10);
        EXPECT_GT(hidden, 4);
    }
}
