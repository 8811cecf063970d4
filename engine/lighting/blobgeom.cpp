// A blob's geometry: the faces of the world inside its box that do not look
// down, each cut to the box by axis planes and split at the two heights
// where the height fade changes slope, handed to the fan writer.
#include "blob.h"
#include "facewalk.h"

namespace
{
    // Work areas shared by every call, used in turn as source and result;
    // a polygon never grows past 14 corners here.
    enum { MAXBLOBPOLY = 16 };
    vec scratch[2][MAXBLOBPOLY];

    // One pass over the edges p to n (the last back to the first): keep p
    // when keep says so, and add the crossing of an edge that passes the
    // value strictly. The clips keep one side; the split keeps everything.
    template<int C, class Keep>
    int cutpass(const vec *in, int numin, float val, vec *out, Keep keep)
    {
        int numout = 0;
        loopi(numin)
        {
            const vec &p = in[i], &n = in[(i + 1) % numin];
            float pc = p[C], nc = n[C];
            if(keep(pc)) out[numout++] = p;
            if((pc > val && nc < val) || (pc < val && nc > val))
                out[numout++] = vec(n).sub(p).mul((val - pc) / (nc - pc)).add(p);
        }
        return numout;
    }

    template<int C>
    int clipabove(const vec *in, int numin, float below, vec *out)
    {
        return cutpass<C>(in, numin, below, out, [below](float c) { return c >= below; });
    }

    template<int C>
    int clipbelow(const vec *in, int numin, float above, vec *out)
    {
        return cutpass<C>(in, numin, above, out, [above](float c) { return c <= above; });
    }

    template<int C>
    int split(const vec *in, int numin, float val, vec *out)
    {
        return cutpass<C>(in, numin, val, out, [](float) { return true; });
    }

    // The triangle a, b, c seen from above turns counter-clockwise (or is
    // flat): it does not face down.
    bool faceup(const vec &a, const vec &b, const vec &c)
    {
        return (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y) >= 0;
    }
}

uint blobrenderer::checkoverlap(const ivec &o, int size) const
{
    uint overlap = 0;
    if(blobmin.x > o.x) overlap |= 1;
    if(o.x + size > blobmax.x) overlap |= 2;
    if(blobmin.y > o.y) overlap |= 4;
    if(o.y + size > blobmax.y) overlap |= 8;
    if(blobmin.z > o.z) overlap |= 16;
    if(o.z + size > blobmax.z) overlap |= 32;
    float lowtop = blobmin.z + blobfadelow, highbottom = blobmax.z - blobfadehigh;
    if(o.z < lowtop && lowtop < o.z + size) overlap |= 64;
    if(o.z < highbottom && highbottom < o.z + size) overlap |= 128;
    return overlap;
}

void blobrenderer::clipandadd(const vec *in, int numv, uint overlap, bool splitz)
{
    int cur = 0;
    const vec *src = in;
    auto next = [&](int n) {
        src = scratch[cur];
        cur ^= 1;
        return n;
    };
    // Each step reads src and writes the other work area.
    if(overlap & 1) numv = next(clipabove<0>(src, numv, blobmin.x, scratch[cur]));
    if(numv <= 2) return;
    if(overlap & 2) numv = next(clipbelow<0>(src, numv, blobmax.x, scratch[cur]));
    if(numv <= 2) return;
    if(overlap & 4) numv = next(clipabove<1>(src, numv, blobmin.y, scratch[cur]));
    if(numv <= 2) return;
    if(overlap & 8) numv = next(clipbelow<1>(src, numv, blobmax.y, scratch[cur]));
    if(numv <= 2) return;
    if(overlap & 16) numv = next(clipabove<2>(src, numv, blobmin.z, scratch[cur]));
    if(numv <= 2) return;
    if(overlap & 32) numv = next(clipbelow<2>(src, numv, blobmax.z, scratch[cur]));
    if(numv <= 2) return;
    if(splitz)
    {
        if(overlap & 64) numv = next(split<2>(src, numv, blobmin.z + blobfadelow, scratch[cur]));
        if(overlap & 128) numv = next(split<2>(src, numv, blobmax.z - blobfadehigh, scratch[cur]));
    }
    addtris(src, numv);
}

void blobrenderer::genflattris(cube &cu, int orient, vec *v, uint overlap)
{
    int dim = dimension(orient);
    float c = v[fv[orient][0]][dim];
    if(c < blobmin[dim] || c > blobmax[dim]) return;
    vec poly[4];
    loopk(4) poly[k] = v[fv[orient][k]];
    overlap &= ~(3 << (2 * dim));
    clipandadd(poly, 4, overlap, dim != 2);
}

void blobrenderer::genslopedtris(cube &cu, int orient, vec *v, uint overlap)
{
    int convexity = faceconvexity(cu, orient), order = convexity < 0 ? 1 : 0;
    vec p[4];
    loopk(4) p[k] = v[fv[orient][(order + k) & 3]];
    if(p[0] == p[2]) return;
    bool firstdegenerate = p[0] == p[1] || p[1] == p[2];
    bool hasfourth = p[3] != p[0] && p[3] != p[2];
    if(!firstdegenerate && faceup(p[0], p[1], p[2]))
    {
        vec poly[4] = { p[0], p[1], p[2], p[3] };
        clipandadd(poly, !convexity && hasfourth ? 4 : 3, overlap, true);
    }
    if(hasfourth && faceup(p[0], p[2], p[3]) && (convexity || firstdegenerate))
    {
        vec poly[3] = { p[0], p[2], p[3] };
        clipandadd(poly, 3, overlap, true);
    }
}

void blobrenderer::face(cube &cu, const ivec &co, int size, int orient, vec *v, bool full)
{
    uint overlap = checkoverlap(co, size);
    if(full) genflattris(cu, orient, v, overlap);
    else genslopedtris(cu, orient, v, overlap);
}

void blobrenderer::gentris(cube *cu, const ivec &o, int size, uchar *vismasks, uchar avoid)
{
    walkfaces(*this, cu, o, size, vismasks, avoid, bborigin, bbsize);
}
