// What the vertex-animated and skeletal groups share in their buffers: the
// layouts of a buffer vertex and of a mesh vertex's tangent, and in
// building a static buffer, equal buffer vertices merged through one table
// keyed by all of a vertex (not its position alone), so that a model whose
// vertices pile up at one place costs no more to merge than any other.
#ifndef KORVEX_MODELBUFFERS_H
#define KORVEX_MODELBUFFERS_H

#include "cube.h"

namespace modelbuffers
{
    // The bits of a field of at most four bytes, and a step of the hash.
    template<class F> inline uint bitsof(const F &f)
    {
        uint u = 0;
        memcpy(&u, &f, sizeof(F) < sizeof(u) ? sizeof(F) : sizeof(u));
        return u;
    }

    inline uint mix(uint h, uint k) { return (h ^ k) * 16777619u; }
    inline uint mix(uint h, const vec &v) { return mix(mix(mix(h, bitsof(v.x)), bitsof(v.y)), bitsof(v.z)); }
    inline uint firsthash(const vec &pos, float u, float v) { return mix(mix(mix(2166136261u, pos), bitsof(u)), bitsof(v)); }

    // A mesh vertex's tangent and the sign of its bitangent.
    struct tangentvert { vec tangent; float bitangent; };

    // The buffer vertex layouts: position and texture coordinates, then
    // the normal, then the tangent.
    struct uvvert { vec pos; float u, v; };
    struct normvert : uvvert { vec norm; };
    struct bumpedvert : normvert { vec tangent; float bitangent; };

    // A bumped layout's tangent from the mesh's tangents (none: zero).
    template<class V> inline void settangent(V &vv, const tangentvert *b)
    {
        vv.tangent = b ? b->tangent : vec(0, 0, 0);
        vv.bitangent = b ? b->bitangent : 0;
    }

    inline bool same(const uvvert &a, const uvvert &b) { return a.pos == b.pos && a.u == b.u && a.v == b.v; }
    inline bool same(const normvert &a, const normvert &b) { return same((const uvvert &)a, b) && a.norm == b.norm; }
    inline bool same(const bumpedvert &a, const bumpedvert &b)
    {
        return same((const normvert &)a, b) && a.tangent == b.tangent && a.bitangent == b.bitangent;
    }

    inline uint hashof(const uvvert &a) { return firsthash(a.pos, a.u, a.v); }
    inline uint hashof(const normvert &a) { return mix(hashof((const uvvert &)a), a.norm); }
    inline uint hashof(const bumpedvert &a) { return mix(mix(hashof((const normvert &)a), a.tangent), bitsof(a.bitangent)); }

    // Open addressing over a power-of-two table kept at most three
    // quarters full by the count of vertices it is made for.
    struct mergetable
    {
        int *slots;
        int len;

        explicit mergetable(int total) : len(128)
        {
            while(len < total) len *= 2;
            if(4 * total > 3 * len) len *= 2;
            slots = new int[len];
            loopi(len) slots[i] = -1;
        }
        ~mergetable() { delete[] slots; }
        mergetable(const mergetable &) = delete;
        mergetable &operator=(const mergetable &) = delete;

        // The index of vv in vverts, which gets it unless an equal vertex
        // is there already; found tells which.
        template<class T> int merge(const T &vv, vector<T> &vverts, bool &found)
        {
            uint slot = hashof(vv) & uint(len - 1);
            for(int probes = 0; probes < len; probes++, slot = (slot + 1) & uint(len - 1))
            {
                int &at = slots[slot];
                if(at < 0) break;
                if(same(vverts[at], vv))
                {
                    found = true;
                    return at;
                }
            }
            found = false;
            int at = vverts.length();
            vverts.add(vv);
            if(slots[slot] < 0) slots[slot] = at;
            return at;
        }
    };

    // A mesh's corners as buffer vertices merged into vverts (make(vv, i)
    // gives the buffer vertex of mesh vertex i), its elements appended to
    // idxs and its range in the buffer kept in the mesh; the count of
    // vertices it added.
    template<class M, class T, class F> int mergecorners(M &m, vector<ushort> &idxs, int offset, vector<T> &vverts, mergetable &table, F make)
    {
        m.voffset = offset;
        m.eoffset = idxs.length();
        m.minvert = 0xFFFF;
        loopi(m.numtris) loopj(3)
        {
            T vv;
            make(vv, m.tris[i].vert[j]);
            bool found = false;
            int at = table.merge(vv, vverts, found);
            idxs.add(ushort(at));
            if(found) m.minvert = min(m.minvert, ushort(at));
        }
        m.minvert = min(m.minvert, ushort(m.voffset));
        m.maxvert = max(m.minvert, ushort(max(vverts.length() - 1, 0)));
        m.elen = idxs.length() - m.eoffset;
        return vverts.length() - m.voffset;
    }

    // A mesh's elements over its own vertices, which start at offset in the
    // buffer; its vertex count.
    template<class M> int ownelements(M &m, vector<ushort> &idxs, int offset)
    {
        m.voffset = offset;
        m.eoffset = idxs.length();
        loopi(m.numtris) loopj(3) idxs.add(ushort(m.voffset + m.tris[i].vert[j]));
        m.minvert = ushort(m.voffset);
        m.maxvert = ushort(m.voffset + max(m.numverts - 1, 0));
        m.elen = idxs.length() - m.eoffset;
        return m.numverts;
    }
}

#endif
