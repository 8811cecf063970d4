// A wall that reflects a cube map of one colour C by a scale e shows the
// lit diffuse colour D moved towards C by e, channel by channel:
// e * C + (1 - e) * D. On the fixed path the glow unit interpolates by the
// primary alpha (the scale), or, with only the diffuse and lightmap units
// or a scale that differs between channels, a pass of its own blends the
// cube map over the wall (by the alpha, or per channel through the blend
// colour); the GLSL shader mixes by the scale itself.
#include "geomfixture.h"
#include "lighting.h"
#include "renderva.h"
#include "environment.h"
#include "glcaps.h"
#include "renderer.h"
#include "renderframe.h"
#include "shader.h"
#include "texture.h"
#include "vslot.h"
#include "renderdata.h"
#include "vaneeds.h"
#include "vtxarray.h"
#include "octa.h"

namespace
{
    using namespace geomtest;

    int lit(int d, int l) { return min(255, d * l * 2 / 255); }

    int mix(int d, int c, float e) { return int(e * c + (1 - e) * d + 0.5f); }

    struct envmapping : geomfixture
    {
        // The centre of a wall of slot 1 that fills the view.
        rgb wallcentre()
        {
            for(int x = 256; x < 768; x += 64) for(int z = 256; z < 768; z += 64) solid(x, 512, z, 64, 1);
            allchanged(false);
            place(vec(512, 300, 512), 0);
            draw();
            return pixel(W / 2, H / 2);
        }

        static int wallarrays()
        {
            int n = 0;
            for(vtxarray *va = visibleva; va; va = va->next) if(va->texs && va->occluded == OCCLUDE_NOTHING) n++;
            return n;
        }
    };

    // Without the blend colour, or with a diffuse alpha that masks the
    // reflection, the fixed path blends a scale that differs between
    // channels by one alpha, the mean of its smallest and largest; the mask
    // then scales it. The GLSL shader mixes by the scale alone.
    vec blendedscale(const vec &e, bool blendcolour, int alpha)
    {
        if(shaderpath()) return e;
        vec s = e;
        if((!blendcolour || alpha < 255) && !(e.x == e.y && e.y == e.z))
        {
            float a = (min(e.x, min(e.y, e.z)) + max(e.x, max(e.y, e.z))) / 2;
            s = vec(a, a, a);
        }
        return s.mul(alpha / 255.0f);
    }

    TEST_F(envmapping, areflectingwallmovesitscolourtowardsthecubemapbythescale)
    {
        struct
        {
            const char *what;
            int units, envpass;
            rgb diffuse, cube;
            vec scale;
            bool blendcolour;
            int alpha;
        } cases[] = {
            { "uniform, glow unit", 8, 1, { 200, 0, 0 }, { 0, 0, 200 }, vec(0.25f, 0.25f, 0.25f), true, 255 },
            { "uniform, own pass", 2, 1, { 200, 0, 0 }, { 0, 0, 200 }, vec(0.25f, 0.25f, 0.25f), true, 255 },
            { "per channel, glow unit", 8, 1, { 200, 0, 200 }, { 0, 200, 200 }, vec(0.5f, 0.25f, 0), true, 255 },
            { "per channel, own pass", 2, 1, { 200, 0, 200 }, { 0, 200, 200 }, vec(0.5f, 0.25f, 0), true, 255 },
            { "per channel, no blend colour", 2, 1, { 200, 0, 200 }, { 0, 200, 200 }, vec(0.5f, 0.25f, 0), false, 255 },
            { "masked, glow unit", 8, 1, { 200, 0, 0 }, { 0, 0, 200 }, vec(0.5f, 0.5f, 0.5f), true, 128 },
            { "masked, own pass", 2, 1, { 200, 0, 0 }, { 0, 0, 200 }, vec(0.5f, 0.5f, 0.5f), true, 128 },
            { "masked per channel", 8, 1, { 200, 0, 200 }, { 0, 200, 200 }, vec(0.5f, 0.25f, 0), true, 128 },
            { "envpass off", 8, 0, { 200, 0, 0 }, { 0, 0, 200 }, vec(0.25f, 0.25f, 0.25f), true, 255 },
            { "envpass off, few units", 2, 0, { 200, 0, 0 }, { 0, 0, 200 }, vec(0.25f, 0.25f, 0.25f), true, 255 },
        };
        int oldunits = maxtmus, oldenvpass = envpass;
        bool oldbc = hasBC;
        for(const auto &k : cases)
        {
            SCOPED_TRACE(k.what);
            if(!k.blendcolour && shaderpath()) continue;
            emptyworld(10);
            envslot(1, k.diffuse, k.cube, k.scale, k.alpha);
            if(!shaderpath()) maxtmus = min(oldunits, k.units);
            envpass = k.envpass;
            hasBC = oldbc && k.blendcolour;
            rgb c = wallcentre();
            maxtmus = oldunits;
            envpass = oldenvpass;
            hasBC = oldbc;
            rgb d = { lit(k.diffuse.r, unlitcolour().x), lit(k.diffuse.g, unlitcolour().y), lit(k.diffuse.b, unlitcolour().z) };
            rgb want = d;
            // The GLSL shader reflects whatever envpass says.
            if(k.envpass || shaderpath())
            {
                vec e = blendedscale(k.scale, hasBC && k.blendcolour, k.alpha);
                want = { mix(d.r, k.cube.r, e.x), mix(d.g, k.cube.g, e.y), mix(d.b, k.cube.b, e.z) };
            }
            EXPECT_TRUE(near(c, want, 3)) << path();
        }
    }

