// The off-screen passes on the render path KORVEX_SHADERPATH names, in the
// 64 x 64 window, with a camera looking straight down at a dark floor (top
// at z 512) with a 90 degree view: a point d below the eye and k to the
// side lands k / d of the half window from the middle.
// - Glare (GLSL path only): lava and a glowing floor brighten their own
//   pixels and a blur's reach around them, and nothing farther away.
// - The depth-effect texture holds each texel's eye depth, as the camera's
//   height above the surface under it gives, in every format it can take.
// - A soft particle 4 units above the floor keeps 4 / blend of its cover;
//   40 units above, all of it.
// - Motion blur lays the previous image over the new one at the opacity
//   scale ^ max(elapsed / interval, 1); a pause or a changed screen starts
//   afresh, and without rectangle textures there is none.
// - Targets fit a changed screen, keep the format found, fall back when a
//   format or framebuffer objects are missing, and leave GL as they found it.
#include "cameraworld.h"
#include "shaderenv.h"
#include "glstate.h"
#include "scriptrun.h"
#include "environment.h"
#include "frame.h"
#include "glcaps.h"
#include "material.h"
#include "particles.h"
#include "renderpasses.h"
#include "effectpasses.h"
#include "renderpasstargets.h"
#include "texture.h"
#include "video.h"
#include "kx_vars.h"

#include "SDL.h"

#include <cmath>
#include <functional>
#include <string>

namespace
{
    using namespace vaworlds;
    const int W = shaderenv::WIDTH, H = shaderenv::HEIGHT;
    typedef std::vector<std::vector<unsigned char>> image;

    int brightness(const std::vector<unsigned char> &p) { return p[0] + p[1] + p[2]; }

    image grab()
    {
        image f;
        loop(y, H) loop(x, W) f.push_back(shaderenv::pixel(x, y));
        return f;
    }

    struct passtest : cameraworld::cameratest
    {
        std::vector<std::pair<var::cvar *, int>> saved;
        bool fbo = hasFBO, nvfb = hasNVFB, rect = hasTR;
        SDL_Surface *realscreen = screen;
        int oldmillis = lastmillis;

        void SetUp() override
        {
            cameratest::SetUp();
            colourslot("<passtest>", 1, 40, 40, 40);
            particleinit();
            clearparticles();
            set("fogcolour", 0);
        }

        void TearDown() override
        {
            clearparticles();
            cleanupglare();
            cleanupdepthfx();
            cleanupmotionblur();
            var::get("glarescale")->set(1.0f, true, true);
            hasFBO = fbo;
            hasNVFB = nvfb;
            hasTR = rect;
            screen = realscreen;
            lastmillis = oldmillis;
            paused = 0;
            for(size_t i = saved.size(); i-- > 0;) saved[i].first->set(saved[i].second, true, true);
            cameratest::TearDown();
        }

        void set(const char *name, int v)
        {
            var::cvar *c = var::get(name);
            ASSERT_TRUE(c) << name;
            saved.push_back({ c, c->curv.i });
            c->set(v, true, true);
        }

        // The floor under the camera: 64-cubes from 384 to 640 with their
        // tops at z 512.
        static void floor()
        {
            for(int x = 384; x < 640; x += 64) for(int y = 384; y < 640; y += 64) solid(x, y, 448, 64, 1);
        }

        void lookdown(float height)
        {
            fov = 90;
            place(vec(512, 512, 512 + height), 0, -90);
        }
    };

    // ---------------------------------------------------------------------
    // Glare

    struct glaretest : passtest
    {
        // What glares spans 480..544 on both axes, d below the camera at
        // z 608: pixels 32 - 32 * 32 / d to 31 + 32 * 32 / d.
        int lo = 16, hi = 47;

        void SetUp() override
        {
            passtest::SetUp();
            floor();
            set("glaresize", 6);
            set("blurglare", 2);
            lastmillis = 1000;
        }

