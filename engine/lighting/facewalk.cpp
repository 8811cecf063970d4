// The pieces of the face walk that need no caller: the root cells' visible
// faces and their corners.
#include "facewalk.h"
#include "material.h"

uchar rootvisiblefaces(const cube &c, const ivec &co, int size, bool solid, uchar avoid)
{
    uchar nmat = c.material & MAT_ALPHA ? MAT_AIR : MAT_ALPHA, vismask = 0;
    loopj(6)
    {
        if(avoid & (1 << j)) continue;
        bool seen = solid ? visiblematerial(c, j, co.x, co.y, co.z, size, MATF_VOLUME) == MATSURF_VISIBLE
                          : c.texture[j] != DEFAULT_SKY && visibleface(c, j, co.x, co.y, co.z, size, MAT_AIR, nmat, MAT_ALPHA);
        if(seen) vismask |= 1 << j;
    }
    return vismask;
}

void facecorners(const cube &c, const ivec &co, int size, uchar mask, bool solid, vec *v)
{
    uchar corners = fvmasks[mask];
    loopk(8) if(corners & (1 << k)) calcvert(c, co.x, co.y, co.z, size, v[k], k, solid);
}
