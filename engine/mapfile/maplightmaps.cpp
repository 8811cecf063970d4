// The lightmap pages of the map file, after the octree: each page's type,
// the position of its unlit texel when it has one, and its texels.
#include "cube.h"
#include "lightmap.h"
#include "mapfile.h"
#include "octa.h"

enum { LM_UNLIT = 0x80 };

void savelightmaps(stream *f)
{
    loopv(lightmaps)
    {
        const LightMap &lm = lightmaps[i];
        if(lm.unlitx >= 0)
        {
            f->putchar(lm.type | LM_UNLIT);
            f->put<ushort>(ushort(lm.unlitx));
            f->put<ushort>(ushort(lm.unlity));
        }
        else f->putchar(lm.type);
        f->write(lm.data, lm.datasize());
    }
}

static bool loadlightmap(stream *f, int version, LightMap &lm)
{
    if(version >= 17)
    {
        int type = f->getchar();
        if(type < 0) return false;
        if(version >= 20 && (type & LM_UNLIT))
        {
            ushort x, y;
            if(!getushort(f, x) || !getushort(f, y)) return false;
            lm.unlitx = x;
            lm.unlity = y;
        }
        lm.type = type & ~LM_UNLIT;
        lm.bpp = LightMap::bppfor(lm.type);
    }
    lm.data = new uchar[lm.datasize()];
    return f->read(lm.data, lm.datasize()) == lm.datasize();
}

// Loaded pages are full: later lighting never packs into them. Each is a
// texture of its own, after the reserved ones.
bool loadlightmaps(stream *f, int version, int numpages)
{
    lightmapversion++;
    loopi(numpages)
    {
        renderprogress(i / float(numpages), "loading lightmaps...");
        LightMap &lm = lightmaps.add();
        lm.tex = LMID_RESERVED + lightmaps.length() - 1;
        lm.offsetx = lm.offsety = 0;
        if(loadlightmap(f, version, lm)) continue;
        delete[] lm.data;
        lightmaps.drop();
        return false;
    }
    return true;
}
