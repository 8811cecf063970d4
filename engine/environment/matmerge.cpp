// Merging the material surfaces of one vertex array in place: rectangles of
// one plane and material join where they line up, and liquid tops that
// carry waves join only as aligned squares, so that their wave grids meet.
#include "material.h"
#include "renderdata.h"

VARF(optmats, 0, 1, 1, allchanged());
VARFP(vertwater, 0, 1, 1, allchanged());

// Material ascending, orientation descending, then the plane.
static int optmatcmp(const materialsurface *x, const materialsurface *y)
{
    if(x->material != y->material) return x->material < y->material ? -1 : 1;
    if(x->orient != y->orient) return x->orient > y->orient ? -1 : 1;
    int dim = dimension(x->orient), xc = x->o[dim], yc = y->o[dim];
    return xc < yc ? -1 : (xc > yc ? 1 : 0);
}

// The axes of a run's plane, set before its rectangles are sorted.
static int mergedimc, mergedimr;

static int mergematcmp(const materialsurface *x, const materialsurface *y)
{
    int xr = x->o[mergedimr] + x->rsize, yr = y->o[mergedimr] + y->rsize;
    if(xr != yr) return xr < yr ? -1 : 1;
    int xc = x->o[mergedimc], yc = y->o[mergedimc];
    return xc < yc ? -1 : (xc > yc ? 1 : 0);
}

// Sizes are 16-bit: two rectangles join only when the sum fits.
static inline bool fits(int a, int b) { return a + b <= 0xFFFF; }

static void removeat(materialsurface *out, int &len, int i)
{
    memmove(&out[i], &out[i + 1], (len - i - 1) * sizeof(materialsurface));
    len--;
}

// Absorbs the output rectangle of the same column span that ends where n begins.
static bool mergematr(materialsurface *out, int &len, materialsurface &n, int c, int r)
{
    for(int i = len - 1; i >= 0; i--)
    {
        materialsurface &p = out[i];
        int pend = p.o[r] + p.rsize;
        if(pend < n.o[r]) break;
        if(pend == n.o[r] && p.o[c] == n.o[c] && p.csize == n.csize && fits(p.rsize, n.rsize))
        {
            n.o[r] = p.o[r];
            n.rsize += p.rsize;
            removeat(out, len, i);
            return true;
        }
    }
    return false;
}

// Absorbs the newest output rectangle when it lies just before n along c.
static bool mergematc(materialsurface *out, int &len, materialsurface &n, int c, int r)
{
    if(!len) return false;
    materialsurface &p = out[len - 1];
    if(p.o[r] != n.o[r] || p.rsize != n.rsize || p.o[c] + p.csize != n.o[c] || !fits(p.csize, n.csize)) return false;
    n.o[c] = p.o[c];
    n.csize += p.csize;
    len--;
    return true;
}

static int mergemats(materialsurface *m, int sz)
{
    int dim = dimension(m[0].orient), c = C[dim], r = R[dim];
    mergedimc = c;
    mergedimr = r;
    qsort(m, sz, sizeof(materialsurface), (int (*)(const void *, const void *))mergematcmp);
    int len = 0;
    loopi(sz)
    {
        materialsurface n = m[i];
        bool merged = false;
        for(;;)
        {
            bool row = mergematr(m, len, n, c, r);
            if(!row && merged) break;
            if(!mergematc(m, len, n, c, r)) break;
            merged = true;
        }
        m[len++] = n;
    }
    return len;
}

// A square of the quadtree that joins liquid tops: bit i of filled says
// quadrant i is covered (i & 1 the upper half along x, i & 2 along y).
struct quadnode
{
    int x, y, size;
    uint filled;
    quadnode *child[4];

    quadnode(int x, int y, int size) : x(x), y(y), size(size), filled(0) { loopi(4) child[i] = nullptr; }
    ~quadnode() { clear(); }

    void clear()
    {
        loopi(4)
        {
            delete child[i];
            child[i] = nullptr;
        }
    }

    void insert(int mx, int my, int msize)
    {
        if(msize >= size)
        {
            filled = 0xF;
            return;
        }
        int half = size / 2, i = (mx >= x + half ? 1 : 0) | (my >= y + half ? 2 : 0);
        if(msize == half)
        {
            filled |= 1 << i;
            return;
        }
        if(!child[i]) child[i] = new quadnode(i & 1 ? x + half : x, i & 2 ? y + half : y, half);
        child[i]->insert(mx, my, msize);
        loopj(4) if(child[j] && child[j]->filled == 0xF)
        {
            delete child[j];
            child[j] = nullptr;
            filled |= 1 << j;
        }
    }

    static void emit(const materialsurface &proto, int x, int y, int side, materialsurface *&cursor)
    {
        // A square wider than 16 bits can hold goes out as its quarters.
        if(side > 0x8000)
        {
            int half = side / 2;
            loopi(4) emit(proto, i & 1 ? x + half : x, i & 2 ? y + half : y, half, cursor);
            return;
        }
        int dim = dimension(proto.orient);
        materialsurface &m = *cursor++;
        m = proto;
        m.o[C[dim]] = x;
        m.o[R[dim]] = y;
        m.csize = m.rsize = ushort(side);
    }

    void genmatsurfs(const materialsurface &proto, materialsurface *&cursor) const
    {
        if(filled == 0xF) emit(proto, x, y, size, cursor);
        else if(filled)
        {
            int half = size / 2;
            loopi(4) if(filled & (1 << i)) emit(proto, i & 1 ? x + half : x, i & 2 ? y + half : y, half, cursor);
        }
        loopi(4) if(child[i]) child[i]->genmatsurfs(proto, cursor);
    }
};

static int mergesquares(materialsurface *m, int sz, materialsurface *out)
{
    int dim = dimension(m[0].orient), c = C[dim], r = R[dim];
    materialsurface proto = m[0];
    quadnode root(0, 0, worldsize);
    loopi(sz) root.insert(m[i].o[c], m[i].o[r], m[i].csize);
    materialsurface *cursor = out;
    root.genmatsurfs(proto, cursor);
    return int(cursor - out);
}

static inline bool sameplane(const materialsurface &a, const materialsurface &b)
{
    return a.material == b.material && a.orient == b.orient && a.flags == b.flags &&
           a.o[dimension(a.orient)] == b.o[dimension(b.orient)];
}

static inline bool waves(const materialsurface &m)
{
    return (m.material == MAT_WATER || m.material == MAT_LAVA) && m.orient == O_TOP && vertwater;
}

int optimizematsurfs(materialsurface *matbuf, int n)
{
    if(n <= 0) return 0;
    qsort(matbuf, n, sizeof(materialsurface), (int (*)(const void *, const void *))optmatcmp);
    if(!optmats) return n;
    materialsurface *cur = matbuf, *end = matbuf + n, *out = matbuf;
    while(cur < end)
    {
        materialsurface *start = cur++;
        while(cur < end && sameplane(*cur, *start)) cur++;
        int len = int(cur - start);
        if(waves(*start))
        {
            if(len < 4)
            {
                memmove(out, start, len * sizeof(materialsurface));
                out += len;
            }
            else
            {
                // The squares are collected before the run's slots are written.
                vector<materialsurface> run;
                run.put(start, len);
                out += mergesquares(run.getbuf(), len, out);
            }
            continue;
        }
        memmove(out, start, len * sizeof(materialsurface));
        out += mergemats(out, len);
    }
    return int(out - matbuf);
}
