// Worlds for vertex-array tests and benchmarks, and what can be read back
// from the arrays built for them: counts, the data in the pool's memory
// copies, and a digest of every array's vertices and indices.
#ifndef KORVEX_TEST_VAWORLDS_H
#define KORVEX_TEST_VAWORLDS_H

#include "vtxarray.h"
#include "vabuild.h"
#include "testworld.h"
#include "renderdata.h"

#include <cstdint>
#include <set>
#include <vector>

namespace vaworlds
{
    // Replaces the world by 8 empty roots at 2^scale, without any arrays.
    inline void emptyworld(int scale)
    {
        clearvas(worldroot);
        tjoints.setsize(0);
        testworld::makeworld(scale);
    }

    using testworld::cellat;

    // A solid cell of exactly size at (x, y, z), all faces on slot tex.
    inline cube &solid(int x, int y, int z, int size, int tex = DEFAULT_GEOM)
    {
        cube &c = cellat(x, y, z, size);
        solidfaces(c);
        loopi(6) c.texture[i] = tex;
        return c;
    }

    // Rolling hills of cells of edge size over the whole floor of a world:
    // heights change from cell to cell, so most faces stay visible.
    inline void hills(int scale, int size)
    {
        emptyworld(scale);
        int n = worldsize / size;
        for(int x = 0; x < n; x++) for(int y = 0; y < n; y++)
        {
            int h = 1 + (x * 7 + y * 13 + (x * y) % 5) % 4;
            for(int z = 0; z < h; z++) solid(x * size, y * size, z * size, size, 1 + (x + y) % 3);
        }
    }

    // ---------------------------------------------------------------------
    // Edits

    // What the editor does to the cubes of a changed box before it commits:
    // every cube overlapping the box loses its array (handing the children
    // to the parent) and its t-joints.
    inline void readychanges(const ivec &bo, const ivec &bs, cube *c, const ivec &cor, int size)
    {
        loopi(8)
        {
            ivec o(i, cor, size);
            bool overlaps = true;
            loopk(3) if(o[k] >= bo[k] + bs[k] || o[k] + size <= bo[k]) overlaps = false;
            if(!overlaps) continue;
            if(c[i].ext)
            {
                if(c[i].ext->va) destroyva(c[i].ext->va, true);
                c[i].ext->va = nullptr;
                c[i].ext->tjoints = -1;
            }
            if(c[i].children) readychanges(bo, bs, c[i].children, o, size / 2);
        }
    }

    // The box grown by one unit along each axis in turn, as the editor does.
    inline void changed(const ivec &o, int size)
    {
        loopk(3)
        {
            ivec bo = o, bs(size, size, size);
            bo[k] -= 1;
            bs[k] += 2;
            readychanges(bo, bs, worldroot, ivec(0, 0, 0), worldsize / 2);
        }
    }

    // ---------------------------------------------------------------------
    // Reading the arrays back

    inline int numindices(const vtxarray *va)
    {
        int n = 0;
        loopi(va->texs + va->blends + va->alphaback + va->alphafront) n += va->eslist[i].length[1];
        return n;
    }

    inline const vertex *vertices(const vtxarray *va) { return va->vdata ? va->vdata + va->voffset : nullptr; }

    // Distinct vertices named by the sky indices (automatic and explicit).
    inline int skyverts(const vtxarray *va)
    {
        std::set<int> s;
        loopi(va->sky + va->explicitsky) s.insert(va->skydata[i]);
        return int(s.size());
    }

    struct totals
    {
        int arrays = 0, verts = 0, geomverts = 0, tris = 0, sky = 0, explicitsky = 0, tjoints = 0;
        double skyarea = 0;
    };

    inline totals count()
    {
        totals t;
        t.tjoints = tjoints.length();
        loopv(valist)
        {
            const vtxarray *va = valist[i];
            t.arrays++;
            t.verts += va->verts;
            t.geomverts += va->verts - skyverts(va);
            t.tris += va->tris + va->blendtris + va->alphabacktris + va->alphafronttris;
            t.sky += va->sky;
            t.explicitsky += va->explicitsky;
            t.skyarea += va->skyarea;
        }
        return t;
    }

    // FNV-1a over each array's box, vertex bytes and indices, in list order.
    inline uint64_t digest()
    {
        uint64_t h = 1469598103934665603ull;
        auto mix = [&](const void *p, size_t len)
        {
            const unsigned char *b = (const unsigned char *)p;
            for(size_t i = 0; i < len; i++) h = (h ^ b[i]) * 1099511628211ull;
        };
        loopv(valist)
        {
            const vtxarray *va = valist[i];
            mix(&va->o, sizeof(va->o));
            mix(&va->size, sizeof(va->size));
            if(const vertex *v = vertices(va)) mix(v, va->verts * sizeof(vertex));
            if(va->edata) mix(va->edata, numindices(va) * sizeof(ushort));
            if(va->skydata) mix(va->skydata, (va->sky + va->explicitsky) * sizeof(ushort));
        }
        return h;
    }
}

#endif