    // A reflecting slot beside a glowing one, drawn one after the other on
    // the same glow unit: the unit turns from reflecting back to glowing,
    // so each half of the wall shows its own colour.
    TEST_F(envmapping, theglowunitturnsbackfromreflectingtoglowing)
    {
        const rgb d = { 200, 0, 0 }, cube = { 0, 0, 200 };
        const float e = 0.5f;
        int oldunits = maxtmus;
        for(int units : { 8, 2 })
        {
            SCOPED_TRACE(units);
            emptyworld(10);
            envslot(1, d, cube, vec(e, e, e));
            defineslot(2, { { TEX_DIFFUSE, flattexture("glowbase", { 100, 0, 0 }) },
                            { TEX_GLOW, flattexture("glow", { 0, 0, 200 }) } }, "glowworld");
            for(int x = 256; x < 768; x += 64) for(int z = 256; z < 768; z += 64) solid(x, 512, z, 64, x < 512 ? 1 : 2);
            allchanged(false);
            place(vec(512, 300, 512), 0);
            if(!shaderpath()) maxtmus = min(oldunits, units);
            draw();
            maxtmus = oldunits;
            // Looking along +y, world +x shows on the left of the screen:
            // the reflecting cells (lower x) on the right.
            rgb reflecting = pixel(3 * W / 4, H / 2), glowing = pixel(W / 4, H / 2);
            rgb lit0 = { lit(d.r, unlitcolour().x), lit(d.g, unlitcolour().y), lit(d.b, unlitcolour().z) };
            EXPECT_TRUE(near(reflecting, { mix(lit0.r, cube.r, e), mix(lit0.g, cube.g, e), mix(lit0.b, cube.b, e) }, 3)) << path();
            EXPECT_TRUE(near(glowing, { lit(100, unlitcolour().x), 0, 200 }, 3)) << path();
        }
    }

    // A reflecting slot without a cube map of its own reflects the one its
    // faces were given, here the sky's (no environment-map entities): the
    // same mix, through the glow unit, the pass of its own and the shader.
    TEST_F(envmapping, aslotwithoutitsowncubemapreflectsthesky)
    {
        const rgb d = { 200, 0, 0 }, sky = { 0, 200, 0 };
        const float e = 0.5f;
        // The sky box's cube map is found in the table under its side
        // pattern, "data/" + name + "_*.jpg" in the table's normal form.
        Texture *skymap = flatcubemap("sky", sky);
        string pattern;
        copystring(pattern, "data/geomtestsky_*.jpg");
        ::path(pattern);
        if(!textures.access(pattern))
        {
            char *key = newstring(pattern);
            textures[key] = *skymap;
            textures[key].name = key;
        }
        initenvmaps("geomtestsky");
        ASSERT_EQ(lookupenvmap(ushort(EMID_SKY)), skymap->id);
        int oldunits = maxtmus;
        for(int units : { 8, 2 })
        {
            SCOPED_TRACE(units);
            emptyworld(10);
            Slot &s = envslot(1, d, sky, vec(e, e, e));
            s.sts.setsize(1);
            s.texmask = 1 << TEX_DIFFUSE;
            if(!shaderpath()) maxtmus = min(oldunits, units);
            rgb c = wallcentre();
            maxtmus = oldunits;
            rgb lit0 = { lit(d.r, unlitcolour().x), lit(d.g, unlitcolour().y), lit(d.b, unlitcolour().z) };
            EXPECT_TRUE(near(c, { mix(lit0.r, sky.r, e), mix(lit0.g, sky.g, e), mix(lit0.b, sky.b, e) }, 3)) << path();
        }
        clearenvmaps();
    }

