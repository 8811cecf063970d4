// What an edit costs before it runs. An edit walks every cell of its
// selection, splits larger cubes down to the grid on the way, works through
// every cube below each cell and then rebuilds the render data of all of
// them; that work, and the memory the new cubes take for good, grow with the
// number of cubes involved, which the world tells without changing anything.
#include "cube.h"
#include "editor.h"
#include "octa.h"
#include "octaedit.h"

namespace
{
    // The cube and every cube below it; counting stops once past limit.
    int64_t subtreecubes(const cube &c, int64_t limit)
    {
        int64_t n = 1;
        if(c.children) for(int i = 0; i < 8 && n <= limit; i++) n += subtreecubes(c.children[i], limit - n);
        return n;
    }

    // How many aligned intervals of length len the range [lo, hi) meets.
    int64_t spans(int lo, int hi, int len) { return (hi - 1) / len - lo / len + 1; }

    // The cubes that splitting the leaf at lo of edge size down to cells
    // of grid creates for the cells of the box [bmin, bmax) inside it: every
    // level from the leaf down splits each cube on the way into eight.
    int64_t splitcubes(const ivec &lo, int size, const ivec &bmin, const ivec &bmax, int grid)
    {
        ivec a, b;
        loopk(3)
        {
            a[k] = max(lo[k], bmin[k]);
            b[k] = min(lo[k] + size, bmax[k]);
        }
        int64_t n = 0;
        for(int child = grid; child < size; child *= 2)
            n += 8 * spans(a.x, b.x, 2 * child) * spans(a.y, b.y, 2 * child) * spans(a.z, b.z, 2 * child);
        return n;
    }

    // Visits the cells of the block while counted stays within limit, with
    // the cube that holds each, unsplit: the cell itself, or a larger leaf
    // of size at found.
    template<class F> void eachcell(const block3 &b, const int64_t &counted, int64_t limit, F visit)
    {
        ivec bmin = b.o, bmax = ivec(b.s).mul(b.grid).add(b.o);
        for(int z = bmin.z; z < bmax.z && counted <= limit; z += b.grid)
            for(int y = bmin.y; y < bmax.y && counted <= limit; y += b.grid)
                for(int x = bmin.x; x < bmax.x && counted <= limit; x += b.grid)
                {
                    ivec found;
                    int size = 0;
                    const cube &c = lookupcube(x, y, z, -b.grid, found, size);
                    visit(ivec(x, y, z), c, found, size);
                }
    }
}

editcost measureedit(const block3 &b, int64_t limit)
{
    editcost cost = { 0, 0 };
    if(b.grid <= 0 || int64_t(b.s.x) * b.s.y * b.s.z > limit)
    {
        cost.cubes = cost.created = limit + 1;
        return cost;
    }
    ivec bmin = b.o, bmax = ivec(b.s).mul(b.grid).add(b.o);
    eachcell(b, cost.cubes, limit, [&](const ivec &at, const cube &c, const ivec &found, int size) {
        if(size <= b.grid)
        {
            cost.cubes += subtreecubes(c, limit - cost.cubes);
            return;
        }
        // A larger leaf splits once, counted at its first cell in the box.
        if(at.x != max(found.x, bmin.x) || at.y != max(found.y, bmin.y) || at.z != max(found.z, bmin.z)) return;
        int64_t made = splitcubes(found, size, bmin, bmax, b.grid);
        cost.cubes += made;
        cost.created += made;
    });
    return cost;
}

bool affordableedit(const block3 &b, int64_t extra)
{
    editcost cost = measureedit(b, MAXEDITCUBES);
    if(cost.cubes + extra > MAXEDITCUBES)
    {
        conoutf(CON_ERROR, "selection too large to edit");
        return false;
    }
    if(int64_t(allocnodes) * 8 + cost.created + extra > MAXWORLDCUBES)
    {
        conoutf(CON_ERROR, "the world is too large to grow by this edit");
        return false;
    }
    return true;
}

int64_t blockcubes(const block3 &b, int64_t limit)
{
    int64_t n = 0;
    const cube *q = b.c();
    for(int i = 0, cells = b.size(); i < cells && n <= limit; i++) n += subtreecubes(q[i], limit - n);
    return n;
}

// A copy splits the larger cubes down to the grid first: a cell of a
// larger leaf is one cube in the copy, any other brings its subtree.
blockmeasure measurecopying(const selinfo &sel)
{
    blockmeasure m;
    if(!validsel(sel, false)) return m;
    m.s = sel.s;
    m.cubes = 0;
    eachcell(block3(sel), m.cubes, MAXEDITCUBES, [&](const ivec &, const cube &c, const ivec &, int size) {
        m.cubes += size > sel.grid ? 1 : subtreecubes(c, MAXEDITCUBES - m.cubes);
    });
    return m;
}

bool beginedit(const selinfo &sel) { return affordableedit(block3(sel)) && makeundo(sel); }
