// Face visibility: whether the cells across a face cover it, tested exactly
// by projecting the face and the facing side of its neighbours onto the face
// plane as integer polygons in eighths of a world unit. Positions are taken
// within their 4096-aligned block, so every coordinate lies in 0..32768.
#include "cube.h"
#include "lighting.h"
#include "octa.h"

// ---------------------------------------------------------------------------
// Face polygons

// The position of face corner k in a polygon: faces of the low side run in
// the opposite order, so that every polygon has its inside on the right.
static inline int facevecindex(int orient, int k)
{
    return dimcoord(orient) ? k : 3 - k;
}

static inline facevec cornerfacevec(const ivec &v, int dim, const ivec &pos, int size)
{
    return facevec(v[C[dim]] * size + pos[C[dim]] * 8, v[R[dim]] * size + pos[R[dim]] * 8);
}

int genfacevecs(const cube &cu, int orient, const ivec &pos, int size, bool solid, facevec *fvecs)
{
    int dim = dimension(orient);
    loopk(4)
    {
        const ivec &corner = cubecoords[fv[orient][k]];
        ivec v;
        if(solid) v = corner;
        else genvectorvert(corner, cu, v);
        fvecs[facevecindex(orient, k)] = cornerfacevec(v, dim, pos, size);
    }
    return 4;
}

int genoppositefacevecs(const cube &cu, int orient, const ivec &pos, int size, facevec *fvecs)
{
    int dim = dimension(orient), touching = dimcoord(orient) * 8, n = 0;
    loopi(4)
    {
        int k = facevecindex(orient, i);
        ivec v;
        genvectorvert(cubecoords[fv[orient][k]], cu, v);
        if(v[dim] == touching) fvecs[n++] = cornerfacevec(v, dim, pos, size);
    }
    return n;
}

// ---------------------------------------------------------------------------
// Containment and clipping

// Which side of edge cur -> cur + (dx, dy) the point q lies on: positive
// outside. Wide products keep any input free of overflow.
static inline long long edgeside(const facevec &cur, int dx, int dy, const facevec &q)
{
    return (long long)dx * (q.y - cur.y) - (long long)dy * (q.x - cur.x);
}

bool insideface(const facevec *p, int nump, const facevec *o, int numo)
{
    int bounds = 0;
    loopi(numo)
    {
        const facevec &cur = o[i], &next = o[i + 1 < numo ? i + 1 : 0];
        if(cur == next) continue;
        int dx = next.x - cur.x, dy = next.y - cur.y;
        loopj(nump) if(edgeside(cur, dx, dy, p[j]) > 0) return false;
        bounds++;
    }
    return bounds > 2;
}

// Where the edge from (ca, cb) along (da, db) strictly crosses the line
// b = line, as the distance t from a0 along a; false when it does not cross
// or the crossing lies outside the open range 0 < t < s8.
static bool edgecrossing(int ca, int cb, int da, int db, int line, int a0, int s8, int &t)
{
    bool crosses = db >= 0 ? cb < line && line < cb + db : cb + db < line && line < cb;
    if(!crosses) return false;
    t = int((ca - a0) + ((long long)(line - cb) * da) / db);
    return t > 0 && t < s8;
}

int clipfacevecs(const facevec *o, int cx, int cy, int size, facevec *rvecs)
{
    int x0 = cx * 8, y0 = cy * 8, s8 = size * 8, x1 = x0 + s8, y1 = y0 + s8;
    int r = 0, t;
    loopi(4)
    {
        const facevec &cur = o[i], &next = o[(i + 1) & 3];
        if(cur == next) continue;
        int dx = next.x - cur.x, dy = next.y - cur.y;
        bool inside = cur.x >= x0 && cur.x <= x1 && cur.y >= y0 && cur.y <= y1;
        bool corner = (cur.x == x0 || cur.x == x1) && (cur.y == y0 || cur.y == y1);
        if(inside && !corner) rvecs[r++] = cur;
        if(edgecrossing(cur.x, cur.y, dx, dy, y0, x0, s8, t)) rvecs[r++] = facevec(x0 + t, y0);
        if(edgecrossing(cur.x, cur.y, dx, dy, y1, x0, s8, t)) rvecs[r++] = facevec(x0 + t, y1);
        if(edgecrossing(cur.y, cur.x, dy, dx, x0, y0, s8, t)) rvecs[r++] = facevec(x0, y0 + t);
        if(edgecrossing(cur.y, cur.x, dy, dx, x1, y0, s8, t)) rvecs[r++] = facevec(x1, y0 + t);
    }
    const facevec corners[4] = { facevec(x0, y0), facevec(x1, y0), facevec(x1, y1), facevec(x0, y1) };
    loopi(4) if(insideface(&corners[i], 1, o, 4)) rvecs[r++] = corners[i];
    return r;
}

// ---------------------------------------------------------------------------
// Occlusion by neighbours

