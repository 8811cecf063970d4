// The visibility section of a map file read from its byte layout alone,
// with none of the engine's code: a uint32 total (bit 31: water plane
// heights follow, a uint32 count and that many int32s), one uint16 length
// per record, the records back to back, then the view-cell tree (per node a
// leaf-mask byte, then per child an int32 record index or the child's
// node). A record is its water mask (length mod 9 bytes, least significant
// first) and 9-byte node records: a leaf mask, then per child its
// visibility byte (a leaf: bit j hides its octant j) or the distance in
// node records to the child's record, which follow depth first.
#ifndef KORVEX_TEST_PVSSECTION_H
#define KORVEX_TEST_PVSSECTION_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pvssection
{
    struct cellnode
    {
        int leafmask = 0xFF;
        int index[8] = { -1, -1, -1, -1, -1, -1, -1, -1 };
        std::unique_ptr<cellnode> child[8];
    };

    struct record
    {
        uint32_t water = 0;
        std::vector<uint8_t> nodes;   // the node records
        std::vector<uint8_t> bytes;   // all of it, water bytes first
    };

    struct section
    {
        bool haswater = false;
        std::vector<int32_t> heights;
        std::vector<record> records;
        cellnode tree;
        size_t size = 0;   // bytes the section took
    };

    struct reader
    {
        const std::string &b;
        size_t at = 0;
        bool ok = true;
        explicit reader(const std::string &bytes) : b(bytes) {}

        uint32_t u(int n)
        {
            if(at + n > b.size()) { ok = false; return 0; }
            uint32_t v = 0;
            for(int i = 0; i < n; i++) v |= uint32_t(uint8_t(b[at + i])) << (8 * i);
            at += n;
            return v;
        }
    };

    // Node records visited depth first from the root must come in order,
    // every distance must stay inside the record, and every node record be
    // reached: then the record is well formed. Depth counts the levels.
    inline bool visit(const record &r, size_t node, size_t &next, int depth, int maxdepth, std::string &why)
    {
        if(node != next) { why = "node records out of depth-first order"; return false; }
        if(depth > maxdepth) { why = "record deeper than the world"; return false; }
        next++;
        const uint8_t *n = &r.nodes[node * 9];
        for(int i = 0; i < 8; i++)
        {
            if(n[0] & (1 << i)) continue;
            size_t d = n[1 + i];
            if(d == 0 || node + d >= r.nodes.size() / 9) { why = "inner child outside its record"; return false; }
            if(!visit(r, node + d, next, depth + 1, maxdepth, why)) return false;
        }
        return true;
    }

    inline bool readtree(reader &in, cellnode &n, int depth, int maxdepth, size_t numrecords, std::string &why)
    {
        n.leafmask = int(in.u(1));
        if(!in.ok) { why = "tree cut short"; return false; }
        for(int i = 0; i < 8; i++)
        {
            if(n.leafmask & (1 << i))
            {
                int32_t index = int32_t(in.u(4));
                if(!in.ok) { why = "tree cut short"; return false; }
                if(index < -1 || index >= int32_t(numrecords)) { why = "tree names no record"; return false; }
                n.index[i] = index;
                continue;
            }
            if(depth >= maxdepth) { why = "tree deeper than the world"; return false; }
            n.child[i].reset(new cellnode);
            if(!readtree(in, *n.child[i], depth + 1, maxdepth, numrecords, why)) return false;
        }
        return true;
    }

    // numrecords is the map header's count; worldscale bounds the depths.
    inline bool parse(const std::string &bytes, size_t numrecords, int worldscale, section &s, std::string &why)
    {
        reader in(bytes);
        uint32_t total = in.u(4);
        s.haswater = (total >> 31) != 0;
        total &= 0x7FFFFFFF;
        if(s.haswater)
        {
            uint32_t planes = in.u(4);
            if(planes < 1 || planes > 32) { why = "water plane count out of range"; return false; }
            for(uint32_t i = 0; i < planes; i++) s.heights.push_back(int32_t(in.u(4)));
            for(uint32_t i = 0; i + 1 < planes; i++) if(s.heights[i] < 0) { why = "a negative height before the last"; return false; }
        }
        std::vector<uint32_t> lengths;
        uint64_t sum = 0;
        for(size_t k = 0; k < numrecords; k++)
        {
            lengths.push_back(in.u(2));
            sum += lengths.back();
        }
        if(!in.ok) { why = "cut short before the records"; return false; }
        if(sum != total) { why = "lengths do not add up to the total"; return false; }
        for(uint32_t len : lengths)
        {
            record r;
            size_t water = len % 9;
            if(water > 4) { why = "more than four water bytes"; return false; }
            if(len < water + 9) { why = "a record without its root node"; return false; }
            if(in.at + len > bytes.size()) { why = "records cut short"; return false; }
            r.bytes.assign(bytes.begin() + in.at, bytes.begin() + in.at + len);
            for(size_t i = 0; i < water; i++) r.water |= uint32_t(r.bytes[i]) << (8 * i);
            if(water && !(r.water >> (8 * (water - 1)))) { why = "a water byte more than the mask needs"; return false; }
            r.nodes.assign(r.bytes.begin() + water, r.bytes.end());
            in.at += len;
            size_t next = 0;
            if(!visit(r, 0, next, 0, worldscale - 1, why)) return false;
            if(next != r.nodes.size() / 9) { why = "node records that nothing reaches"; return false; }
            s.records.push_back(r);
        }
        if(!readtree(in, s.tree, 0, worldscale - 1, numrecords, why)) return false;
        s.size = in.at;
        return true;
    }

    // ---------------------------------------------------------------------
    // What a record says

    struct ibox { int lo[3], hi[3]; };

    inline bool overlaps(const ibox &a, const int o[3], int size)
    {
        for(int k = 0; k < 3; k++) if(a.hi[k] <= o[k] || a.lo[k] >= o[k] + size) return false;
        return true;
    }

    inline void octant(const int co[3], int i, int size, int o[3])
    {
        for(int k = 0; k < 3; k++) o[k] = co[k] + ((i >> k) & 1) * size;
    }

    // Whether every part of the box that lies in the cube at co (children
    // of size half) is hidden by node record node.
    inline bool hidden(const record &r, size_t node, const int co[3], int half, const ibox &b)
    {
        const uint8_t *n = &r.nodes[node * 9];
        for(int i = 0; i < 8; i++)
        {
            int o[3];
            octant(co, i, half, o);
            if(!overlaps(b, o, half)) continue;
            if(!(n[0] & (1 << i)))
            {
                if(!hidden(r, node + n[1 + i], o, half / 2, b)) return false;
                continue;
            }
            uint8_t v = n[1 + i];
            if(v == 0xFF) continue;
            if(half < 2) return false;
            for(int j = 0; j < 8; j++)
            {
                int so[3];
                octant(o, j, half / 2, so);
                if(overlaps(b, so, half / 2) && !(v & (1 << j))) return false;
            }
        }
        return true;
    }

    inline bool hidden(const record &r, int worldsize, const ibox &b)
    {
        int origin[3] = { 0, 0, 0 };
        for(int k = 0; k < 3; k++) if(b.lo[k] < 0 || b.hi[k] > worldsize) return false;
        return hidden(r, 0, origin, worldsize / 2, b);
    }

    // The record index of the view cell that holds the point, -1 for none.
    inline int cellat(const section &s, int worldsize, const int p[3])
    {
        for(int k = 0; k < 3; k++) if(p[k] < 0 || p[k] >= worldsize) return -1;
        const cellnode *n = &s.tree;
        for(int half = worldsize / 2; half >= 1; half /= 2)
        {
            int i = 0;
            for(int k = 0; k < 3; k++) if(p[k] & half) i |= 1 << k;
            if(n->leafmask & (1 << i)) return n->index[i];
            n = n->child[i].get();
        }
        return -1;
    }

    // Every view cell of the tree (its corner and size) with its record.
    struct viewcell { int o[3]; int size; int index; };

    inline void cells(const cellnode &n, const int co[3], int half, std::vector<viewcell> &out)
    {
        for(int i = 0; i < 8; i++)
        {
            int o[3];
            octant(co, i, half, o);
            if(n.leafmask & (1 << i))
            {
                if(n.index[i] >= 0) out.push_back({ { o[0], o[1], o[2] }, half, n.index[i] });
            }
            else cells(*n.child[i], o, half / 2, out);
        }
    }

    inline std::vector<viewcell> cells(const section &s, int worldsize)
    {
        std::vector<viewcell> out;
        int origin[3] = { 0, 0, 0 };
        cells(s.tree, origin, worldsize / 2, out);
        return out;
    }
}

#endif
