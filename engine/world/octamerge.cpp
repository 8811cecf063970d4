// Face merging: coplanar faces of one texture are joined into larger
// rectangles of their face plane, and faces partly covered by their
// neighbour are shrunk to the part left uncovered. The results live on the
// cells' extensions until an edit or a relight in that area drops them.
#include "cube.h"
#include "lighting.h"
#include "octa.h"
#include "renderdata.h"

VAR(maxmerge, 0, 6, 12);
VAR(minface, 0, 1, 1);

// The key that groups faces which may merge: same side, alpha flag,
// texture and exact plane.
struct cfkey
{
    uchar orient, material;
    ushort tex;
    ivec n;
    int offset;
};

static inline uint hthash(const cfkey &k)
{
    return uint(k.tex ^ k.offset ^ k.material ^ k.n.x ^ k.n.y ^ k.n.z ^ k.orient);
}

static inline bool htcmp(const cfkey &x, const cfkey &y)
{
    return x.orient == y.orient && x.material == y.material && x.tex == y.tex && x.n == y.n && x.offset == y.offset;
}

struct cfval
{
    vector<cubeface> faces;
};

static hashtable<cfkey, cfval> cfaces(1 << 10);
static int genmergeprogress = 0;
static int invalidatedmerges = -1;

static inline int facecoord(int c) { return (c & 0xFFF) << 3; }

// ---------------------------------------------------------------------------
// Shrinking a face to what its neighbour leaves uncovered

void mincubeface(const cube &cu, int orient, const ivec &o, int size, const mergeinfo &orig, mergeinfo &cf, uchar nmat, uchar matmask)
{
    int dim = dimension(orient);
    if(cu.children)
    {
        int half = size >> 1;
        loopi(8) if(((i >> dim) & 1) == dimcoord(orient))
            mincubeface(cu.children[i], orient, ivec(i, o, half), half, orig, cf, nmat, matmask);
        return;
    }
    int c = C[dim], r = R[dim];
    int uco = facecoord(o[c]), vco = facecoord(o[r]), s8 = size << 3;
    int u1 = max(uco, int(orig.u1)), u2 = min(uco + s8, int(orig.u2)),
        v1 = max(vco, int(orig.v1)), v2 = min(vco + s8, int(orig.v2));
    bool seethrough = nmat != MAT_AIR && (cu.material & matmask) == nmat;
    if(!isempty(cu) && touchingface(cu, orient) && !seethrough)
    {
        const uchar *idx = faceedgesrcidx[orient];
        uchar e0 = cu.edges[idx[0]], e1 = cu.edges[idx[1]], e2 = cu.edges[idx[2]], e3 = cu.edges[idx[3]];
        int fu1 = max(uco + max(edgeget(e2, 0), edgeget(e3, 0)) * size, int(orig.u1)),
            fu2 = min(uco + min(edgeget(e2, 1), edgeget(e3, 1)) * size, int(orig.u2)),
            fv1 = max(vco + max(edgeget(e0, 0), edgeget(e1, 0)) * size, int(orig.v1)),
            fv2 = min(vco + min(edgeget(e0, 1), edgeget(e1, 1)) * size, int(orig.v2));
        if(fv2 - fv1 == v2 - v1)
        {
            if(fu2 - fu1 == u2 - u1) return;
            if(fu1 == u1) u1 = fu2;
            if(fu2 == u2) u2 = fu1;
        }
        else if(fu2 - fu1 == u2 - u1)
        {
            if(fv1 == v1) v1 = fv2;
            if(fv2 == v2) v2 = fv1;
        }
    }
    // Only a real rectangle is exposed: a leaf beside the face's rectangle
    // gives an inverted one, which must not stretch what is collected.
    if(u1 < u2 && v1 < v2)
    {
        cf.u1 = min(int(cf.u1), u1);
        cf.u2 = max(int(cf.u2), u2);
        cf.v1 = min(int(cf.v1), v1);
        cf.v2 = max(int(cf.v2), v2);
    }
}