// Whether a neighbour's material hides a face of material mat: a volume
// hides the inner faces of the same material, and glass hides water and lava.
static inline bool hidesmaterial(uchar nmaterial, uchar mat, uchar matmask)
{
    if(mat == MAT_AIR) return false;
    if((nmaterial & matmask) == mat) return true;
    return (mat == MAT_WATER || mat == MAT_LAVA) && (nmaterial & MATF_VOLUME) == MAT_GLASS;
}

static inline bool fullface(const cube &c, int orient)
{
    return touchingface(c, orient) && faceedges(c, orient) == F_SOLID;
}

bool occludesface(const cube &c, int orient, const ivec &o, int size, uchar vmat, uchar nmat, uchar matmask, const facevec *vf)
{
    int dim = dimension(orient);
    if(c.children)
    {
        int half = size >> 1;
        loopi(8) if(((i >> dim) & 1) == dimcoord(orient))
        {
            if(!occludesface(c.children[i], orient, ivec(i, o, half), half, vmat, nmat, matmask, vf)) return false;
        }
        return true;
    }
    facevec cf[MAXFACEVECS];
    // A neighbour of the see-through material hides only what misses it.
    if(nmat != MAT_AIR && (c.material & matmask) == nmat)
        return clipfacevecs(vf, o[C[dim]], o[R[dim]], size, cf) < 3;
    if(isentirelysolid(c)) return true;
    if(hidesmaterial(c.material, vmat, matmask)) return true;
    if(fullface(c, orient)) return true;
    int numc = clipfacevecs(vf, o[C[dim]], o[R[dim]], size, cf);
    if(numc < 3) return true;
    if(isempty(c)) return false;
    facevec of[4];
    int numo = genoppositefacevecs(c, orient, o, size, of);
    if(numo < 3) return false;
    return insideface(cf, numc, of, numo);
}

// The face against the neighbour found across it (no within its block):
// vf is the face's own polygon when the caller has made it already.
static bool visibleagainst(const cube &c, int orient, const ivec &vo, int size, const cube &n, const ivec &no, int nsize,
                           uchar mat, uchar nmat, uchar matmask, const facevec *vf)
{
    int opp = opposite(orient);
    bool leafneighbour = nsize > size || (nsize == size && !n.children);
    facevec of[4];
    int numo = 0;
    if(leafneighbour)
    {
        if(nmat != MAT_AIR && (n.material & matmask) == nmat) return true;
        if(isentirelysolid(n)) return false;
        if(hidesmaterial(n.material, mat, matmask)) return false;
        if(isempty(n)) return true;
        if(fullface(n, opp)) return false;
        numo = genoppositefacevecs(n, opp, no, nsize, of);
        if(numo < 3) return true;
    }
    // Most faces are answered above, by the neighbour alone; the face's own
    // polygon is made only for those that are not.
    facevec cf[4];
    if(!vf)
    {
        genfacevecs(c, orient, vo, size, mat != MAT_AIR, cf);
        vf = cf;
    }
    return leafneighbour ? !insideface(vf, 4, of, numo) : !occludesface(n, opp, no, nsize, mat, nmat, matmask, vf);
}

bool visibleface(const cube &c, int orient, int x, int y, int z, int size, uchar mat, uchar nmat, uchar matmask)
{
    uint cfe = faceedges(c, orient);
    if(mat == MAT_AIR)
    {
        if(collapsedface(cfe) && flataxisface(c, orient)) return false;
        if(!touchingface(c, orient)) return true;
    }
    else if(cfe == F_SOLID && touchingface(c, orient)) return false;

    ivec no;
    int nsize;
    const cube &n = neighbourcube(c, orient, x, y, z, size, no, nsize);
    if(&n == &c) return false;

    no.mask(0xFFF);
    return visibleagainst(c, orient, ivec(x, y, z).mask(0xFFF), size, n, no, nsize, mat, nmat, matmask, nullptr);
}

// ---------------------------------------------------------------------------
// Triangles

// By face order: the face corners of each triangle, and their places in the
// face polygon for each side.
static const uchar trimasks[2][2] = { { 0x7, 0xD }, { 0xE, 0xB } };
static const uchar triverts[2][2][2][3] =
{
    { { { 1, 2, 3 }, { 0, 1, 3 } }, { { 0, 1, 2 }, { 0, 2, 3 } } },
    { { { 0, 1, 2 }, { 3, 0, 2 } }, { { 1, 2, 3 }, { 1, 3, 0 } } }
};

// The neighbour a face is tested against: a subdivided cell is walked with
// occludesface, a leaf is represented by its opposite polygon.
struct facecover
{
    const cube &n;
    int opp;
    ivec no;
    int nsize;
    uchar nmat;
    facevec of[4];
    int numo;

    facecover(const cube &n, int opp, const ivec &no, int nsize, uchar nmat)
        : n(n), opp(opp), no(no), nsize(nsize), nmat(nmat), numo(0)
    {}

    bool covers(const facevec *tri) const
    {
        if(numo) return insideface(tri, 3, of, numo);
        return occludesface(n, opp, no, nsize, MAT_AIR, nmat, MAT_ALPHA, tri);
    }
};

