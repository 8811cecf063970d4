// The texture family of CAPI: texture slots and their variant properties,
// the texture and material resets, variant compaction, the hidden-face
// repair, texture reloading, DDS generation and the two normal-map
// converters. Included once, by kx_lua_capi.cpp, at this family's place in CAPI.
#include "editor.h"
#include "gameprotocol.h"
#include "netclient.h"
#include "texture.h"
#include "vslot.h"
#include "renderdata.h"
#include "octa.h"
#ifdef CLIENT

namespace lua_binds
{
    // The slot the property commands change: the last one begun.
    static Slot *lastslot() { return slots.empty() ? nullptr : slots.last(); }

    // Sets a property of the last slot's base variant and copies it to the
    // slot's other variants.
    template<class F> static void setbaseproperty(int bit, F set)
    {
        Slot *s = lastslot();
        // Without a slot, or with one that has no base variant yet, the command is dropped
        // silently and set never runs.
        if(!s || !s->variants) return;
        set(*s->variants);
        // VSLOT_ constants are bit numbers, so the shift builds the mask naming the one changed
        // property; a wrong bit would leave the other variants with the old value.
        propagatevslot(s->variants, 1 << bit);
    }

    // NaN fails the first comparison and so becomes 0 instead of passing through.
    static float clamp01(float v) { return v > 0 ? (v < 1 ? v : 1) : 0; }
    // Grey images become RGB first, so that every pixel has three channels.
    static bool loadrgbimage(const char *name, ImageData &image)
    {
        if(!loadimage(name, image)) return false;
        if(image.bpp < 3) forcergbimage(image);
        return true;
    }

    static const uchar *pixelat(const ImageData &image, int x, int y)
    {
        // Rows are stepped by pitch, not by width times bpp, as a loaded image may pad its rows.
        // Nothing checks the bounds: x and y must lie inside the image.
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
            // The output is packed at three bytes a pixel: with a width of 4, pixel (1, 2) starts
            // at byte (2 * 4 + 1) * 3 = 27.
            uchar *dst = &flipped.data[(y * normal.w + x) * 3];
            dst[0] = src[0];
            dst[1] = 255 - src[1];
            dst[2] = src[2];
        }
        saveimage(destfile, guessimageformat(destfile, IMG_TGA), flipped, false);
    }

    static vec unitvector(const uchar *p)
    {
        // Maps a byte to -1..1: 0 gives -1 and 255 gives 1. No byte gives exactly 0; 127 and 128
        // fall just either side of it.
        return vec(p[0] * (2 / 255.0f) - 1, p[1] * (2 / 255.0f) - 1, p[2] * (2 / 255.0f) - 1);
    }

    // Folds the normals of a height-derived map into a normal map.
    static void mergenormalmaps(const char *heightfile, const char *normalfile)
    {
        ImageData height, normal;
        if(!loadrgbimage(heightfile, height) || !loadrgbimage(normalfile, normal)) return;
        // One x and y index both images, so differing sizes are refused and the normal map stays
        // as it was.
        if(height.w != normal.w || height.h != normal.h) return;
        ImageData merged(normal.w, normal.h, 3);
        loop(y, normal.h) loop(x, normal.w)
        {
            // The existing normal map weighs twice as much as the height-derived one: (0, 0, 1)
            // with (1, 0, 0) sums to (2, 0, 1), about (0.89, 0, 0.45) once normalized.
            vec n = unitvector(pixelat(height, x, y)).add(unitvector(pixelat(normal, x, y)).mul(2)).normalize();
            uchar *dst = &merged.data[(y * normal.w + x) * 3];
            // The reverse of unitvector, rounding down: -1 becomes 0, 0 becomes 127 and 1 becomes
            // 255.
            loopk(3) dst[k] = uchar((n[k] + 1) * 255 / 2);
        }
        // The result replaces the normal map that was read, so a second run folds the heights in
        // again.
        saveimage(normalfile, guessimageformat(normalfile, IMG_TGA), merged, false);
    }
}


LUA_BIND(texturereset)
{
    texturereset(0);
}

LUA_BIND(texture)
{
    const char *type = e.get<const char *>(1, ""), *name = e.get<const char *>(2, "");
    int rot = e.get<int>(3), xoffset = e.get<int>(4), yoffset = e.get<int>(5);
    float scale = e.get<float>(6, 1.0f);
    int forcedindex = e.get<int>(7);
    texture(type, name, rot, xoffset, yoffset, scale, forcedindex);
}

LUA_BIND(materialreset)
{
    if(!var::overridevars && !game::allowedittoggle()) return;
    loopi(MATF_VOLUMESLOTS) materialslots[i].reset();
}

LUA_BIND(compactvslots)
{
    if(nompedit && multiplayer(true)) return;
    compactvslots();
    // Compaction can renumber the variants that world faces refer to, so what was built from the
    // world is refreshed afterwards.
    allchanged();
}

LUA_BIND(fixinsidefaces)
{
    if(noedit(true, true) || (nompedit && multiplayer(true))) return;
    int tex = e.get<int>(1);
    // Index 0 and indices without a variant fall back to 1.
    if(!tex || !vslots.inrange(tex)) tex = 1;
    // The walk starts at the root's eight children, each half the world wide: 512 for a world of
    // 1024.
    fixinsidefaces(worldroot, ivec(0, 0, 0), worldsize >> 1, tex);
    allchanged();
}

