// Completing the material surfaces after a rebuild: water tops joined into
// bodies that share one mean depth, the ends of liquid sides, the
// environment map of each glass face, and what the found materials need
// loaded before they are drawn.
#include "environment.h"
#include "material.h"
#include "physics.h"
#include "vtxarray.h"
#include "waterbodies.h"
#include "world.h"
#ifdef CLIENT
#include "glcaps.h"
#include "renderer.h"
#include "shader.h"
#include "texture.h"
#include "vslot.h"
#include "waterplanes.h"
#endif

namespace
{
    void addwater(waterbodies &water, materialsurface &m)
    {
        m.light = nullptr;
        vec center(m.o.x + m.rsize / 2, m.o.y + m.csize / 2, m.o.z - 1.1f);
        water.add(m, raycube(center, vec(0, 0, -1), 10000, RAY_CLIPMAT));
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
    static waterbodies water;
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
    water.finish();
    preloadmaterials(hasmat);
}