        void span(int depth)
        {
            lo = 32 - 32 * 32 / depth;
            hi = 31 + 32 * 32 / depth;
        }

        // Lava of (200, 100, 50) at full pulse at z 512..544.
        void lava()
        {
            shaderenv::solidimage("glarelava.png", 4, 4, 100, 50, 25);
            scriptrun::eval("CAPI.texture('lava', 'test/glarelava.png') CAPI.texture('lava', 'test/glarelava.png')");
            loop(x, 2) loop(y, 2) cellat(480 + 32 * x, 480 + 32 * y, 512, 32).material = MAT_LAVA;
            allchanged(false);
            span(64);
        }

        // A square of the floor whose slot glows blue.
        void glow()
        {
            shaderenv::solidimage("glarefloor.png", 4, 4, 40, 40, 40);
            shaderenv::solidimage("glareglow.png", 4, 4, 0, 0, 60);
            int slot = slots.length();
            scriptrun::eval("CAPI.setshader('glowworld') CAPI.texture('0', 'test/glarefloor.png') "
                            "CAPI.texture('g', 'test/glareglow.png') CAPI.setshader('stdworld')");
            ASSERT_EQ(slots.length(), slot + 1);
            loop(x, 2) loop(y, 2) solid(480 + 32 * x, 480 + 32 * y, 480, 32, slot);
            allchanged(false);
            span(96);
        }

        // With glare on the lava pulses less; glarescale 0 shows that lava
        // without the glare added.
        image frame(bool on, float scale = 1)
        {
            set("glare", on ? 1 : 0);
            var::get("glarescale")->set(scale, true, true);
            lookdown(96);
            // Without framebuffer objects the first frame only readies the
            // off-screen passes.
            shaderenv::drawframe();
            shaderenv::drawframe();
            return grab();
        }

        void expectglare(const char *what)
        {
            image plain = frame(true, 0), glared = frame(true);
            ASSERT_TRUE(glaretarget().rendertex) << what;
            int brighter = 0;
            loop(y, H) loop(x, W)
            {
                const std::vector<unsigned char> &a = plain[y * W + x], &b = glared[y * W + x];
                int inside = max(max(lo - x, x - hi), max(lo - y, y - hi));
                // The blur reaches 2 * radius + 1 texels; the glare texture's
                // texels are the window's pixels.
                if(inside > 8)
                {
                    loopk(3) EXPECT_NEAR(b[k], a[k], 1) << what << " far pixel " << x << "," << y;
                }
                else loopk(3) EXPECT_GE(b[k] + 1, a[k]) << what << " glare only adds, at " << x << "," << y;
                if(inside > 0 && inside <= 2 && brightness(b) > brightness(a) + 6) brighter++;
            }
            // The floor's ring just outside the lava catches its light.
            EXPECT_GT(brighter, 4 * (hi - lo - 4)) << what;
            EXPECT_GT(brightness(glared[32 * W + 32]), brightness(plain[32 * W + 32]) + 30) << what << ": it glares itself";
        }
    };

    TEST_F(glaretest, lavaglaresarounditselfandnowhereelse)
    {
        lava();
        if(!shaderenv::glslpath())
        {
            // Glare is the shader path's: the fixed path draws the same frame.
            EXPECT_EQ(frame(true), frame(false));
            EXPECT_FALSE(glaretarget().rendertex);
            return;
        }
        lava();
        expectglare("lava");
        EXPECT_EQ(glaretarget().texw, 64);
    }

    TEST_F(glaretest, aglowingfloorglaresarounditselfandnowhereelse)
    {
        glow();
        if(!shaderenv::glslpath())
        {
            EXPECT_EQ(frame(true), frame(false));
            return;
        }
        expectglare("glow");
    }

