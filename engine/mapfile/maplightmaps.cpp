// The lightmap pages of the map file, after the octree: each page's type,
// the position of its unlit texel when it has one, and its texels. Pages
// come from downloaded maps: what they claim is checked as they arrive.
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
        // The header counts every page, so one without texels is written
        // black rather than left out.
        if(lm.data) f->write(lm.data, lm.datasize());
        else loopj(lm.datasize()) f->putchar(0);
    }
}

// The stored type of a page, reduced to what the renderer knows: an unknown
// kind is read as plain colour, unknown flags are dropped.
static int knowntype(int stored)
{
    int kind = stored & LM_TYPE, flags = stored & LM_ALPHA;
    if(kind > LM_BUMPMAP1) kind = LM_DIFFUSE;
    return kind | flags;
}

static bool loadlightmap(stream *f, int version, int &type, int &unlitx, int &unlity)
{
    type = LM_DIFFUSE;
    unlitx = unlity = -1;
    if(version < 17) return true;
    int stored = f->getchar();
    if(stored < 0) return false;
    if(version >= 20 && (stored & LM_UNLIT))
    {
        ushort x, y;
        if(!getushort(f, x) || !getushort(f, y)) return false;
        // An unlit texel outside the page is none.
        if(x < LM_PACKW && y < LM_PACKH)
        {
            unlitx = x;
            unlity = y;
        }
    }
    type = knowntype(stored & ~LM_UNLIT);
    return true;
}

// A colour page of a bump lightmap is followed by its direction page; a
// page of either kind without its partner is drawn as plain colour (its
// texel size does not change, as a direction page has three bytes however
// it is flagged).
static void pairbumppages(int first)
{
    for(int i = first; i < lightmaps.length(); i++)
    {
        LightMap &lm = lightmaps[i];
        int kind = lm.type & LM_TYPE;
        if(kind == LM_BUMPMAP0)
        {
            if(lightmaps.inrange(i + 1) && (lightmaps[i + 1].type & LM_TYPE) == LM_BUMPMAP1)
            {
                lightmaps[i + 1].type = LM_BUMPMAP1 | (lm.type & LM_FLAGS);
                i++;
                continue;
            }
            lm.type = LM_DIFFUSE | (lm.type & LM_FLAGS);
        }
        else if(kind == LM_BUMPMAP1)
        {
            lm.type = LM_DIFFUSE;
            lm.bpp = 3;
        }
    }
}

// Loaded pages are closed: later lighting never packs into them.
bool loadlightmaps(stream *f, int version, int numpages)
{
    lightmapversion++;
    int first = lightmaps.length();
    bool complete = true;
    loopi(numpages)
    {
        renderprogress(i / float(numpages), "loading lightmaps...");
        int type, unlitx, unlity;
        if(lightmaps.length() >= MAXLIGHTMAPS || !loadlightmap(f, version, type, unlitx, unlity))
        {
            complete = false;
            break;
        }
        LightMap &lm = newlightmap(type, true);
        lm.unlitx = unlitx;
        lm.unlity = unlity;
        if(f->read(lm.data, lm.datasize()) == lm.datasize()) continue;
        freelightmap(lm);
        lightmaps.drop();
        complete = false;
        break;
    }
    pairbumppages(first);
    return complete;
}