bool mincubeface(cube &cu, int orient, const ivec &co, int size, mergeinfo &orig)
{
    ivec no;
    int nsize;
    const cube &nc = neighbourcube(cu, orient, co.x, co.y, co.z, size, no, nsize);
    mergeinfo mincf;
    mincf.u1 = orig.u2;
    mincf.u2 = orig.u1;
    mincf.v1 = orig.v2;
    mincf.v2 = orig.v1;
    uchar nmat = cu.material & MAT_ALPHA ? MAT_AIR : MAT_ALPHA;
    mincubeface(nc, opposite(orient), no, nsize, orig, mincf, nmat, MAT_ALPHA);
    bool smaller = false;
    if(mincf.u1 > orig.u1) { orig.u1 = mincf.u1; smaller = true; }
    if(mincf.u2 < orig.u2) { orig.u2 = mincf.u2; smaller = true; }
    if(mincf.v1 > orig.v1) { orig.v1 = mincf.v1; smaller = true; }
    if(mincf.v2 < orig.v2) { orig.v2 = mincf.v2; smaller = true; }
    return smaller;
}

// ---------------------------------------------------------------------------
// Mergeable faces

// Divides out the common factor of a plane normal so that equal planes get
// equal keys.
static void reducenormal(ivec &n)
{
    int m = 0;
    loopi(3) if(n[i] && (!m || abs(n[i]) < abs(m))) m = n[i];
    m = abs(m);
    if(m > 1)
    {
        bool multiples = true;
        loopi(3) if(n[i] % m) multiples = false;
        if(multiples) n.div(m);
    }
    while(!((n.x | n.y | n.z) & 1)) n.shr(1);
}

bool gencubeface(cube &cu, int orient, const ivec &co, int size, ivec &n, int &offset, cubeface &cf)
{
    uint cfe = faceedges(cu, orient);
    uchar b0 = cfe & 0xFF, b1 = (cfe >> 8) & 0xFF, b2 = (cfe >> 16) & 0xFF, b3 = cfe >> 24;
    if(b0 != b1 || b2 != b3) return false;
    if(edgeget(b0, 0) == edgeget(b0, 1) || edgeget(b2, 0) == edgeget(b2, 1)) return false;
    if(faceconvexity(cu, orient)) return false;

    cf.c = &cu;
    int dim = dimension(orient), c = C[dim], r = R[dim];
    ivec v[4];
    loopi(4) genvectorvert(cubecoords[fv[orient][i]], cu, v[i]);
    int umin = v[0][c], umax = umin, vmin = v[0][r], vmax = vmin;
    loopi(4)
    {
        umin = min(umin, v[i][c]);
        umax = max(umax, v[i][c]);
        vmin = min(vmin, v[i][r]);
        vmax = max(vmax, v[i][r]);
    }
    cf.u1 = ushort(umin * size + facecoord(co[c]));
    cf.u2 = ushort(umax * size + facecoord(co[c]));
    cf.v1 = ushort(vmin * size + facecoord(co[r]));
    cf.v2 = ushort(vmax * size + facecoord(co[r]));

    n.cross(ivec(v[1]).sub(v[0]), ivec(v[2]).sub(v[0]));
    // Equal edge pairs of non-zero length always span the plane; the test
    // keeps the reduction below from looping on a zero normal regardless.
    if(n.iszero()) return false;
    reducenormal(n);
    ivec p = ivec(v[3]).mul(size).add(ivec(co).mask(0xFFF).shl(3));
    offset = -n.dot(p);

    if(minface && touchingface(cu, orient) && mincubeface(cu, orient, co, size, cf))
        cu.merged |= 1 << orient;
    return true;
}

// ---------------------------------------------------------------------------
// Merging rectangles

static int mergefacecmp(const void *a, const void *b)
{
    const cubeface *x = (const cubeface *)a, *y = (const cubeface *)b;
    if(x->v2 != y->v2) return x->v2 < y->v2 ? -1 : 1;
    if(x->u1 != y->u1) return x->u1 < y->u1 ? -1 : 1;
    return 0;
}

// A face below f in the output (scanned from the end while it can still
// touch f) that has f's u range and ends where f starts.
static int findverticalmerge(const cubeface *m, int nsz, const cubeface &f)
{
    for(int j = nsz - 1; j >= 0 && m[j].v2 >= f.v1; j--)
    {
        const cubeface &g = m[j];
        if(g.v2 == f.v1 && g.u1 == f.u1 && g.u2 == f.u2) return j;
    }
    return -1;
}