    TEST_F(glaretest, waterseenfromabovehidestheglarebeneathit)
    {
        // The glare added over the whole window.
        auto added = [&] {
            image plain = frame(true, 0), glared = frame(true);
            long sum = 0;
            for(size_t i = 0; i < plain.size(); i++) sum += brightness(glared[i]) - brightness(plain[i]);
            return sum;
        };
        glow();
        long open = added();
        loop(x, 2) loop(y, 2) cellat(480 + 32 * x, 480 + 32 * y, 512, 32).material = MAT_WATER;
        allchanged(false);
        long pooled = added();
        if(!shaderenv::glslpath())
        {
            EXPECT_EQ(open, 0);
            EXPECT_EQ(pooled, 0);
            return;
        }
        EXPECT_GT(rplanes, 0) << "the pool was drawn";
        // The water covers at least 0.6 of what lies below it.
        EXPECT_GT(open, 1000);
        EXPECT_LE(pooled, open * 0.4 + 100) << open;
    }

    TEST_F(glaretest, withoutframebufferobjectstheglareiscopiedfromthebackbuffer)
    {
        if(!shaderenv::glslpath()) GTEST_SKIP() << "glare needs the GLSL path";
        hasFBO = false;
        // 1024 is halved until it fits the 64-pixel window.
        set("glaresize", 10);
        cleanupglare();
        lava();
        expectglare("lava without framebuffer objects");
        EXPECT_EQ(glaretarget().texw, 64);
        EXPECT_EQ(glaretarget().texh, 64);
        EXPECT_FALSE(glaretarget().renderfb);
    }

    // ---------------------------------------------------------------------
    // Depth effects

    struct depthtest : passtest
    {
        void SetUp() override
        {
            passtest::SetUp();
            floor();
            // A block over 480..544 whose top stands 32 above the floor.
            loop(x, 2) loop(y, 2) solid(480 + 32 * x, 480 + 32 * y, 512, 32, 1);
            allchanged(false);
            set("depthfx", 1);
            set("depthfxsize", 7);
            set("blurdepthfx", 0);
            set("depthfxmargin", 64);
            set("depthfxscissor", 1);
        }

        // A soft particle: its box and the margin take in the middle.
        particle *soft(float z, float size = 8)
        {
            particle *p = newparticle(vec(512, 512, z), vec(0, 0, 0), 100000, PART_SOFTSMOKE, 0xFFFFFF, size);
            p->flags &= 0x80;
            return p;
        }

        // The eye depth stored at a window position, decoded as the format
        // was written.
        static float storeddepth(int x, int y)
        {
            const rendertarget &t = depthfxtarget();
            std::vector<float> texels(4 * t.texw * t.texh);
            glBindTexture(t.target, t.rendertex);
            glGetTexImage(t.target, 0, GL_RGBA, GL_FLOAT, texels.data());
            int tx = x * t.vieww / W, ty = (H - 1 - y) * t.viewh / H;
            const float *v = &texels[4 * (ty * t.texw + tx)];
            float fpscale = float(var::get("depthfxfpscale")->curv.i);
            if(depthfxhighprecision()) return v[0] * fpscale;
            return (v[0] + v[1] / 256 + v[2] / 65536) * fpscale;
        }
    };

    TEST_F(depthtest, thetextureholdseachtexelseyedepth)
    {
        lookdown(100);
        // Big enough that its box takes in the camera: the whole view
        // is rendered.
        soft(560, 40);
        shaderenv::drawframe();
        if(!shaderenv::glslpath())
        {
            EXPECT_FALSE(depthfxhastexture()) << "depth effects are the shader path's";
            EXPECT_FALSE(binddepthfxtex());
            return;
        }
        ASSERT_TRUE(hasTF) << "the driver gives float textures";
        struct { const char *what; int fp, precision, filter; GLenum format; } cases[] =
        {
            { "16-bit", 0, 1, 1, GL_RGB16 },
            { "half float", 1, 0, 1, GL_RGB16F_ARB },
            { "three 8-bit channels", 0, 0, 0, GL_RGBA },
        };
        for(auto &c : cases)
        {
            set("fpdepthfx", c.fp);
            set("depthfxprecision", c.precision);
            set("depthfxfilter", c.filter);
            set("depthfxemuprecision", 1);
            shaderenv::drawframe();
            ASSERT_TRUE(depthfxhastexture()) << c.what;
            EXPECT_EQ(depthfxtarget().colorfmt, c.format) << c.what;
            EXPECT_GT(numdepthfxranges, 0) << c.what;
            // The block's top 68 below the eye; the floor 100 below it.
            EXPECT_NEAR(storeddepth(32, 32), 68, 1) << c.what;
            EXPECT_NEAR(storeddepth(6, 32), 100, 1) << c.what;
            EXPECT_NEAR(storeddepth(56, 56), 100, 1) << c.what;
            EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << c.what;
        }
    }

