// Maps saved before format 26 stored the light directions of bump-mapped
// faces without their texture's rotation: each stored direction of a face
// with a rotated texture is turned into the rotated texture's frame.
#include "cube.h"
#include "lightmap.h"
#include "octa.h"
#include "vslot.h"

namespace
{
    // The face's block on the direction page that follows its colour page,
    // when both pages are what a bump lightmap needs and the block lies on
    // them; null otherwise.
    LightMap *directionpage(const surfaceinfo &s)
    {
        int page = s.lmid - LMID_RESERVED;
        if(!lightmaps.inrange(page) || !lightmaps.inrange(page + 1)) return nullptr;
        LightMap &colour = lightmaps[page], &dirs = lightmaps[page + 1];
        if((colour.type & LM_TYPE) != LM_BUMPMAP0 || (dirs.type & LM_TYPE) != LM_BUMPMAP1 || dirs.bpp != 3 || !dirs.data)
            return nullptr;
        return LightMap::blockfits(s.x, s.y, s.w, s.h) ? &dirs : nullptr;
    }

    void rotatedirections(LightMap &dirs, const surfaceinfo &s, int rotation)
    {
        int r = rotation > 3 ? rotation : 4 - rotation;
        bool flipx = r == 2 || r == 3 || r == 4, flipy = r == 1 || r == 2 || r == 5, swapxy = r == 1 || r == 3;
        loop(y, s.h)
        {
            uchar *texel = &dirs.data[3 * ((s.y + y) * LM_PACKW + s.x)];
            loop(x, s.w)
            {
                if(flipx) texel[0] = 255 - texel[0];
                if(flipy) texel[1] = 255 - texel[1];
                if(swapxy) swap(texel[0], texel[1]);
                texel += 3;
            }
        }
    }
}

void rotatenormals(cube *c)
{
    loopi(8)
    {
        cube &ch = c[i];
        if(ch.children)
        {
            rotatenormals(ch.children);
            continue;
        }
        if(!ch.ext || !ch.ext->surfaces) continue;
        loopj(6)
        {
            const surfaceinfo &s = ch.ext->surfaces[j];
            LightMap *dirs = directionpage(s);
            if(!dirs) continue;
            VSlot &vslot = lookupvslot(ch.texture[j], false);
            if(vslot.rotation) rotatedirections(*dirs, s, vslot.rotation);
        }
    }
}

void fixlightmapnormals()
{
    if(worldroot) rotatenormals(worldroot);
}
