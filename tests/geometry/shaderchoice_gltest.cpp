// Which shader draws a slot, judged by what lands on the screen: shaders of
// the test's own paint one flat colour per variant row, so the colour at the
// wall's centre names the row that drew it. In the glare scene a slot
// without a glare variant gives no glare (black); a fading water view takes
// the water row where the slot's shader has one. Also: the depth pass cut
// where GLSL and other slots meet, the vertex normals the lit pass hands to
// the shaders, and the falloff textures of the fixed path's dynamic lights.
#include "geomfixture.h"
#include "rendercull.h"
#include "renderva.h"
#include "environment.h"
#include "attenuation.h"
#include "lighting.h"
#include "glcount.h"
#include "lightmap.h"
#include "glcaps.h"
#include "renderframe.h"
#include "shader.h"
#include "vslot.h"
#include "renderdata.h"
#include "vaneeds.h"
#include "vtxarray.h"
#include "octa.h"

namespace
{
    using namespace geomtest;

    const char *const flatvs = "void main(void) { gl_Position = ftransform(); }";

    std::string paint(rgb c)
    {
        char ps[128];
        snprintf(ps, sizeof(ps), "void main(void) { gl_FragColor = vec4(%d.0/255.0, %d.0/255.0, %d.0/255.0, 1.0); }",
                 c.r, c.g, c.b);
        return ps;
    }

    // A shader painting base, with a variant painting each colour in its row
    // (of the type given: an option row takes its column from the lights).
    Shader *rowshader(const char *name, rgb base, const std::vector<std::pair<int, rgb>> &rows,
                      int varianttype = SHADER_GLSLANG)
    {
        if(Shader *s = lookupshaderbyname(name)) return s;
        shader(SHADER_GLSLANG, name, flatvs, paint(base).c_str());
        for(const auto &r : rows) variantshader(varianttype, name, r.first, flatvs, paint(r.second).c_str());
        return lookupshaderbyname(name);
    }

    const rgb RED = { 255, 0, 0 }, GREEN = { 0, 255, 0 }, BLUE = { 0, 0, 255 }, BLACK = { 0, 0, 0 };

    struct shaderchoice : geomfixture
    {
        bool oldglaring = glaring, oldfading = fading;

        void TearDown() override
        {
            glaring = oldglaring;
            fading = oldfading;
            resetlightmaps();
            geomfixture::TearDown();
        }

        void wall(int slot, int y = 512)
        {
            for(int x = 256; x < 768; x += 64) for(int z = 256; z < 768; z += 64) solid(x, y, z, 64, slot);
        }

        rgb centre()
        {
            allchanged(false);
            place(vec(512, 300, 512), 0);
            draw();
            return pixel(W / 2, H / 2);
        }
    };

    Slot &shaderslot(int index, Shader *s)
    {
        Slot &slot = geomfixture::flatslot(index, { 200, 200, 200 });
        slot.shader = s;
        return slot;
    }

    // Row 4 holds the glare variants, row 2 the water-fade ones.
    TEST_F(shaderchoice, theglaresceneandfadingviewspicktheirrowsorfallback)
    {
        if(!shaderpath()) GTEST_SKIP() << "shader rows exist on the GLSL path only";
        Shader *both = rowshader("choiceboth", RED, { { 4, BLUE }, { 2, GREEN } });
        Shader *none = rowshader("choicenone", RED, {});
        ASSERT_TRUE(both && none);
        ASSERT_EQ(both->variants[4].length(), 1);
        ASSERT_EQ(both->variants[2].length(), 1);
        struct { const char *what; Shader *s; bool glaring, fading; rgb want; } cases[] = {
            { "plain view", both, false, false, RED },
            { "glare, with a glare variant", both, true, false, BLUE },
            { "glare, without one: no glare", none, true, false, BLACK },
            { "glare, the standard world shader", stdworldshader, true, false, BLACK },
            { "fading, with a water variant", both, false, true, GREEN },
            { "fading, without one: the shader itself", none, false, true, RED },
        };
        for(const auto &k : cases)
        {
            SCOPED_TRACE(k.what);
            emptyworld(10);
            shaderslot(1, k.s);
            wall(1);
            glaring = k.glaring;
            fading = k.fading;
            EXPECT_TRUE(near(centre(), k.want, 2));
        }
    }