    TEST_F(depthtest, withoutsoftparticlesnothingisrendered)
    {
        if(!shaderenv::glslpath()) GTEST_SKIP() << "depth effects need the GLSL path";
        set("depthfxprecision", 1);
        lookdown(100);
        shaderenv::drawframe();
        EXPECT_EQ(numdepthfxranges, 0);
        EXPECT_FALSE(binddepthfxtex()) << "nothing to blend against";
        // With 8-bit ranges (no 16-bit format, filtering on) soft particles
        // ask for no depth.
        set("depthfxprecision", 0);
        soft(560);
        shaderenv::drawframe();
        EXPECT_EQ(numdepthfxranges, 0);
    }

    TEST_F(depthtest, asoftparticlefadeswhereitmeetsthefloor)
    {
        set("depthfxprecision", 1);
        set("depthfxpartblend", 8);
        struct { const char *what; float above, keep; } cases[] =
        {
            // The 16-bit format keeps one depth: no bias.
            { "4 above the floor", 4, 4 / 8.0f },
            { "40 above the floor", 40, 1 },
        };
        for(auto &c : cases)
        {
            // The particle's cover over the floor, with and without the
            // depth texture to fade against.
            int cover[2];
            loop(on, 2)
            {
                set("depthfx", on);
                clearparticles();
                // The floor under the particle is the block's top, z 544.
                lookdown(100);
                shaderenv::drawframe();
                int bare = brightness(shaderenv::pixel(W / 2, H / 2));
                soft(544 + c.above);
                shaderenv::drawframe();
                cover[on] = brightness(shaderenv::pixel(W / 2, H / 2)) - bare;
            }
            ASSERT_GT(cover[0], 60) << c.what << ": the smoke shows";
            float keep = shaderenv::glslpath() ? c.keep : 1;
            EXPECT_NEAR(cover[1], cover[0] * keep, 6) << c.what;
        }
    }

    // Fireballs that cut through the floor need its depth, nearest the
    // camera first and at most four; one in open air needs none. A ball of
    // radius r (its size grown by the wobble's 1.25) whose centre lies d
    // from the eye, 100 below it, has its nearest point
    // 100 - r * 100 / d below the eye.
    TEST_F(depthtest, onlythefourfireballsnearestthatcutthroughgeometrygetdepthranges)
    {
        if(!shaderenv::glslpath()) GTEST_SKIP() << "depth effects need the GLSL path";
        set("depthfxprecision", 1);
        lookdown(100);
        shaderenv::drawframe();
        ASSERT_TRUE(depthfxhighprecision());
        auto fireball = [](const vec &o) {
            particle *p = newparticle(o, vec(0, 0, 0), 100000, PART_EXPLOSION, 0xFF8000, 8);
            p->val = 0;
            return p;
        };
        fireball(vec(420, 420, 580));
        finddepthfxranges();
        EXPECT_EQ(numdepthfxranges, 0) << "a ball in open air";

        const float offsets[] = { 30, 0, 40, 10, 20 };
        particle *balls[5];
        loopi(5) balls[i] = fireball(vec(512 - offsets[i], 452, 512));
        finddepthfxranges();
        ASSERT_EQ(numdepthfxranges, 4);
        const int nearest[4] = { 1, 3, 4, 0 };
        loopi(4)
        {
            float h = offsets[nearest[i]], d = sqrtf(h * h + 60 * 60 + 100 * 100);
            EXPECT_EQ(depthfxowners[i], (void *)balls[nearest[i]]) << "range " << i;
            EXPECT_NEAR(depthfxranges[i], 100 - 10 * 100 / d, 0.01f) << "range " << i;
        }
        // The soft programs draw them against the depth texture.
        auto total = [] { int sum = 0; for(auto &p : grab()) sum += brightness(p); return sum; };
        int bare = total();
        shaderenv::drawframe();
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        EXPECT_GT(total(), bare + 1000) << "the balls show";
    }