int mergefaces(int orient, cubeface *m, int sz)
{
    qsort(m, sz, sizeof(cubeface), mergefacecmp);
    int nsz = 0;
    loopi(sz)
    {
        cubeface f = m[i];
        bool horizontal = false;
        for(;;)
        {
            int j = findverticalmerge(m, nsz, f);
            if(j >= 0)
            {
                f.v1 = m[j].v1;
                m[j].c->merged |= 1 << orient;
                f.c->merged |= 1 << orient;
                memmove(&m[j], &m[j + 1], (nsz - j - 1) * sizeof(cubeface));
                nsz--;
            }
            else if(horizontal) break;

            if(!nsz) break;
            cubeface &h = m[nsz - 1];
            if(h.v1 != f.v1 || h.v2 != f.v2 || h.u2 != f.u1) break;
            f.u1 = h.u1;
            h.c->merged |= 1 << orient;
            f.c->merged |= 1 << orient;
            nsz--;
            if(!nsz) break;
            horizontal = true;
        }
        m[nsz++] = f;
    }
    return nsz;
}

void addmergeinfo(cube &c, int orient, const cubeface &cf)
{
    cubeext *ext = newcubeext(c);
    if(!ext->merges)
    {
        ext->merges = new mergeinfo[6];
        memset(ext->merges, 0, 6 * sizeof(mergeinfo));
    }
    ext->merges[orient] = cf;
}

void freemergeinfo(cube &c)
{
    if(c.ext) DELETEA(c.ext->merges);
}

// ---------------------------------------------------------------------------
// The merge pass

static void flushmerges()
{
    enumeratekt(cfaces, cfkey, key, cfval, val,
    {
        int nsz = mergefaces(key.orient, val.faces.getbuf(), val.faces.length());
        val.faces.shrink(nsz);
        loopvj(val.faces)
        {
            cubeface &f = val.faces[j];
            if(f.c->merged & (1 << key.orient)) addmergeinfo(*f.c, key.orient, f);
        }
    });
    cfaces.clear();
}

// The visible faces of one leaf: collected for merging inside a block, or,
// for cells too large to merge, kept only when shrinking changed them.
static void genleafmerges(cube &ch, const ivec &co, int size, bool collect)
{
    uchar nmat = ch.material & MAT_ALPHA ? MAT_AIR : MAT_ALPHA;
    loopi(6)
    {
        ivec n;
        int offset;
        cubeface cf;
        if(!visibleface(ch, i, co.x, co.y, co.z, size, MAT_AIR, nmat, MAT_ALPHA)) continue;
        if(!gencubeface(ch, i, co, size, n, offset, cf)) continue;
        if(collect)
        {
            cfkey key = { uchar(i), uchar(ch.material & MAT_ALPHA), ch.texture[i], n, offset };
            cfaces[key].faces.add(cf);
        }
        else if(ch.merged & (1 << i)) addmergeinfo(ch, i, cf);
    }
}

void genmergeinfo(cube *c, const ivec &o, int size)
{
    if(!(genmergeprogress++ & 0xFFF))
        renderprogress(float(genmergeprogress) / max(allocnodes, 1), "merging surfaces...");
    neighbourstack[++neighbourdepth] = c;
    bool block = size == (1 << maxmerge) || c == worldroot;
    loopi(8)
    {
        cube &ch = c[i];
        ivec co(i, o, size);
        if(ch.merged)
        {
            ch.merged = 0;
            freemergeinfo(ch);
        }
        if(ch.children) genmergeinfo(ch.children, co, size >> 1);
        else if(!isempty(ch)) genleafmerges(ch, co, size, size < (1 << maxmerge) && c != worldroot);
        if(block && cfaces.numelems) flushmerges();
    }
    --neighbourdepth;
}

// How far from its own cell a merged face may reach: merging joins faces
// within blocks of 2^maxmerge, and a map may hold larger ones.
static int mergereach = 1;

void calcmerges()
{
    genmergeprogress = 0;
    mergereach = max(mergereach, 1 << maxmerge);
    genmergeinfo(worldroot, ivec(0, 0, 0), worldsize >> 1);
}

void notemergereach(const cube &c, int size)
{
    if(!c.ext || !c.ext->merges) return;
    loopi(6)
    {
        const mergeinfo &m = c.ext->merges[i];
        if(m.empty()) continue;
        int extent = (max(m.u2 - m.u1, m.v2 - m.v1) + 7) >> 3;
        if(extent > size) mergereach = max(mergereach, extent);
    }
}