    // Transparent faces are never drawn by the water row, and in the glare
    // scene they cover the glare behind them by their alpha: black at 0.5
    // over a blue glare wall leaves half of its blue.
    TEST_F(shaderchoice, transparentfacesskipthewaterrowandcovertheglarebytheiralpha)
    {
        if(!shaderpath()) GTEST_SKIP() << "shader rows exist on the GLSL path only";
        Shader *both = rowshader("choiceboth", RED, { { 4, BLUE }, { 2, GREEN } });
        ASSERT_TRUE(both);
        struct { const char *what; bool glaring, fading; rgb want; } cases[] = {
            { "fading", false, true, RED },
            { "glare", true, false, { 0, 0, 128 } },
        };
        for(const auto &k : cases)
        {
            SCOPED_TRACE(k.what);
            emptyworld(10);
            Slot &front = shaderslot(1, both);
            if(k.glaring) front.shader = stdworldshader;
            front.variants->alphafront = k.glaring ? 0.5f : 1;
            front.variants->alphaback = 0;
            shaderslot(2, both);
            wall(2, 704);
            solid(448, 512, 448, 128, 1).material = MAT_ALPHA;
            glaring = k.glaring;
            fading = k.fading;
            EXPECT_TRUE(near(centre(), k.want, 2));
        }
    }

    // A green slot blended by the page's alpha a = 128/255 over its red
    // layer slot, both lit at 128 (unit light under the doubling): red *
    // (1 - a) + green * a. In the glare scene the blended slot is drawn
    // black at the same alpha over the layer's blue glare, blue * (1 - a),
    // unless its shader has glare variants: then the second of its row, or
    // with an option row the column of the lights (none: the first).
    TEST_F(shaderchoice, ablendedlayerblendsbythepagealphaandcoverstheglarebyit)
    {
        Shader *both = rowshader("choiceboth", RED, { { 4, BLUE }, { 2, GREEN } });
        const rgb YELLOW = { 255, 255, 0 };
        Shader *two = rowshader("choicetwo", GREEN, { { 4, BLUE }, { 4, YELLOW } });
        Shader *option = rowshader("choiceoption", GREEN, { { 4, BLUE }, { 4, YELLOW } }, SHADER_GLSLANG | SHADER_OPTION);
        const int a = 128;
        struct { const char *what; bool glaring; Shader *top; rgb want; } cases[] = {
            { "plain view", false, nullptr, { 255 * (255 - a) / 255, lit(200, 128) * a / 255, 0 } },
            { "glare", true, nullptr, { 0, 0, 255 * (255 - a) / 255 } },
            { "glare, blended glare variant", true, two, YELLOW },
            { "glare, option row", true, option, BLUE },
        };
        for(const auto &k : cases)
        {
            if(k.glaring && !shaderpath()) continue;
            SCOPED_TRACE(k.what);
            emptyworld(10);
            Slot &top = flatslot(1, { 0, 200, 0 });
            if(k.top) top.shader = k.top;
            Slot &under = flatslot(2, RED);
            if(shaderpath()) under.shader = both;
            top.variants->layer = under.variants->index;
            uniformpage({ 128, 128, 128 }, a);
            litwall(1, true);
            glaring = k.glaring;
            EXPECT_TRUE(near(centre(), k.want, 3)) << path();
        }
    }

