// Face merging: coplanar faces of one texture are joined into larger
// rectangles of their face plane, and faces partly covered by their
// neighbour are shrunk to the part left uncovered. The results live on the
// cells' extensions until an edit or a relight in that area drops them.
#include "cube.h"
#include "lightingseam.h"
#include "octa.h"
#include "renderdataseam.h"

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

void calcmerges()
{
    genmergeprogress = 0;
    genmergeinfo(worldroot, ivec(0, 0, 0), worldsize >> 1);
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
