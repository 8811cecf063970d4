// The pieces of the face walk that need no caller: the octant test, the
// root cells' visible faces and their corners.
#include "facewalk.h"
#include "material.h"

uchar octantrectangleoverlap(const ivec &c, int size, const ivec &o, const ivec &s)
{
    uchar p = 0xFF;
    ivec m(c.x + size, c.y + size, c.z + size);
    if(m.z <= o.z) p &= 0xF0;
    if(m.z >= o.z + s.z) p &= 0x0F;
    if(m.y <= o.y) p &= 0xCC;
    if(m.y >= o.y + s.y) p &= 0x33;
    if(m.x <= o.x) p &= 0xAA;
    if(m.x >= o.x + s.x) p &= 0x55;
    return p;
}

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
