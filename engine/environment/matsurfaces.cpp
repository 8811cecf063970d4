// Which material faces show, and the surfaces the builder collects for them.
#include "material.h"

// Liquids are seen from inside only through their bottoms, which the
// editor shows; glass is plainly visible or not; clip and flag volumes are
// an editing aid.
int visiblematerial(const cube &c, int orient, int x, int y, int z, int size, uchar matmask)
{
    uchar mat = c.material & matmask;
    if(mat == MAT_AIR) return MATSURF_NOT_VISIBLE;
    bool visible = visibleface(c, orient, x, y, z, size, mat, MAT_AIR, matmask);
    if(!visible) return MATSURF_NOT_VISIBLE;
    if(mat == MAT_WATER || mat == MAT_LAVA) return orient == O_BOTTOM ? MATSURF_EDIT_ONLY : MATSURF_VISIBLE;
    if(mat == MAT_GLASS) return MATSURF_VISIBLE;
    return MATSURF_EDIT_ONLY;
}

// The first group of a face that shows gives its only surface.
static const uchar matmasks[] = { MATF_VOLUME, MATF_CLIP, MAT_DEATH, MAT_ALPHA };

void genmatsurfs(const cube &c, int cx, int cy, int cz, int size, vector<materialsurface> &matsurfs,
                 uchar &vismask, uchar &clipmask)
{
    loopi(6) for(uchar matmask : matmasks)
    {
        int vis = visiblematerial(c, i, cx, cy, cz, size, matmask);
        if(vis == MATSURF_NOT_VISIBLE) continue;
        materialsurface &m = matsurfs.add();
        memset(&m, 0, sizeof(m));
        m.o = ivec(cx, cy, cz);
        if(dimcoord(i)) m.o[dimension(i)] += size;
        m.csize = m.rsize = ushort(size);
        m.material = c.material & matmask;
        m.orient = uchar(i);
        m.flags = vis == MATSURF_EDIT_ONLY ? MATSURF_EDIT : 0;
        if(m.material == MAT_GLASS)
        {
            clipmask |= 1 << i;
            vismask |= 1 << i;
        }
        break;
    }
}
