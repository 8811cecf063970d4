// The OBJ export tests' world: vertex arrays made from quads on texture
// slots, without a world to build them from, and a fixture whose arrays are
// the only ones.
#ifndef KORVEX_TEST_OBJEXPORT_H
#define KORVEX_TEST_OBJEXPORT_H

#include "maptest.h"
#include "vtxarray.h"

#include <vector>

namespace objexport
{
    // Vertex arrays without buffer objects: their data in memory copies.
    struct testva
    {
        vtxarray va;
        std::vector<vertex> verts;
        std::vector<ushort> indices;
        std::vector<elementset> sets;

        int addvert(const vec &pos, float u, float v)
        {
            vertex vx;
            memset(&vx, 0, sizeof(vx));
            vx.pos = pos;
            vx.u = u;
            vx.v = v;
            verts.push_back(vx);
            return int(verts.size()) - 1;
        }

        // A quad as two triangles on slot tex.
        void addquad(int tex, const vec &a, const vec &b, const vec &c, const vec &d)
        {
            int base = int(verts.size());
            addvert(a, 0, 0);
            addvert(b, 1, 0);
            addvert(c, 1, 1);
            addvert(d, 0, 1);
            if(sets.empty() || sets.back().texture != tex)
            {
                elementset es;
                memset(&es, 0, sizeof(es));
                es.texture = ushort(tex);
                sets.push_back(es);
            }
            for(int k : { 0, 1, 2, 0, 2, 3 }) indices.push_back(ushort(base + k));
            sets.back().length[1] += 6;
        }

        // The data goes into pool buffers of its own, as a build leaves it.
        vtxarray *finish()
        {
            va.eslist = sets.data();
            va.texs = int(sets.size());
            va.verts = int(verts.size());
            va.tris = int(indices.size()) / 3;
            va.voffset = 0;
            vtxarray *vap = &va;
            genvbo(VBO_VBUF, verts.data(), int(verts.size() * sizeof(vertex)), &vap, 1);
            genvbo(VBO_EBUF, indices.data(), int(indices.size() * sizeof(ushort)), &vap, 1);
            return &va;
        }

        ~testva()
        {
            destroyvbo(va.vbuf);
            destroyvbo(va.ebuf);
            va.eslist = nullptr;
        }
    };

    // The faces of the box from lo to hi: sides on slot 12, top and bottom
    // on slot 3.
    inline void addbox(testva &t, const vec &lo, const vec &hi)
    {
        vec p[8];
        loopi(8) p[i] = vec(i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z);
        t.addquad(12, p[0], p[2], p[6], p[4]);
        t.addquad(12, p[1], p[5], p[7], p[3]);
        t.addquad(12, p[0], p[4], p[5], p[1]);
        t.addquad(12, p[2], p[3], p[7], p[6]);
        t.addquad(3, p[0], p[1], p[3], p[2]);
        t.addquad(3, p[4], p[6], p[7], p[5]);
    }

    // The arrays of each test are its own: the world's are dropped first.
    struct worldobj : maptest::maptest
    {
        void SetUp() override
        {
            maptest::SetUp();
            clearvas(worldroot);
        }

        void TearDown() override
        {
            valist.setsize(0);
            maptest::TearDown();
        }
    };
}

#endif
