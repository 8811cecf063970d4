// Collision shapes of cells: the box around a cell's corners and the planes
// of the visible faces that the box does not stand for, and the validity test
// that rests on them.
#include "cube.h"
#include "octa.h"

// Up to two planes for a face that is neither on the box nor axis-aligned,
// one per visible triangle.
static void genfaceclipplanes(const cube &c, int orient, int vis, clipplanes &p)
{
    int n = genclipplane(c, orient, p.v, &p.p[p.size], vis);
    loopi(n) p.side[p.size++] = orient;
}

// The shape for given triangle visibilities of the six faces.
static void buildclipplanes(const cube &c, int x, int y, int z, int size, const int *vis, clipplanes &p)
{
    // The corners lie within the cell, so its far and near corners start the
    // minimum and the maximum.
    vec lo(x + size, y + size, z + size), hi(x, y, z);
    loopi(8)
    {
        calcvert(c, x, y, z, size, p.v[i], i);
        lo.min(p.v[i]);
        hi.max(p.v[i]);
    }
    p.r = hi.sub(lo).mul(0.5f);
    p.o = lo.add(p.r);

    p.size = 0;
    p.visible = c.visible;
    loopi(6)
    {
        if(!vis[i] || touchingface(c, i)) continue;
        if(flataxisface(c, i)) p.visible |= 1 << i;
        else genfaceclipplanes(c, i, vis[i], p);
    }
}

void genclipplanes(const cube &c, int x, int y, int z, int size, clipplanes &p)
{
    int vis[6];
    loopi(6) vis[i] = visibletris(c, i, x, y, z, size);
    buildclipplanes(c, x, y, z, size, vis, p);
}

// Judged alone, as if every neighbour were empty: a face is then visible
// unless it has collapsed flat onto the cell's box. (Asking the world would
// judge the cell against whatever lies at the origin.)
bool isvalidcube(const cube &c)
{
    int vis[6];
    loopi(6) vis[i] = collapsedface(faceedges(c, i)) && flataxisface(c, i) ? 0 : 3;
    clipplanes p;
    buildclipplanes(c, 0, 0, 0, 256, vis, p);
    loopi(8) if(!pointincube(p, p.v[i])) return false;
    return true;
}

bool pointincube(const clipplanes &p, const vec &v)
{
    if(fabsf(v.x - p.o.x) > p.r.x || fabsf(v.y - p.o.y) > p.r.y || fabsf(v.z - p.o.z) > p.r.z) return false;
    loopi(p.size) if(p.p[i].dist(v) > 1e-3f) return false;
    return true;
}