    // ---------------------------------------------------------------------
    // Motion blur

    struct motiontest : passtest
    {
        // The window in one colour, then the pass over it.
        static std::vector<unsigned char> blurred(float r, float g, float b)
        {
            shaderenv::fullscreen();
            glClearColor(r, g, b, 1);
            glClear(GL_COLOR_BUFFER_BIT);
            addmotionblur();
            EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
            return shaderenv::pixel(W / 2, H / 2);
        }
    };

    TEST_F(motiontest, thepreviousframeblendsbyitsfactor)
    {
        ASSERT_TRUE(hasTR);
        set("motionblur", 1);
        set("motionblurmillis", 5);
        struct { float scale; int elapsed; float alpha; } cases[] =
        {
            { 0.5f, 5, 0.5f }, { 0.5f, 10, 0.25f }, { 0.5f, 2, 0.5f }, { 0.8f, 15, 0.512f }, { 1, 5, 1 }, { 0, 5, 0 },
        };
        for(auto &c : cases)
        {
            var::get("motionblurscale")->set(c.scale, true, true);
            cleanupmotionblur();
            lastmillis = 1000;
            // A fresh texture holds nothing: red stays red, and is kept.
            std::vector<unsigned char> first = blurred(1, 0, 0);
            EXPECT_EQ(first[0], 255);
            EXPECT_EQ(first[2], 0);
            lastmillis = 1000 + c.elapsed;
            std::vector<unsigned char> next = blurred(0, 0, 1);
            EXPECT_NEAR(next[0], 255 * c.alpha, 2) << c.scale << " after " << c.elapsed;
            EXPECT_NEAR(next[2], 255 * (1 - c.alpha), 2) << c.scale << " after " << c.elapsed;
        }
        var::get("motionblurscale")->set(0.5f, true, true);
    }

    TEST_F(motiontest, apauseorachangedscreenstartsafresh)
    {
        set("motionblur", 1);
        set("motionblurmillis", 5);
        var::get("motionblurscale")->set(0.5f, true, true);
        SDL_Surface smaller = *screen;
        smaller.w = 48;
        smaller.h = 40;
        const struct { const char *what; std::function<void()> change; } cases[] =
        {
            { "paused", [] { paused = 1; blurred(0, 1, 0); paused = 0; } },
            { "screen changed", [&] { screen = &smaller; } },
            // Without rectangle textures there is no motion blur at all.
            { "no rectangle textures", [&] { hasTR = false; } },
        };
        for(auto &c : cases)
        {
            cleanupmotionblur();
            screen = realscreen;
            lastmillis = 1000;
            blurred(1, 0, 0);
            lastmillis = 1005;
            c.change();
            std::vector<unsigned char> p = blurred(0, 0, 1);
            EXPECT_EQ(p[0], 0) << c.what << ": no old image";
            EXPECT_EQ(p[2], 255) << c.what;
            screen = realscreen;
            hasTR = rect;
        }
        set("motionblur", 0);
        EXPECT_EQ(blurred(0, 0, 1)[2], 255) << "off";
    }

    // ---------------------------------------------------------------------
    // Fitting, fallbacks and the state left behind

    struct targettest : depthtest {};

