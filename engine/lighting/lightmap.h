// The lightmap pages of the world: 512x512 texel images onto which the
// lightmaps of cube faces are packed. Lighting computes and packs them; the
// map file stores them as they are, so a page keeps its bytes unchanged.
#ifndef KORVEX_LIGHTMAP_H
#define KORVEX_LIGHTMAP_H

#include "cube.h"
#include "octa.h"

enum
{
    LM_DIFFUSE = 0,
    LM_BUMPMAP0,
    LM_BUMPMAP1,
    LM_TYPE = 0x0F,

    LM_ALPHA = 1 << 4,
    LM_FLAGS = 0xF0
};

enum { LM_PACKW = 512, LM_PACKH = 512 };

// A surface's lmid is one byte, so at most this many pages can be named.
enum { MAXLIGHTMAPS = 256 - LMID_RESERVED };

struct LightMap
{
    int type, bpp, tex, offsetx, offsety;
    uint lightmaps, lumels;
    int unlitx, unlity;
    uchar *data;

    LightMap() : type(LM_DIFFUSE), bpp(3), tex(-1), offsetx(-1), offsety(-1), lightmaps(0), lumels(0),
                 unlitx(-1), unlity(-1), data(nullptr)
    {}

    // Pages with alpha carry a fourth byte, except the direction pages.
    static int bppfor(int type) { return (type & LM_ALPHA) && (type & LM_TYPE) != LM_BUMPMAP1 ? 4 : 3; }
    int datasize() const { return bpp * LM_PACKW * LM_PACKH; }
};

extern vector<LightMap> lightmaps;
// Counts every change of the set of pages (reset, load), so that the GL
// textures made from them know when they are stale.
extern int lightmapversion;

// Discards every page and the surfaces of every cell.
void resetlightmaps(bool fullclean = true);

#endif