    // The lit pass gives the shader the faces' normals: a wall whose faces
    // carry the normal -y paints n * 0.5 + 0.5 = (0.5, 0, 0.5) (without the
    // normal array the shader would see GL's current normal, +z).
    TEST_F(shaderchoice, thelitpasshandsthefacenormalstotheshader)
    {
        if(!shaderpath()) GTEST_SKIP() << "only a program reads the normal array";
        if(!lookupshaderbyname("choicenormal"))
            shader(SHADER_GLSLANG, "choicenormal",
                   "varying vec3 n; void main(void) { gl_Position = ftransform(); n = gl_Normal; }",
                   "varying vec3 n; void main(void) { gl_FragColor = vec4(n * 0.5 + 0.5, 1.0); }");
        shaderslot(1, lookupshaderbyname("choicenormal"));
        // Every corner of every face gets the normal -y (bytes b = (n + 1) * 127.5).
        for(int x = 256; x < 768; x += 64) for(int z = 256; z < 768; z += 64)
        {
            cube &c = solid(x, 512, z, 64, 1);
            newnormals(c);
            loopi(6) loopk(4) c.ext->normals[i].normals[k] = bvec(128, 0, 128);
        }
        EXPECT_TRUE(near(centre(), { 128, 0, 128 }, 3));
        GLboolean normals = GL_TRUE;
        glGetBooleanv(GL_NORMAL_ARRAY, &normals);
        EXPECT_FALSE(normals) << "the passes switch the normal array off again";
    }

    // Fixed path: with shadow-map casters the shadow multipass runs (one
    // more blend change) but darkens nothing where no array receives the
    // shadow map, flat magenta for debugging or not.
    TEST_F(shaderchoice, theshadowmultipasswithoutreceiversleavesthepicture)
    {
        if(shaderpath()) GTEST_SKIP() << "a pass of the fixed path";
        flatslot(1, { 200, 100, 50 });
        wall(1);
        glcount::start();
        rgb plain = centre();
        int plainblends = glcount::calls("glBlendFunc");
        int oldshadowmap = shadowmap, olddbg = dbgffsm;
        void (*oldpass)() = shadowmapcasterpass;
        // A caster the map counts but places nowhere: no array can receive.
        shadowmapcasterpass = [] { shadowmapcasters = 1; };
        shadowmap = 1;
        for(int dbg : { 0, 1 })
        {
            SCOPED_TRACE(dbg);
            dbgffsm = dbg;
            glcount::start();
            EXPECT_TRUE(near(centre(), plain, 1));
            EXPECT_EQ(glcount::calls("glBlendFunc"), plainblends + 1);
            EXPECT_FALSE(glIsEnabled(GL_BLEND));
        }
        shadowmap = oldshadowmap;
        shadowmapcasterpass = oldpass;
        dbgffsm = olddbg;
    }

    // Runs of sets of one kind (the slot 2 kind or not) among count sets.
    int kindruns(const elementset *sets, int count)
    {
        int runs = count > 0 ? 1 : 0;
        for(int i = 1; i < count; i++) if((sets[i].texture == 2) != (sets[i - 1].texture == 2)) runs++;
        return runs;
    }

