// Vertex normals and tangents from triangles, for every mesh kind: V is a
// vertex record with pos and norm, T a triangle of three 16-bit indices,
// B a tangent record (tangent, bitangent sign), TC a record with u and v.
#ifndef KORVEX_MODELNORMALS_H
#define KORVEX_MODELNORMALS_H

#include "cube.h"
#include "modelbuffers.h"

namespace modelnormals
{
    // A vertex that only degenerate triangles touch keeps a zero normal
    // rather than the NaN a division by its zero length would give.
    static inline void safenormalize(vec &n)
    {
        float len = n.magnitude();
        if(len > 0) n.div(len);
    }

    template<class V, class T> void addfacenormals(V *verts, int numverts, T *tris, int numtris, bool areaweight)
    {
        loopi(numverts) verts[i].norm = vec(0, 0, 0);
        loopi(numtris)
        {
            T &t = tris[i];
            V &v1 = verts[t.vert[0]], &v2 = verts[t.vert[1]], &v3 = verts[t.vert[2]];
            vec norm;
            norm.cross(vec(v2.pos).sub(v1.pos), vec(v3.pos).sub(v1.pos));
            if(!areaweight) safenormalize(norm);
            v1.norm.add(norm);
            v2.norm.add(norm);
            v3.norm.add(norm);
        }
    }

    template<class V, class T> void buildnorms(V *verts, int numverts, T *tris, int numtris, bool areaweight)
    {
        addfacenormals(verts, numverts, tris, numtris, areaweight);
        loopi(numverts) safenormalize(verts[i].norm);
    }

    // The bucket of a position in the tables of vertices by position.
    static inline uint poshash(const vec &p) { return modelbuffers::mix(2166136261u, p); }

    // Vertices at the same position share their face normals where those
    // lie within the cosine limit of each other. A vertex is compared with
    // the next MAXSHARED of its place only: a real model has a few at one
    // place (a sphere's pole some dozens), and a file that piles thousands
    // there would otherwise take a time of their count squared.
    template<class V, class T> void smoothnorms(V *verts, int numverts, T *tris, int numtris, float limit, bool areaweight)
    {
        if(numverts <= 0) return;
        enum { MAXSHARED = 128 };
        int buckets = 1024;
        while(buckets < numverts) buckets *= 2;
        // htable and hnext chain the first vertex of each position by bucket;
        // pnext chains a position's vertices: first, newest, ..., oldest.
        int *htable = newarray<int>(buckets), *hnext = newarray<int>(numverts), *pnext = newarray<int>(numverts);
        loopi(buckets) htable[i] = -1;
        loopi(numverts)
        {
            const vec &p = verts[i].pos;
            uint h = poshash(p) & uint(buckets - 1);
            int first = htable[h];
            while(first >= 0 && verts[first].pos != p) first = hnext[first];
            hnext[i] = pnext[i] = -1;
            if(first < 0)
            {
                hnext[i] = htable[h];
                htable[h] = i;
            }
            else
            {
                pnext[i] = pnext[first];
                pnext[first] = i;
            }
        }
        addfacenormals(verts, numverts, tris, numtris, areaweight);
        vec *sums = newarray<vec>(numverts);
        float *lengths = newarray<float>(numverts);
        loopi(numverts)
        {
            sums[i] = vec(0, 0, 0);
            lengths[i] = verts[i].norm.magnitude();
        }
        loopi(numverts)
        {
            const vec &a = verts[i].norm;
            sums[i].add(a);
            int compared = 0;
            for(int j = pnext[i]; j >= 0 && compared < MAXSHARED; j = pnext[j], compared++)
            {
                const vec &b = verts[j].norm;
                if(a.dot(b) < limit * lengths[i] * lengths[j]) continue;
                sums[i].add(b);
                sums[j].add(a);
            }
        }
        loopi(numverts)
        {
            verts[i].norm = sums[i];
            safenormalize(verts[i].norm);
        }
        delete[] lengths;
        delete[] sums;
        delete[] pnext;
        delete[] hnext;
        delete[] htable;
    }

    template<class B, class V, class TC, class T>
    void calctangents(B *bumpverts, V *verts, TC *tcverts, int numverts, T *tris, int numtris, bool areaweight)
    {
        if(numverts <= 0) return;
        vec *tangent = newarray<vec>(2 * numverts), *bitangent = tangent + numverts;
        loopi(2 * numverts) tangent[i] = vec(0, 0, 0);
        loopi(numtris)
        {
            const T &t = tris[i];
            const vec &e0 = verts[t.vert[0]].pos;
            vec e1 = vec(verts[t.vert[1]].pos).sub(e0), e2 = vec(verts[t.vert[2]].pos).sub(e0);
            const TC &tc0 = tcverts[t.vert[0]], &tc1 = tcverts[t.vert[1]], &tc2 = tcverts[t.vert[2]];
            float u1 = tc1.u - tc0.u, v1 = tc1.v - tc0.v, u2 = tc2.u - tc0.u, v2 = tc2.v - tc0.v;
            float scale = u1 * v2 - u2 * v1;
            if(scale != 0) scale = 1.0f / scale;
            vec u = vec(e1).mul(v2).sub(vec(e2).mul(v1)).mul(scale),
                v = vec(e2).mul(u1).sub(vec(e1).mul(u2)).mul(scale);
            if(!areaweight)
            {
                safenormalize(u);
                safenormalize(v);
            }
            loopj(3)
            {
                tangent[t.vert[j]].add(u);
                bitangent[t.vert[j]].add(v);
            }
        }
        loopi(numverts)
        {
            const vec &n = verts[i].norm, &t = tangent[i], &bt = bitangent[i];
            B &bv = bumpverts[i];
            bv.tangent = vec(t).sub(vec(n).mul(n.dot(t)));
            safenormalize(bv.tangent);
            bv.bitangent = vec().cross(n, t).dot(bt) < 0 ? -1 : 1;
        }
        delete[] tangent;
    }
}

#endif
