// Boxes and shafts of the occluder search. A shaft is the convex hull of a
// view cell and a blocker, cut down to the space behind the blocker: its
// bounds begin one unit inside the blocker on every axis where the blocker
// lies beyond the cell, so the blocker's own near layer stays visible.
#include "pvsworker.h"

shaftbb::shaftbb(const ivec &o, int size)
{
    loopk(3)
    {
        min[k] = ushort(o[k]);
        max[k] = ushort(o[k] + size);
    }
}

shaftbb::shaftbb(const ivec &o, int size, const bvec &edges)
{
    loopk(3)
    {
        min[k] = ushort(o[k] + (size * (edges[k] & 0xF)) / 8);
        max[k] = ushort(o[k] + (size * (edges[k] >> 4)) / 8);
    }
}

bool shaftbb::contains(const shaftbb &b) const
{
    loopk(3) if(min[k] > b.min[k] || max[k] < b.max[k]) return false;
    return true;
}

// Bit i of the masks is box side i: 0..2 the low sides of x, y and z, 3..5
// the high ones.
static void shaftbounds(const shaftbb &from, const shaftbb &to, shaftbb &bounds, int &match, int &color)
{
    match = color = 0;
    loopi(3)
    {
        if(to.min[i] < from.min[i]) { color |= 1 << i; bounds.min[i] = 0; }
        else if(to.min[i] > from.min[i]) bounds.min[i] = to.min[i] + 1;
        else { match |= 1 << i; bounds.min[i] = to.min[i]; }

        if(to.max[i] > from.max[i]) { color |= 8 << i; bounds.max[i] = 65535; }
        else if(to.max[i] < from.max[i]) bounds.max[i] = to.max[i] - 1;
        else { match |= 8 << i; bounds.max[i] = to.max[i]; }
    }
}

// The plane through the edges of both boxes where sides i and j meet.
static shaftplane edgeplane(const shaftbb &from, const shaftbb &to, int i, int j)
{
    shaftplane p;
    int a = i % 3, b = j % 3;
    p.r = float(from.v[j]) - float(to.v[j]);
    if((i < 3 && p.r >= 0) || (i >= 3 && p.r < 0))
    {
        p.r = -p.r;
        p.c = float(from.v[i]) - float(to.v[i]);
    }
    else p.c = float(to.v[i]) - float(from.v[i]);
    p.offset = -(from.v[i] * p.r + from.v[j] * p.c);
    p.rnear = uchar(p.r >= 0 ? a : a + 3);
    p.cnear = uchar(p.c >= 0 ? b : b + 3);
    p.rfar = uchar(p.r < 0 ? a : a + 3);
    p.cfar = uchar(p.c < 0 ? b : b + 3);
    return p;
}

shaft::shaft(const shaftbb &from, const shaftbb &to)
{
    int match, color;
    shaftbounds(from, to, bounds, match, color);
    numplanes = 0;
    for(int i = 0; i < 5; i++) if(!(match & (1 << i)))
    {
        for(int j = i + 1; j < 6 && numplanes < 8; j++)
        {
            if(match & (1 << j) || j == i + 3 || !(color & (1 << i)) == !(color & (1 << j))) continue;
            planes[numplanes++] = edgeplane(from, to, i, j);
        }
    }
}

// The sides of the bounds still to pass: bit k the low side of axis k,
// bit 3 + k the high one. A box that only touches a side from outside
// counts as outside it: neither it nor any box in it can lie within the
// bounds.
static int classifybounds(const shaftbb &bounds, const shaftbb &b, int sides)
{
    int left = 0;
    for(int m = sides; m; m &= m - 1)
    {
        int side = __builtin_ctz(m), k = side % 3;
        if(side < 3)
        {
            if(b.max[k] <= bounds.min[k]) return -1;
            if(bounds.min[k] > b.min[k]) left |= 1 << side;
        }
        else
        {
            if(bounds.max[k] <= b.min[k]) return -1;
            if(bounds.max[k] < b.max[k]) left |= 1 << side;
        }
    }
    return left;
}

int shaft::classify(const shaftbb &b, int mask) const
{
    int left = 0;
    if(mask >> BOUNDSTESTS)
    {
        left = classifybounds(bounds, b, mask >> BOUNDSTESTS);
        if(left < 0) return -1;
        left <<= BOUNDSTESTS;
    }
    int planemask = mask & 0xFF;
    for(int m = planemask; m; m &= m - 1)
    {
        const shaftplane &p = planes[__builtin_ctz(m)];
        if(p.r * b.v[p.rnear] + p.c * b.v[p.cnear] + p.offset > 0) return -1;
    }
    for(int m = planemask; m; m &= m - 1)
    {
        int i = __builtin_ctz(m);
        const shaftplane &p = planes[i];
        if(p.r * b.v[p.rfar] + p.c * b.v[p.cfar] + p.offset > 0) left |= 1 << i;
    }
    return left;
}