    // With the driver workaround the depth pass draws each run of sets of
    // one kind (GLSL slot or not) on its own: an array whose sets go GLSL,
    // other, GLSL makes two draws more than without it. The transparent
    // faces are laid down the same way, once per side, over their back and
    // front sets together.
    TEST_F(shaderchoice, thedepthpasssplitswhereglslandotherslotsalternate)
    {
        static Shader other;
        other.type = 0;
        for(bool transparent : { false, true })
        {
            SCOPED_TRACE(transparent ? "transparent" : "opaque");
            emptyworld(10);
            flatslot(1, { 200, 0, 0 });
            shaderslot(2, &other);
            flatslot(3, { 0, 0, 200 });
            int slot = 1;
            for(int x = 256; x < 768; x += 64) for(int z = 256; z < 768; z += 64, slot = slot % 3 + 1)
                solid(x, 512, z, 64, slot).material = transparent ? MAT_ALPHA : MAT_AIR;
            if(transparent) wall(1, 704);
            int oldzpass = zpass, oldbug = apple_glsldepth_bug;
            zpass = 1;
            int draws[2];
            loopi(2)
            {
                apple_glsldepth_bug = i;
                centre();
                centre();
                draws[i] = glde;
            }
            zpass = oldzpass;
            apple_glsldepth_bug = oldbug;
            int extra = 0, sides = 1;
            for(vtxarray *va = visibleva; va; va = va->next)
            {
                if(va->occluded != OCCLUDE_NOTHING) continue;
                if(!transparent) extra += max(kindruns(va->eslist, va->texs) - 1, 0);
                else extra += max(kindruns(va->eslist + va->texs + va->blends, va->alphaback + va->alphafront) - 1, 0);
                if(va->alphabacktris) sides = 2;
            }
            if(transparent) extra *= sides;
            EXPECT_GE(extra, 2) << "the wall mixes the kinds within an array";
            EXPECT_EQ(draws[1] - draws[0], extra) << path();
        }
    }

    // Texel (i, j) of the xy texture is 255 * max(0, 1 - x^2 - y^2) and texel
    // k of the z texture 255 * z^2, with x, y, z = 2 * texel / 63 - 1, both
    // truncated; the GL textures hold the same values.
    TEST_F(shaderchoice, thefalloffexelsfollowthesphere)
    {
        // x = y = -1/63: 1 - 2/3969 = 0.99950 -> 254.87; x = -31/63:
        // 1 - 961/3969 - 1/3969 = 0.75762 -> 193.19.
        struct { int i, j, want; } xy[] = { { 0, 0, 0 }, { 31, 31, 254 }, { 16, 31, 193 }, { 63, 31, 0 }, { 31, 0, 0 } };
        // z = -31/63: 961/3969 -> 61.74; z = 33/63: 1089/3969 -> 69.97.
        struct { int k, want; } z[] = { { 0, 255 }, { 63, 255 }, { 31, 0 }, { 16, 61 }, { 48, 69 } };
        std::vector<uchar> xytex(ATTENSIZE * ATTENSIZE), ztex(ATTENSIZE);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glBindTexture(GL_TEXTURE_2D, attenxytexture());
        glGetTexImage(GL_TEXTURE_2D, 0, GL_ALPHA, GL_UNSIGNED_BYTE, xytex.data());
        glBindTexture(GL_TEXTURE_1D, attenztexture());
        glGetTexImage(GL_TEXTURE_1D, 0, GL_ALPHA, GL_UNSIGNED_BYTE, ztex.data());
        glBindTexture(GL_TEXTURE_1D, 0);
        glBindTexture(GL_TEXTURE_2D, 0);
        for(const auto &c : xy)
        {
            EXPECT_EQ(attenxytexel(c.i, c.j), c.want) << c.i << " " << c.j;
            EXPECT_EQ(xytex[c.j * ATTENSIZE + c.i], c.want) << c.i << " " << c.j;
        }
        for(const auto &c : z)
        {
            EXPECT_EQ(attenztexel(c.k), c.want) << c.k;
            EXPECT_EQ(ztex[c.k], c.want) << c.k;
        }
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }

    // A GL reset releases them; the next use makes them again.
    TEST_F(shaderchoice, thefallofftexturesgowiththevertexarrays)
    {
        uint xy = attenxytexture(), z = attenztexture();
        ASSERT_TRUE(glIsTexture(xy) && glIsTexture(z));
        cleanupva();
        EXPECT_FALSE(glIsTexture(xy));
        EXPECT_FALSE(glIsTexture(z));
        EXPECT_TRUE(glIsTexture(attenxytexture()));
        EXPECT_TRUE(glIsTexture(attenztexture()));
        allchanged(false);
    }
}