    // A reflecting transparent cube (front alpha a) before a wall G. The
    // fixed path blends the face by a, then the reflection over that by e:
    // e * C + (1 - e) * (a * D + (1 - a) * G). The GLSL shader mixes the
    // face's colour, already scaled by a, with C by e and adds what lies
    // behind by 1 - a: (1 - e) * a * D + e * C + (1 - a) * G.
    TEST_F(envmapping, atransparentfacereflectsoverwhatitblends)
    {
        const rgb d = { 255, 0, 0 }, g = { 0, 255, 0 }, cube = { 0, 0, 255 };
        const float a = 0.5f, e = 0.5f;
        Slot &glass = envslot(1, d, cube, vec(e, e, e));
        glass.variants->alphafront = a;
        glass.variants->alphaback = 0;
        flatslot(2, g);
        for(int x = 256; x < 768; x += 64) for(int z = 256; z < 768; z += 64) solid(x, 704, z, 64, 2);
        solid(448, 512, 448, 128, 1).material = MAT_ALPHA;
        allchanged(false);
        place(vec(512, 300, 512), 0);
        draw();
        auto fixed = [&](int dc, int gc, int cc) { return mix(int(a * dc + (1 - a) * gc + 0.5f), cc, e); };
        auto glsl = [&](int dc, int gc, int cc) { return int((1 - e) * a * dc + e * cc + (1 - a) * gc + 0.5f); };
        rgb want = shaderpath() ? rgb{ glsl(d.r, g.r, cube.r), glsl(d.g, g.g, cube.g), glsl(d.b, g.b, cube.b) }
                                : rgb{ fixed(d.r, g.r, cube.r), fixed(d.g, g.g, cube.g), fixed(d.b, g.b, cube.b) };
        EXPECT_TRUE(near(pixel(W / 2, H / 2), want, 4)) << path();
    }

    // The pass of its own draws each array of the wall once more than the
    // glow unit does; with envpass off neither reflects and the draws are
    // the plain wall's.
    TEST_F(envmapping, thereflectionpassdrawseacharrayoncemore)
    {
        if(shaderpath() || maxtmus < 3) GTEST_SKIP() << "the reflection pass is the fixed path's with 3 texture units";
        int oldunits = maxtmus, oldenvpass = envpass;
        struct { int units, envpass, draws; } runs[] = { { 8, 1, 0 }, { 2, 1, 0 }, { 2, 0, 0 } };
        int arrays = 0;
        for(auto &r : runs)
        {
            emptyworld(10);
            envslot(1, { 200, 0, 0 }, { 0, 0, 200 }, vec(0.25f, 0.25f, 0.25f));
            maxtmus = r.units;
            envpass = r.envpass;
            wallcentre();
            r.draws = glde;
            arrays = wallarrays();
            maxtmus = oldunits;
            envpass = oldenvpass;
        }
        ASSERT_GT(arrays, 0);
        EXPECT_EQ(runs[1].draws - runs[0].draws, arrays) << "one more draw per array in the reflection pass";
        EXPECT_EQ(runs[2].draws, runs[0].draws) << "envpass off draws the plain wall";
    }

    // After a frame with a reflecting slot no unit is left reflecting: unit
    // 0 active, no cube map, generation, normal array or 2D texture of a
    // later unit left on.
    TEST_F(envmapping, thepassesleavenoreflectionstatebehind)
    {
        int oldunits = maxtmus;
        for(int units : { 8, 2 })
        {
            SCOPED_TRACE(units);
            emptyworld(10);
            envslot(1, { 200, 0, 0 }, { 0, 0, 200 }, vec(0.25f, 0.25f, 0.25f));
            if(!shaderpath()) maxtmus = min(oldunits, units);
            wallcentre();
            maxtmus = oldunits;
            GLint active = 0;
            glGetIntegerv(GL_ACTIVE_TEXTURE_ARB, &active);
            EXPECT_EQ(active, GL_TEXTURE0_ARB);
            EXPECT_FALSE(glIsEnabled(GL_NORMAL_ARRAY));
            for(int unit = 0; unit < min(oldunits, 8); unit++)
            {
                glActiveTexture_(GL_TEXTURE0_ARB + unit);
                EXPECT_FALSE(glIsEnabled(GL_TEXTURE_CUBE_MAP_ARB)) << "unit " << unit;
                EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_S) || glIsEnabled(GL_TEXTURE_GEN_T) ||
                             glIsEnabled(GL_TEXTURE_GEN_R)) << "unit " << unit;
                if(unit) { EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D)) << "unit " << unit; }
            }
            glActiveTexture_(GL_TEXTURE0_ARB);
            EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        }
    }
}