// ---------------------------------------------------------------------------
// Invalidation

static void invalidatemergeswalk(cube &c)
{
    if(c.merged)
    {
        brightencube(c);
        c.merged = 0;
        freemergeinfo(c);
    }
    if(c.ext)
    {
        if(c.ext->va)
        {
            // Nothing below an array without merges holds any.
            if(!(vtxarraymerges(c.ext->va) & (MERGE_ORIGIN | MERGE_PART))) return;
            destroyva(c.ext->va, true);
            c.ext->va = nullptr;
        }
        if(c.ext->tjoints >= 0) c.ext->tjoints = -1;
    }
    if(c.children) loopi(8) invalidatemergeswalk(c.children[i]);
}

void invalidatemerges(cube &c, bool msg)
{
    if(msg && invalidatedmerges != totalmillis)
    {
        renderprogress(0, "invalidating merged surfaces...");
        invalidatedmerges = totalmillis;
    }
    invalidatemergeswalk(c);
}

// ---------------------------------------------------------------------------
// Giving way near an edit
//
// An edit changes the cells of a box; a merged face that meets the box, or
// one of whose cells lies in it, would no longer match the faces under it.
// Before the edit such a face gives way to the faces of its cells, each of
// which takes the part of the merged face's light under it, so that the
// faces the edit does not change look as they did. A cell whose face
// reaches beyond the merged one (it was shrunk by its neighbour) is lit
// again instead.

namespace
{
    bool overlapsbox(const ivec &o, int size, const ivec &bmin, const ivec &bmax)
    {
        loopk(3) if(o[k] >= bmax[k] || o[k] + size <= bmin[k]) return false;
        return true;
    }

    template<class F> void forleaves(cube *c, const ivec &co, int size, const ivec &bmin, const ivec &bmax, F &f)
    {
        loopi(8)
        {
            ivec o(i, co, size);
            if(!overlapsbox(o, size, bmin, bmax)) continue;
            if(c[i].children) forleaves(c[i].children, o, size >> 1, bmin, bmax, f);
            else f(c[i], o, size);
        }
    }

    // A box of points, flat along an axis where lo and hi are equal.
    struct pointbox
    {
        vec lo, hi;

        pointbox() = default;
        explicit pointbox(const vec *v, int n = 4) : lo(v[0]), hi(v[0])
        {
            loopi(n)
            {
                lo.min(v[i]);
                hi.max(v[i]);
            }
        }
        pointbox(const ivec &a, const ivec &b) : lo(a.tovec()), hi(b.tovec()) {}

        // Whether the boxes share more than an edge; a flat box meets what
        // it lies in or against.
        bool meets(const pointbox &b) const
        {
            const float eps = 0.01f;
            loopk(3)
            {
                bool flat = hi[k] - lo[k] < eps, bflat = b.hi[k] - b.lo[k] < eps;
                if(flat || bflat)
                {
                    if(lo[k] > b.hi[k] + eps || hi[k] < b.lo[k] - eps) return false;
                }
                else if(lo[k] >= b.hi[k] - eps || hi[k] <= b.lo[k] + eps) return false;
            }
            return true;
        }
    };

    struct mergedrect
    {
        cube *origin;
        int orient;
        vec v[4];
        plane p;
    };

    // The corners of a cell's own face in the order its records hold them.
    void facecorners(const cube &c, int orient, const ivec &co, int size, vec *pos)
    {
        int order = faceconvexity(c, orient) < 0 ? 1 : 0;
        loopk(4) calcvert(c, co.x, co.y, co.z, size, pos[k], fv[orient][(k + order) & 3]);
    }

    // How the face of a cell lies against the merged face: 0 apart, 1 in
    // it, 2 partly beyond it.
    int facewithin(const mergedrect &r, const vec *pos)
    {
        const float eps = 0.01f;
        loopk(4) if(fabsf(r.p.dist(pos[k])) > eps) return 0;
        pointbox face(pos), rect(r.v);
        if(!face.meets(rect)) return 0;
        loopk(3) if(face.lo[k] < rect.lo[k] - eps || face.hi[k] > rect.hi[k] + eps) return 2;
        return 1;
    }