// The corners of the face that lie on the cell's bounding face, by face
// corner k.
static int touchingcorners(const cube &c, int orient)
{
    int dim = dimension(orient), coord = dimcoord(orient) * 8, touching = 0;
    loopk(4)
    {
        ivec v;
        genvectorvert(cubecoords[fv[orient][k]], c, v);
        if(v[dim] == coord) touching |= 1 << k;
    }
    return touching;
}

// One pass over both triangles of a split: answers vis with the bit of the
// first covered triangle cleared, or -1 when neither is covered.
static int coveredtris(const facecover &cover, const facevec *cf, int orient, int order, int touching, int vis, bool &degenerate)
{
    int coord = dimcoord(orient);
    loopi(2)
    {
        if((touching & trimasks[order][i]) != trimasks[order][i]) continue;
        const uchar *verts = triverts[order][coord][i];
        facevec tri[4] = { cf[verts[0]], cf[verts[1]], cf[verts[2]], cf[verts[2]] };
        if(tri[0] == tri[1] || tri[0] == tri[2] || tri[1] == tri[2]) { degenerate = true; continue; }
        if(cover.covers(tri)) return vis & ~(1 << i);
    }
    return -1;
}

// Whether the other split would not match the face's lightmap corners.
// While a lighting run works, its workers write the surfaces of the cells
// they light as other workers' rays cross those cells: rays then see every
// face as it was before the run, the same on any number of threads.
static bool lightmapforbidssplit(const cube &c, int orient)
{
    if(lightmapping || !c.ext || !c.ext->surfaces) return false;
    const uchar *tc = c.ext->surfaces[orient].texcoords;
    bool same6 = tc[0] == tc[6] && tc[1] == tc[7], same2 = tc[0] == tc[2] && tc[1] == tc[3];
    return !same6 && !same2;
}

// The number of face corners off the cell's bounding face on this side.
static int untouchedcorners(const cube &c, int orient)
{
    uint face = c.faces[dimension(orient)];
    uint off = dimcoord(orient) ? (face & 0xF0F0F0F0) ^ 0x80808080 : face & 0x0F0F0F0F;
    int n = 0;
    loopi(4) if((off >> (8 * i)) & 0xFF) n++;
    return n;
}

// With clip, a face found hidden also sets *clip to what visibleface
// answers for it against the material that cannot be walked through, from
// the neighbour already found.
static int facetris(const cube &c, int orient, int x, int y, int z, int size, bool *clip)
{
    if(collapsedface(faceedges(c, orient)) && flataxisface(c, orient)) return 0;
    int notouch = untouchedcorners(c, orient);
    if(notouch >= 2) return 3;

    int opp = opposite(orient);
    ivec no;
    int nsize;
    const cube &n = neighbourcube(c, orient, x, y, z, size, no, nsize);
    if(&n == &c) return 0;
    uchar nmat = c.material & MAT_ALPHA ? MAT_AIR : MAT_ALPHA;

    ivec vo = ivec(x, y, z).mask(0xFFF);
    no.mask(0xFFF);
    facevec cf[4];
    genfacevecs(c, orient, vo, size, false, cf);
    auto hidden = [&]
    {
        if(clip) *clip = touchingface(c, orient) && visibleagainst(c, orient, vo, size, n, no, nsize, MAT_AIR, MAT_NOCLIP, MATF_CLIP, cf);
        return 0;
    };

    facecover cover(n, opp, no, nsize, nmat);
    if(nsize == size && n.children)
    {
        if(!notouch && occludesface(n, opp, no, nsize, MAT_AIR, nmat, MAT_ALPHA, cf)) return hidden();
    }
    else
    {
        if(isempty(n) || (nmat != MAT_AIR && (n.material & MAT_ALPHA) == nmat)) return 3;
        if(!notouch && (isentirelysolid(n) || fullface(n, opp))) return hidden();
        cover.numo = genoppositefacevecs(n, opp, no, nsize, cover.of);
        if(cover.numo <= 2) return 3;
        if(!notouch && insideface(cf, 4, cover.of, cover.numo)) return hidden();
    }

    int order = faceorder(c, orient), touching = touchingcorners(c, orient);
    bool degenerate = false;
    int vis = coveredtris(cover, cf, orient, order, touching, 3, degenerate);
    if(vis >= 0) return vis;
    if(notouch == 1 || degenerate || order == 1 || lightmapforbidssplit(c, orient)) return 3;
    vis = coveredtris(cover, cf, orient, 1, touching, 3 | 4, degenerate);
    return vis >= 0 ? vis : 3;
}

int visibletris(const cube &c, int orient, int x, int y, int z, int size) { return facetris(c, orient, x, y, z, size, nullptr); }

int visibletris(const cube &c, int orient, int x, int y, int z, int size, bool &clip)
{
    clip = false;
    return facetris(c, orient, x, y, z, size, &clip);
}
