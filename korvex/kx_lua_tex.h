// The texture family of CAPI: the functions whose texture operations exist
// (reloading a texture, DDS generation and the two normal-map converters).
// Included once, by kx_lua.cpp, at this family's place in CAPI.
#ifdef CLIENT
#include "texture.h"

namespace lua_binds
{
    // Grey images become RGB first, so that every pixel has three channels.
    static bool loadrgbimage(const char *name, ImageData &image)
    {
        if(!loadimage(name, image)) return false;
        if(image.bpp < 3) forcergbimage(image);
        return true;
    }

    static const uchar *pixelat(const ImageData &image, int x, int y)
    {
        return &image.data[y * image.pitch + x * image.bpp];
    }

    // Green is inverted; further channels are dropped.
    static void flipnormalmapy(const char *destfile, const char *normalfile)
    {
        ImageData normal;
        if(!loadrgbimage(normalfile, normal)) return;
        ImageData flipped(normal.w, normal.h, 3);
        loop(y, normal.h) loop(x, normal.w)
        {
            const uchar *src = pixelat(normal, x, y);
            uchar *dst = &flipped.data[(y * normal.w + x) * 3];
            dst[0] = src[0];
            dst[1] = 255 - src[1];
            dst[2] = src[2];
        }
        saveimage(destfile, guessimageformat(destfile, IMG_TGA), flipped, false);
    }

    static vec unitvector(const uchar *p)
    {
        return vec(p[0] * (2 / 255.0f) - 1, p[1] * (2 / 255.0f) - 1, p[2] * (2 / 255.0f) - 1);
    }

    // Folds the normals of a height-derived map into a normal map.
    static void mergenormalmaps(const char *heightfile, const char *normalfile)
    {
        ImageData height, normal;
        if(!loadrgbimage(heightfile, height) || !loadrgbimage(normalfile, normal)) return;
        if(height.w != normal.w || height.h != normal.h) return;
        ImageData merged(normal.w, normal.h, 3);
        loop(y, normal.h) loop(x, normal.w)
        {
            vec n = unitvector(pixelat(height, x, y)).add(unitvector(pixelat(normal, x, y)).mul(2)).normalize();
            uchar *dst = &merged.data[(y * normal.w + x) * 3];
            loopk(3) dst[k] = uchar((n[k] + 1) * 255 / 2);
        }
        saveimage(normalfile, guessimageformat(normalfile, IMG_TGA), merged, false);
    }
}

LUA_BIND(reloadtex)
{
    reloadtex(e.get<const char *>(1, ""));
}

LUA_BIND(gendds)
{
    const char *infile = e.get<const char *>(1, ""), *outfile = e.get<const char *>(2, "");
    gendds(infile, outfile);
}

LUA_BIND(flipnormalmapy)
{
    const char *destfile = e.get<const char *>(1, ""), *normalfile = e.get<const char *>(2, "");
    lua_binds::flipnormalmapy(destfile, normalfile);
}

LUA_BIND(mergenormalmaps)
{
    const char *heightfile = e.get<const char *>(1, ""), *normalfile = e.get<const char *>(2, "");
    lua_binds::mergenormalmaps(heightfile, normalfile);
}
#else
LUA_BIND_STUB(reloadtex)
LUA_BIND_STUB(gendds)
LUA_BIND_STUB(flipnormalmapy)
LUA_BIND_STUB(mergenormalmaps)
#endif