    void givewaycell(cube &cu, const ivec &co, int size, const mergedrect &r, const surfaceinfo *light,
                     const surfacenormals *normals)
    {
        int bit = 1 << r.orient;
        if(!(cu.merged & bit) || isempty(cu)) return;
        if(&cu != r.origin && cu.ext && cu.ext->merges && !cu.ext->merges[r.orient].empty()) return;
        vec pos[4];
        facecorners(cu, r.orient, co, size, pos);
        int within = facewithin(r, pos);
        if(!within) return;
        if(!light || within != 1 || !carrylight(cu, r.orient, pos, *light, normals, r.v)) brightencube(cu);
        cu.merged &= ~bit;
    }

    void giveway(const mergedrect &r, vector<ivec> &given)
    {
        cube &o = *r.origin;
        // The origin's light is read before any cell (the origin too) takes
        // its part; a stale origin leaves its cells stale.
        surfaceinfo light;
        surfacenormals normals;
        bool lit = !stalesurfaces(o), hasnormals = o.ext->normals != nullptr;
        memset(&light, 0, sizeof(light));
        if(o.ext->surfaces && lit) light = o.ext->surfaces[r.orient];
        if(hasnormals) normals = o.ext->normals[r.orient];
        pointbox box(r.v);
        ivec lo(int(floorf(box.lo.x)) - 1, int(floorf(box.lo.y)) - 1, int(floorf(box.lo.z)) - 1),
             hi(int(ceilf(box.hi.x)) + 1, int(ceilf(box.hi.y)) + 1, int(ceilf(box.hi.z)) + 1);
        auto cell = [&](cube &cu, const ivec &co, int size) {
            givewaycell(cu, co, size, r, lit ? &light : nullptr, hasnormals ? &normals : nullptr);
        };
        forleaves(worldroot, ivec(0, 0, 0), worldsize >> 1, lo, hi, cell);
        memset(&o.ext->merges[r.orient], 0, sizeof(mergeinfo));
        o.merged &= ~(1 << r.orient);
        given.add(lo);
        given.add(hi);
    }

    // What a face merged of several cells must not meet: the changed box
    // grown by one along each axis in turn (as the changed box is made
    // ready), and the faces of such merged cells there, whose merged faces
    // may lie further away. Cells too large to merge with others only have
    // faces shrunk to what their neighbours leave uncovered; those are
    // checked after the edit (staleshrunkfaces).
    void changedboxes(const ivec &bo, const ivec &bs, vector<pointbox> &near, ivec &lo, ivec &hi)
    {
        loopi(3)
        {
            ivec a = bo, b = ivec(bo).add(bs);
            a[i]--;
            b[i]++;
            near.add(pointbox(a, b));
        }
        lo = ivec(bo).sub(1);
        hi = ivec(bo).add(bs).add(1);
        auto faces = [&](cube &cu, const ivec &co, int size) {
            if(!cu.merged || isempty(cu) || size >= mergereach) return;
            loopi(6) if(cu.merged & (1 << i))
            {
                vec pos[4];
                facecorners(cu, i, co, size, pos);
                near.add(pointbox(pos));
            }
        };
        forleaves(worldroot, ivec(0, 0, 0), worldsize >> 1, lo, hi, faces);
        loopv(near)
        {
            loopk(3)
            {
                lo[k] = min(lo[k], int(floorf(near[i].lo[k])));
                hi[k] = max(hi[k], int(ceilf(near[i].hi[k])));
            }
        }
    }
}

int unmergenear(const ivec &bo, const ivec &bs, vector<ivec> &given)
{
    if(!worldroot) return 0;
    vector<pointbox> near;
    ivec lo, hi;
    changedboxes(bo, bs, near, lo, hi);
    vector<mergedrect> rects;
    ivec bmax = ivec(bo).add(bs);
    auto collect = [&](cube &cu, const ivec &co, int size) {
        if(!cu.ext || !cu.ext->merges || isempty(cu)) return;
        // A cell the edit changes loses its merged faces whatever they are.
        bool changes = overlapsbox(co, size, bo, bmax), several = size < mergereach;
        if(!changes && !several) return;
        loopi(6)
        {
            const mergeinfo &m = cu.ext->merges[i];
            if(m.empty()) continue;
            mergedrect r;
            r.origin = &cu;
            r.orient = i;
            genmergedverts(cu, i, co, size, m, r.v, &r.p);
            pointbox box(r.v);
            bool meets = changes;
            loopvj(near) if(!meets && box.meets(near[j])) meets = true;
            if(meets) rects.add(r);
        }
    };
    int reach = mergereach + 1;
    lo.sub(reach);
    hi.add(reach);
    forleaves(worldroot, ivec(0, 0, 0), worldsize >> 1, lo, hi, collect);
    loopv(rects) giveway(rects[i], given);
    return rects.length();
}