    TEST_F(targettest, targetsfitachangedscreenandkeeptheformatfound)
    {
        if(!shaderenv::glslpath()) GTEST_SKIP() << "render targets need the GLSL path";
        ASSERT_TRUE(hasTR && hasTF);
        // A driver whose first format leaves the framebuffer incomplete: the
        // float format of the list's head is refused, the next one taken.
        hasNVFB = true;
        set("fpdepthfx", 1);
        set("depthfxrect", 1);
        set("depthfxfilter", 0);
        set("depthfxsize", 10);
        lookdown(100);
        soft(560);
        shaderenv::drawframe();
        const rendertarget &t = depthfxtarget();
        EXPECT_EQ(t.target, GLenum(GL_TEXTURE_RECTANGLE_ARB));
        EXPECT_EQ(t.colorfmt, GLenum(GL_RGB16F_ARB));
        EXPECT_EQ(t.texw, W);
        EXPECT_EQ(t.texh, H);
        EXPECT_NEAR(storeddepth(32, 32), 68, 1) << "rectangle texture, coordinates in texels";
        SDL_Surface smaller = *screen;
        smaller.w = 48;
        smaller.h = 40;
        screen = &smaller;
        soft(560);
        drawdepthfxtex();
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        EXPECT_EQ(t.texw, 48);
        EXPECT_EQ(t.texh, 40);
        EXPECT_EQ(t.colorfmt, GLenum(GL_RGB16F_ARB)) << "the found format is kept";
        GLint viewport[4];
        glGetIntegerv(GL_VIEWPORT, viewport);
        EXPECT_EQ(viewport[2], 48) << "the viewport is the whole screen again";
        EXPECT_EQ(viewport[3], 40);
        screen = realscreen;
        drawdepthfxtex();
        EXPECT_EQ(t.texw, W);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }

    TEST_F(targettest, withoutframebufferobjectstheformatsfallback)
    {
        if(!shaderenv::glslpath()) GTEST_SKIP() << "render targets need the GLSL path";
        hasFBO = false;
        cleanupdepthfx();
        set("fpdepthfx", 1);
        set("depthfxsize", 12);
        lookdown(100);
        soft(560);
        set("depthfxemuprecision", 1);
        set("depthfxfilter", 0);
        shaderenv::drawframe();
        shaderenv::drawframe();
        const rendertarget &t = depthfxtarget();
        EXPECT_EQ(t.colorfmt, GLenum(GL_RGBA)) << "no float formats without framebuffer objects";
        EXPECT_EQ(t.texw, W) << "4096 halved to the window";
        EXPECT_FALSE(t.renderfb);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }

    TEST_F(targettest, eachpassrestoresthestateitchanged)
    {
        shaderenv::solidimage("statelava.png", 4, 4, 100, 50, 25);
        scriptrun::eval("CAPI.texture('lava', 'test/statelava.png') CAPI.texture('lava', 'test/statelava.png')");
        cellat(384, 384, 512, 32).material = MAT_LAVA;
        allchanged(false);
        set("glare", 1);
        set("depthfxprecision", 1);
        set("motionblur", 1);
        set("debugglare", 1);
        set("debugdepthfx", 1);
        lookdown(100);
        soft(560);
        shaderenv::drawframe();
        shaderenv::drawframe();

        glstate::worldframe();
        // Where the particle pass leaves it.
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
        const glstate::pass passes[] =
        {
            { "drawglaretex", [] { drawglaretex(); } },
            { "drawdepthfxtex", [] { drawdepthfxtex(); } },
            { "renderparticles", [] { renderparticles(true); } },
            { "addglare", [] { addglare(); } },
            { "addmotionblur", [] { addmotionblur(); addmotionblur(); } },
            { "viewglaretex", [] { viewglaretex(); } },
            { "viewdepthfxtex", [] { viewdepthfxtex(); } },
        };
        glstate::expectunchanged(passes);
        if(shaderenv::glslpath())
        {
            EXPECT_TRUE(glaretarget().rendertex && depthfxhastexture());
        }
    }
}
