// The fixture of the geometry tests: a world built in the test, texture
// slots of flat colours made in memory, a camera, and one frame drawn on the
// render path KORVEX_SHADERPATH names, read back texel by texel.
#ifndef KORVEX_TEST_GEOMFIXTURE_H
#define KORVEX_TEST_GEOMFIXTURE_H

#include "cameraworld.h"
#include "shaderenv.h"
#include "glcaps.h"
#include "renderer.h"
#include "renderframe.h"
#include "physics.h"
#include "texture.h"
#include "shader.h"
#include "lightmap.h"
#include "lighting.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace geomtest
{
    using namespace vaworlds;
    const int W = shaderenv::WIDTH, H = shaderenv::HEIGHT;

    struct rgb
    {
        int r, g, b;
    };

    // The lit colour of a diffuse channel d under a lightmap channel l.
    inline int lit(int d, int l) { return min(255, d * l * 2 / 255); }

    // The lightmap colour of faces without a page: the bright level while
    // the world has no lightmaps (as here), else the ambient colour.
    inline bvec unlitcolour()
    {
        return brightengeom ? bvec(fullbrightlevel, fullbrightlevel, fullbrightlevel) : ambientcolor;
    }

    // A texture of one colour, made once per name and kept by the table;
    // with an alpha below 255 it has an alpha channel of that value.
    inline Texture *flattexture(const char *name, rgb c, int alpha = 255)
    {
        defformatstring(key)("<geomtest>%s", name);
        Texture *t = textures.access(key);
        if(t) return t;
        int bpp = alpha < 255 ? 4 : 3;
        ImageData img(4, 4, bpp);
        loopi(16)
        {
            uchar *texel = &img.data[i * bpp];
            texel[0] = uchar(c.r);
            texel[1] = uchar(c.g);
            texel[2] = uchar(c.b);
            if(bpp > 3) texel[3] = uchar(alpha);
        }
        return newtexture(nullptr, key, img, 0, false);
    }

    // One lightmap page whose texture follows the reserved ones: the 8 x 8
    // texels at its corner, where the wall's surfaces lie, of one colour,
    // the rest of another; with an alpha (0..255) the page carries it in
    // every texel.
    inline void cornerpage(rgb corner, rgb rest, int alpha = -1)
    {
        resetlightmaps();
        LightMap &lm = lightmaps.add();
        lm.type = alpha >= 0 ? LM_DIFFUSE | LM_ALPHA : LM_DIFFUSE;
        lm.bpp = alpha >= 0 ? 4 : 3;
        lm.tex = LMID_RESERVED;
        lm.offsetx = lm.offsety = 0;
        lm.data = new uchar[lm.datasize()];
        loopi(LM_PACKW * LM_PACKH)
        {
            rgb c = i % LM_PACKW < 8 && i / LM_PACKW < 8 ? corner : rest;
            uchar *t = &lm.data[lm.bpp * i];
            t[0] = uchar(c.r);
            t[1] = uchar(c.g);
            t[2] = uchar(c.b);
            if(alpha >= 0) t[3] = uchar(alpha);
        }
        lightmapversion++;
    }

    inline void uniformpage(rgb c, int alpha = -1) { cornerpage(c, c, alpha); }

    // A cube map whose six sides are all one colour, made once per name, so
    // that whatever direction a reflection samples it gives that colour.
    inline Texture *flatcubemap(const char *name, rgb c)
    {
        defformatstring(key)("<geomtest-cube>%s", name);
        Texture *t = textures.access(key);
        if(t) return t;
        char *k = newstring(key);
        t = &textures[k];
        t->name = k;
        t->type = Texture::CUBEMAP;
        t->w = t->h = t->xs = t->ys = 4;
        t->bpp = 3;
        t->clamp = 3;
        uchar side[4 * 4 * 3];
        loopi(16)
        {
            side[i * 3] = uchar(c.r);
            side[i * 3 + 1] = uchar(c.g);
            side[i * 3 + 2] = uchar(c.b);
        }
        glGenTextures(1, &t->id);
        loopi(6) createtexture(i ? 0 : t->id, 4, 4, side, 3, 1, GL_RGB, GL_TEXTURE_CUBE_MAP_POSITIVE_X_ARB + i);
        return t;
    }

    struct geomfixture : cameraworld::cameratest
    {
        void SetUp() override
        {
            cameratest::SetUp();
            fov = 90;
            makeslots(4);
        }

        void TearDown() override
        {
            loopv(slots) resetslot(*slots[i]);
            cameratest::TearDown();
        }

        static void resetslot(Slot &s)
        {
            s.sts.setsize(0);
            s.texmask = 0;
            s.shader = nullptr;
            s.ffenv = false;
            s.loaded = false;
            if(s.variants) s.variants->reset();
        }

        // Slot index with its layers (type and texture each), drawn by the
        // named world shader on the GLSL path.
        static Slot &defineslot(int index, const std::vector<std::pair<int, Texture *>> &layers,
                                const char *shadername = "stdworld")
        {
            Slot &s = *slots[index];
            resetslot(s);
            for(const auto &l : layers)
            {
                Slot::Tex &t = s.sts.add();
                t.type = l.first;
                t.t = l.second;
                copystring(t.name, l.second->name);
                s.texmask |= 1 << l.first;
            }
            s.shader = lookupshaderbyname(shadername);
            s.loaded = true;
            return s;
        }

        // Every face of the cells of a wall across the view at y = 512 lit
        // from that page. With blend, each face is a blended pair: its
        // variant's layer slot drawn opaque underneath (from the extra
        // surfaces), the face's own slot blended over it by the alpha of
        // the page, both lit from the same page.
        static void litwall(int slot = 1, bool blend = false)
        {
            surfaceinfo surfs[12];
            memset(surfs, 0, sizeof(surfs));
            loopi(12)
            {
                surfs[i].w = surfs[i].h = 8;
                surfs[i].lmid = LMID_RESERVED;
                surfs[i].layer = blend && i < 6 ? LAYER_BLEND : LAYER_TOP;
            }
            for(int x = 256; x < 768; x += 64) for(int z = 256; z < 768; z += 64)
                newsurfaces(solid(x, 512, z, 64, slot), surfs, blend ? 12 : 6);
        }

        // A slot of a flat diffuse colour that reflects a flat cube map by
        // the scale e (per channel), marked for the fixed path's reflection.
        // A diffuse alpha below 255 masks the reflection on the fixed path.
        static Slot &envslot(int index, rgb diffuse, rgb cube, const vec &e, int alpha = 255)
        {
            defformatstring(name)("env%d_%d_%d_%d", diffuse.r, diffuse.g, diffuse.b, alpha);
            defformatstring(cubename)("%d_%d_%d", cube.r, cube.g, cube.b);
            Slot &s = defineslot(index, { { TEX_DIFFUSE, flattexture(name, diffuse, alpha) },
                                          { TEX_ENVMAP, flatcubemap(cubename, cube) } }, "envworld");
            s.ffenv = true;
            // As the texture commands give it: a parameter of the variant,
            // which the shader reads and the variant takes when linked.
            ShaderParam p = { getshaderparamname("envscale"), SHPARAM_LOOKUP, -1, -1, { e.x, e.y, e.z, 0 } };
            s.variants->params.add(p);
            s.variants->linked = false;
            s.variants->envscale = e;
            return s;
        }

        static Slot &flatslot(int index, rgb c)
        {
            defformatstring(name)("%d_%d_%d", c.r, c.g, c.b);
            return defineslot(index, { { TEX_DIFFUSE, flattexture(name, c) } });
        }

        void draw()
        {
            shaderenv::drawframe();
        }

        static rgb pixel(int x, int y)
        {
            std::vector<unsigned char> p = shaderenv::pixel(x, y);
            return { p[0], p[1], p[2] };
        }

        static std::vector<unsigned char> frame()
        {
            std::vector<unsigned char> f(W * H * 3);
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            glReadPixels(0, 0, W, H, GL_RGB, GL_UNSIGNED_BYTE, f.data());
            return f;
        }

        static std::string path() { return shaderenv::glslpath() ? "GLSL" : "fixed-function"; }
    };

    inline ::testing::AssertionResult near(rgb got, rgb want, int tolerance)
    {
        if(abs(got.r - want.r) <= tolerance && abs(got.g - want.g) <= tolerance && abs(got.b - want.b) <= tolerance)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "got " << got.r << " " << got.g << " " << got.b << ", want "
                                             << want.r << " " << want.g << " " << want.b;
    }
}

#endif