int staleshrunkfaces(cube &c, const ivec &co, int size)
{
    if(!c.merged || !c.ext || !c.ext->merges) return 0;
    int stale = 0;
    loopi(6)
    {
        mergeinfo &m = c.ext->merges[i];
        if(!(c.merged & (1 << i)) || m.empty()) continue;
        ivec n;
        int offset;
        cubeface now;
        bool same = gencubeface(c, i, co, size, n, offset, now) && now.u1 == m.u1 && now.u2 == m.u2 && now.v1 == m.v1 &&
                    now.v2 == m.v2;
        if(same) continue;
        memset(&m, 0, sizeof(m));
        c.merged &= ~(1 << i);
        stale |= 1 << i;
    }
    return stale;
}

// ---------------------------------------------------------------------------
// Geometry of merged faces

// A merged face whose cell has no slope across its own axis cannot be laid
// onto the rectangle; it lies flat at the depth of its first corner instead.
static bool edgeonface(const ivec &n, int dim) { return n[dim] == 0; }

void genmergedverts(const cube &cu, int orient, const ivec &co, int size, const mergeinfo &m, vec *vv, plane *p)
{
    int dim = dimension(orient), c = C[dim], r = R[dim];
    ivec a, b, e;
    genvectorvert(cubecoords[faceverts(cu, orient, 0)], cu, a);
    genvectorvert(cubecoords[faceverts(cu, orient, 1)], cu, b);
    genvectorvert(cubecoords[faceverts(cu, orient, 2)], cu, e);
    ivec n;
    n.cross(ivec(b).sub(a), ivec(e).sub(a));
    ivec pa = ivec(a).mul(size).add(ivec(co).mask(0xFFF).shl(3));
    bool flat = edgeonface(n, dim);
    if(flat)
    {
        // Map data can carry merges for such cells; dividing by n[dim]
        // would end the program.
        n = ivec(0);
        n[dim] = dimcoord(orient) ? 1 : -1;
    }
    int d = flat ? -n[dim] * pa[dim] : -n.dot(pa);
    vec base = ivec(co).mask(~0xFFF).tovec();
    loopk(4)
    {
        const ivec &coords = cubecoords[fv[orient][k]];
        int u = coords[c] ? m.u2 : m.u1, v = coords[r] ? m.v2 : m.v1;
        vv[k] = base;
        vv[k][c] += u / 8.0f;
        vv[k][r] += v / 8.0f;
        vv[k][dim] += (-(d + u * n[c] + v * n[r]) / n[dim]) / 8.0f;
    }
    if(p)
    {
        vec nf = n.tovec();
        float mag = nf.magnitude();
        p->x = nf.x / mag;
        p->y = nf.y / mag;
        p->z = nf.z / mag;
        p->offset = (d / 8.0f - nf.dot(base)) / mag;
    }
}

int calcmergedsize(int orient, const ivec &co, int size, const mergeinfo &m, const vec *vv)
{
    int dim = dimension(orient), c = C[dim], r = R[dim];
    int origin = (co[dim] & ~0xFFF) << 3;
    int lo = int(vv[0][dim] * 8) - origin, hi = lo;
    loopi(4)
    {
        int v = int(vv[i][dim] * 8) - origin;
        lo = min(lo, v);
        hi = max(hi, v);
    }
    int bits = 3;
    while((1 << (bits - 3)) < size) bits++;
    ivec mo = ivec(co).mask(0xFFF).shl(3);
    for(; bits <= 14; bits++)
    {
        int s = 1 << bits;
        ivec po = ivec(mo).mask(~(s - 1));
        if(po[dim] <= lo && po[dim] + s >= hi && po[c] <= m.u1 && po[c] + s >= m.u2 && po[r] <= m.v1 && po[r] + s >= m.v2)
            return bits - 3;
    }
    return bits - 3;
}