// Automatic sky faces: where a cube on the world's outer boundary leaves its
// boundary face open, the sky shows. The open rectangles of one array's
// leaves are cut to what the cube leaves uncovered, merged per orientation
// and emitted as the array's sky vertices and indices.
#include "cube.h"
#include "octa.h"
#include "vabuild.h"
#include "vtxarray.h"

// Merging marks the cubes of merged faces; sky rectangles mark the
// builder's own cube, which no one reads, so no real cube's merge flags
// change.

static bool skyoccluded(const cube &c, int orient)
{
    return !isempty(c) && touchingface(c, orient) && faceedges(c, orient) == F_SOLID && !(c.material & MAT_ALPHA);
}

int hasskyfaces(cube &c, int x, int y, int z, int size, int *faces)
{
    int numfaces = 0;
    const int lo[3] = { x, y, z };
    loopi(6)
    {
        int coord = lo[dimension(i)];
        bool boundary = dimcoord(i) ? coord + size == worldsize : coord == 0;
        if(boundary && !skyoccluded(c, i)) faces[numfaces++] = i;
    }
    return numfaces;
}

static void minskyface(cube &cu, int orient, const ivec &co, int size, mergeinfo &orig)
{
    mergeinfo mf;
    mf.u1 = orig.u2;
    mf.u2 = orig.u1;
    mf.v1 = orig.v2;
    mf.v2 = orig.v1;
    mincubeface(cu, orient, co, size, orig, mf, MAT_ALPHA, MAT_ALPHA);
    orig.u1 = max(orig.u1, mf.u1);
    orig.u2 = min(orig.u2, mf.u2);
    orig.v1 = max(orig.v1, mf.v1);
    orig.v2 = min(orig.v2, mf.v2);
}

void genskyfaces(cube &c, const ivec &o, int size)
{
    if(isentirelysolid(c) && !(c.material & MAT_ALPHA)) return;
    int faces[6], numfaces = hasskyfaces(c, o.x, o.y, o.z, size, faces);
    loopi(numfaces)
    {
        int orient = faces[i], dim = dimension(orient);
        cubeface m;
        m.c = &vab->skymergemarks;
        m.u1 = ushort((o[C[dim]] & 0xFFF) << 3);
        m.u2 = ushort(m.u1 + (size << 3));
        m.v1 = ushort((o[R[dim]] & 0xFFF) << 3);
        m.v2 = ushort(m.v1 + (size << 3));
        minskyface(c, orient, o, size, m);
        if(m.empty()) continue;
        vab->vc.skyarea += (int(m.u2 - m.u1) * int(m.v2 - m.v1) + 63) / 64;
        vab->skyfaces[orient].add(m);
    }
}

// One merged rectangle as four sky corners; false when they do not fit.
static bool addskyrect(int orient, const ivec &o, int size, const cubeface &m)
{
    int dim = dimension(orient), c = C[dim], r = R[dim];
    int index[4];
    loopk(4)
    {
        const ivec &coords = cubecoords[fv[orient][3 - k]];
        vec v;
        v[dim] = o[dim] + (coords[dim] ? size : 0);
        v[c] = (o[c] & ~0xFFF) + (coords[c] ? m.u2 : m.u1) / 8.0f;
        v[r] = (o[r] & ~0xFFF) + (coords[r] ? m.v2 : m.v1) / 8.0f;
        index[k] = vab->vc.addvert(v, 0, 0, 0, 0, bvec(128, 128, 128), bvec(128, 128, 128), 128);
        if(index[k] < 0) return false;
        vab->vc.skyclip = min(vab->vc.skyclip, int(v.z * 8) >> 3);
    }
    if(vab->vc.skytris > MAXVAINDICES - 6) return true;
    vab->vc.skytris += 6;
    static const int quad[6] = { 0, 1, 2, 0, 2, 3 };
    loopk(6) vab->vc.skyindices.add(ushort(index[quad[k]]));
    return true;
}

void addskyverts(const ivec &o, int size)
{
    loopi(6)
    {
        vector<cubeface> &sf = vab->skyfaces[i];
        if(sf.empty()) continue;
        vab->vc.skyfaces |= 0x3F & ~(1 << opposite(i));
        sf.shrink(mergefaces(i, sf.getbuf(), sf.length()));
        loopvj(sf)
        {
            if(vab->vc.skytris > MAXVAINDICES - 6) break;
            addskyrect(i, o, size, sf[j]);
        }
        sf.setsize(0);
    }
}

void clearskyfaces()
{
    loopi(6) vab->skyfaces[i].setsize(0);
}
