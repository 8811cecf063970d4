// Completing the material surfaces after a rebuild: water tops joined into
// bodies that share one mean depth, the ends of liquid sides, the
// environment map of each glass face, and what the found materials need
// loaded before they are drawn.
#include "environmentseam.h"
#include "material.h"
#include "physics.h"
#include "vtxarray.h"
#include "world.h"
#ifdef CLIENT
#include "glcaps.h"
#include "rendererseam.h"
#include "shader.h"
#include "texture.h"
#include "vslot.h"
#include "waterplanes.h"
#endif

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace
{
    struct waterinfo
    {
        materialsurface *m;
        double depth, area;
    };

    // One edge of a water top on a line: its span along the line.
    struct edgespan
    {
        int start, end, index;
        bool operator<(const edgespan &o) const { return start < o.start; }
    };

    // The lines water tops end on, keyed by height, axis and coordinate;
    // the tops that end there (high) and those that begin there (low).
    struct edgeline
    {
        std::vector<edgespan> high, low;
    };

    inline uint64_t linekey(int z, int axis, int coord)
    {
        return (uint64_t(uint32_t(z)) << 33) | (uint64_t(axis) << 32) | uint32_t(coord);
    }

    // The tops on one side of a line do not overlap, so sorted by start
    // every pair of spans that share a length is met in one sweep.
    void uniteacross(edgeline &line, unionfind &uf)
    {
        std::sort(line.high.begin(), line.high.end());
        std::sort(line.low.begin(), line.low.end());
        size_t i = 0, j = 0;
        while(i < line.high.size() && j < line.low.size())
        {
            const edgespan &a = line.high[i], &b = line.low[j];
            if(a.start < b.end && b.start < a.end) uf.unite(a.index, b.index);
            if(a.end < b.end) i++;
            else j++;
        }
    }

    // Tops at one height that share a length of edge are one body. The
    // lines are found through a hash, so the join grows with the number of
    // tops and not with its square.
    void joinwater(vector<waterinfo> &water, unionfind &uf)
    {
        std::unordered_map<uint64_t, edgeline> lines;
        loopv(water)
        {
            const materialsurface &m = *water[i].m;
            int x1 = m.o.x, x2 = m.o.x + m.rsize, y1 = m.o.y, y2 = m.o.y + m.csize;
            lines[linekey(m.o.z, 0, x2)].high.push_back({ y1, y2, i });
            lines[linekey(m.o.z, 0, x1)].low.push_back({ y1, y2, i });
            lines[linekey(m.o.z, 1, y2)].high.push_back({ x1, x2, i });
            lines[linekey(m.o.z, 1, y1)].low.push_back({ x1, x2, i });
        }
        for(auto &l : lines) uniteacross(l.second, uf);
    }

    void addwater(vector<waterinfo> &water, materialsurface &m)
    {
        m.light = nullptr;
        vec center(m.o.x + m.rsize / 2, m.o.y + m.csize / 2, m.o.z - 1.1f);
        float depth = raycube(center, vec(0, 0, -1), 10000, RAY_CLIPMAT);
        double area = double(m.rsize) * m.csize;
        waterinfo &w = water.add();
        w.m = &m;
        w.depth = depth * area;
        w.area = area;
    }

    // Every top of a body gets its area-weighted mean depth. Lights: the
    // body keeps the one without a radius, else the widest.
    void finishwater(vector<waterinfo> &water, unionfind &uf)
    {
        loopv(water)
        {
            int root = uf.find(i);
            if(root == i) continue;
            entity *l = water[i].m->light, *&r = water[root].m->light;
            if(l && (!l->attr1 || !r || (r->attr1 && r->attr1 < l->attr1))) r = l;
            water[root].depth += water[i].depth;
            water[root].area += water[i].area;
        }
        loopv(water)
        {
            const waterinfo &root = water[uf.find(i)];
            water[i].m->light = root.m->light;
            double mean = root.area > 0 ? root.depth / root.area : 0;
            water[i].m->depth = short(clamp(mean, -32768.0, 32767.0));
        }
    }

    inline bool inworld(const ivec &p) { return p.x >= 0 && p.y >= 0 && p.z >= 0 && p.x < worldsize && p.y < worldsize && p.z < worldsize; }

    // Walks the cubes along the horizontal axis h from p while test refuses them.
    template<class T> bool probeline(ivec p, int h, int end, T test)
    {
        while(p[h] < end && inworld(p))
        {
            ivec co;
            int csize;
            const cube &c = lookupcube(p.x, p.y, p.z, 0, co, csize);
            if(test(c, co, csize)) return true;
            if(csize <= 0) return false;
            p[h] = co[h] + csize;
        }
        return false;
    }

    // Whether liquid lies just below a side's lower edge (bit 1) and
    // whether the liquid inside its upper edge shows an open top (bit 2).
    void findends(materialsurface &m)
    {
        int dim = dimension(m.orient), h = dim ^ 1, w = C[dim] == 2 ? m.rsize : m.csize;
        int v = R[dim] == 2 ? m.rsize : m.csize, out = dimcoord(m.orient) ? 1 : -1;
        m.ends = 0;
        ivec p = m.o;
        p.z -= 1;
        p[dim] += out;
        if(probeline(p, h, m.o[h] + w, [](const cube &c, const ivec &, int)
           {
               int mat = c.material & MATF_VOLUME;
               return mat == MAT_WATER || mat == MAT_LAVA;
           }))
            m.ends |= 1;
        p.z += v;
        p[dim] -= 2 * out;
        if(probeline(p, h, m.o[h] + w, [](const cube &c, const ivec &co, int size)
           { return visiblematerial(c, O_TOP, co.x, co.y, co.z, size, MATF_VOLUME) != MATSURF_NOT_VISIBLE; }))
            m.ends |= 2;
    }

    ushort glassenvmap(const materialsurface &m)
    {
#ifdef CLIENT
        if(!hasCM) return EMID_NONE;
        int dim = dimension(m.orient);
        vec center(m.o.x, m.o.y, m.o.z);
        center[R[dim]] += m.rsize / 2;
        center[C[dim]] += m.csize / 2;
        return closestenvmap(center);
#else
        return 0;
#endif
    }

    // Shaders and slots the found materials draw with, ready before their
    // first frame.
    void preloadmaterials(int hasmat)
    {
#ifdef CLIENT
        if(hasmat & (1 << MAT_WATER))
        {
            loadcaustics(true);
            preloadwatershaders(true);
            lookupmaterialslot(MAT_WATER, true);
        }
        if(hasmat & (1 << MAT_LAVA))
        {
            useshaderbyname("lava");
            useshaderbyname("lavaglare");
            lookupmaterialslot(MAT_LAVA, true);
        }
        if(hasmat & (1 << MAT_GLASS)) useshaderbyname("glass");
#endif
    }
}

void setupmaterials(int start, int len)
{
    if(start < 0) start = 0;
    if(len <= 0 || len > valist.length()) len = valist.length();
    unionfind uf;
    vector<waterinfo> water;
    int hasmat = 0;
    for(int i = start; i < len; i++)
    {
        vtxarray *va = valist[i];
        loopj(va->matsurfs)
        {
            materialsurface &m = va->matbuf[j];
            if(m.material == MAT_WATER && m.orient == O_TOP) addwater(water, m);
            else if((m.material == MAT_WATER || m.material == MAT_LAVA) && m.orient != O_TOP && m.orient != O_BOTTOM) findends(m);
            else if(m.material == MAT_GLASS) m.envmap = glassenvmap(m);
            if(m.material & MATF_VOLUME) hasmat |= 1 << (m.material & MATF_VOLUME);
        }
    }
    joinwater(water, uf);
    finishwater(water, uf);
    preloadmaterials(hasmat);
}