LUA_BIND(autograss)
{
    Slot *s = lua_binds::lastslot();
    if(!s) return;
    // The old name is freed and cleared first, so a call without a string turns autograss off.
    DELETEA(s->autograss);
    if(e.is<const char *>(1)) s->autograss = newstring(makerelpath("data", e.get<const char *>(1, ""), nullptr, "<ffskip><premul>"));
}

LUA_BIND(texscroll)
{
    // Scripts give thousandths: 500 becomes 0.5.
    float scrolls = e.get<float>(1) / 1000.0f, scrollt = e.get<float>(2) / 1000.0f;
    lua_binds::setbaseproperty(VSLOT_SCROLL, [&](VSlot &vs) { vs.scrollS = scrolls; vs.scrollT = scrollt; });
}

LUA_BIND(texoffset)
{
    int x = max(e.get<int>(1), 0), y = max(e.get<int>(2), 0);
    lua_binds::setbaseproperty(VSLOT_OFFSET, [&](VSlot &vs) { vs.xoffset = x; vs.yoffset = y; });
}

LUA_BIND(texrotate)
{
    int rot = clamp(e.get<int>(1), 0, int(MAXVSLOTROTATION));
    lua_binds::setbaseproperty(VSLOT_ROTATION, [&](VSlot &vs) { vs.rotation = rot; });
}

LUA_BIND(texscale)
{
    float scale = e.get<float>(1);
    // Written as a negation so that NaN, like zero and negative scales, becomes 1.
    if(!(scale > 0)) scale = 1;
    lua_binds::setbaseproperty(VSLOT_SCALE, [&](VSlot &vs) { vs.scale = scale; });
}

LUA_BIND(texlayer)
{
    Slot *s = lua_binds::lastslot();
    if(!s || !s->variants) return;
    int layer = e.get<int>(1);
    // A negative layer counts back from the last slot: with 10 slots, -1 gives 8, and -20 stops at
    // 0.
    if(layer < 0) layer = max(slots.length() - 1 + layer, 0);
    DELETEA(s->layermaskname);
    if(e.is<const char *>(2)) s->layermaskname = newstring(path(makerelpath("data", e.get<const char *>(2, "")), true));
    s->layermaskmode = e.get<int>(3);
    float scale = e.get<float>(4);
    s->layermaskscale = scale > 0 ? scale : 1;
    // Only the layer index belongs to the variants and needs propagating; the mask's name, mode
    // and scale sit on the slot itself.
    lua_binds::setbaseproperty(VSLOT_LAYER, [&](VSlot &vs) { vs.layer = layer; });
}

LUA_BIND(texalpha)
{
    float front = lua_binds::clamp01(e.get<float>(1)), back = lua_binds::clamp01(e.get<float>(2));
    lua_binds::setbaseproperty(VSLOT_ALPHA, [&](VSlot &vs) { vs.alphafront = front; vs.alphaback = back; });
}

LUA_BIND(texcolor)
{
    vec color(lua_binds::clamp01(e.get<float>(1)), lua_binds::clamp01(e.get<float>(2)), lua_binds::clamp01(e.get<float>(3)));
    lua_binds::setbaseproperty(VSLOT_COLOR, [&](VSlot &vs) { vs.colorscale = color; });
}

LUA_BIND(texffenv)
{
    Slot *s = lua_binds::lastslot();
    // This flag is the slot's own, so it needs neither a base variant nor propagation.
    if(s) s->ffenv = e.get<int>(1) > 0;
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
    // The second file is both input and output, unlike flipnormalmapy, whose destination comes
    // first.
    const char *heightfile = e.get<const char *>(1, ""), *normalfile = e.get<const char *>(2, "");
    lua_binds::mergenormalmaps(heightfile, normalfile);
}

LUA_BIND(filltexlist)
{
    filltexlist();
}

LUA_BIND(getnumslots)
{
    e.push(slots.length());
}
#else
// Builds without CLIENT get a stub for each binding above, so a command added there needs its line
// here too.
LUA_BIND_STUB(texturereset)
LUA_BIND_STUB(texture)
LUA_BIND_STUB(materialreset)
LUA_BIND_STUB(compactvslots)
LUA_BIND_STUB(fixinsidefaces)
LUA_BIND_STUB(autograss)
LUA_BIND_STUB(texscroll)
LUA_BIND_STUB(texoffset)
LUA_BIND_STUB(texrotate)
LUA_BIND_STUB(texscale)
LUA_BIND_STUB(texlayer)
LUA_BIND_STUB(texalpha)
LUA_BIND_STUB(texcolor)
LUA_BIND_STUB(texffenv)
LUA_BIND_STUB(reloadtex)
LUA_BIND_STUB(gendds)
LUA_BIND_STUB(flipnormalmapy)
LUA_BIND_STUB(mergenormalmaps)
LUA_BIND_STUB(filltexlist)
LUA_BIND_STUB(getnumslots)
#endif
