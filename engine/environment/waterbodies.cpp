// Joining water tops into bodies. Every top ends on four lines (two of
// constant x, two of constant y, at its height); tops that end on a line
// from one side and begin on it from the other are neighbours where their
// spans along it overlap. One axis at a time, the lines get dense numbers
// through a hash, the spans are bucketed by line in two passes over flat
// arrays, and each line is swept once, so the join grows with the number
// of tops and touches memory in order.
#include "waterbodies.h"
#include "ents.h"

#include <algorithm>

namespace
{
    typedef waterbodies::line line;
    typedef waterbodies::span span;

    inline uint64_t linekey(int z, int axis, int coord)
    {
        return (uint64_t(uint32_t(z)) << 33) | (uint64_t(axis) << 32) | uint32_t(coord);
    }

    // Dense numbers for line keys in storage kept by the caller: open
    // addressing, at most half full. Tops that follow each other mostly
    // share lines, so the last two keys found are checked first.
    class linetable
    {
        static constexpr uint64_t EMPTY = ~uint64_t(0);
        std::vector<line> &slots, &spare;
        size_t mask;
        int used = 0;
        line recent[2] = { { EMPTY, 0 }, { EMPTY, 0 } };

        static size_t hash(uint64_t key) { return size_t((key * 0x9E3779B97F4A7C15ULL) >> 24); }

        void place(const line &l)
        {
            size_t h = hash(l.key) & mask;
            while(slots[h].key != EMPTY) h = (h + 1) & mask;
            slots[h] = l;
        }

        void grow()
        {
            spare.swap(slots);
            slots.assign(spare.size() * 2, { EMPTY, 0 });
            mask = slots.size() - 1;
            for(const line &l : spare) if(l.key != EMPTY) place(l);
        }

        int insert(uint64_t key)
        {
            for(size_t h = hash(key) & mask;; h = (h + 1) & mask)
            {
                line &l = slots[h];
                if(l.key == key) return l.id;
                if(l.key != EMPTY) continue;
                l = { key, used++ };
                int found = l.id;
                if(size_t(2 * used) > slots.size()) grow();
                return found;
            }
        }

    public:
        linetable(std::vector<line> &slots, std::vector<line> &spare) : slots(slots), spare(spare), mask(255)
        {
            slots.assign(mask + 1, { EMPTY, 0 });
        }

        int count() const { return used; }

        int id(uint64_t key)
        {
            if(recent[0].key == key) return recent[0].id;
            if(recent[1].key == key) return recent[1].id;
            recent[1] = recent[0];
            recent[0] = { key, insert(key) };
            return recent[0].id;
        }
    };

    // The two edges of a top across axis (0: lines of constant x, 1: of
    // constant y): the lines they lie on, first where the top ends, then
    // where it begins, and their span along them.
    span edgesof(const materialsurface &m, int axis, uint64_t keys[2], int index)
    {
        int x1 = m.o.x, x2 = m.o.x + m.rsize, y1 = m.o.y, y2 = m.o.y + m.csize;
        keys[0] = linekey(m.o.z, axis, axis ? y2 : x2);
        keys[1] = linekey(m.o.z, axis, axis ? y1 : x1);
        return axis ? span{ x1, x2, index } : span{ y1, y2, index };
    }

    // Disjoint sets whose root is the lowest index of each set, so a body's
    // sums run in the order of its tops.
    int findroot(std::vector<int> &parent, int k)
    {
        while(parent[k] != k)
        {
            parent[k] = parent[parent[k]];
            k = parent[k];
        }
        return k;
    }

    void unite(std::vector<int> &parent, int a, int b)
    {
        a = findroot(parent, a);
        b = findroot(parent, b);
        if(a < b) parent[b] = a;
        else if(b < a) parent[a] = b;
    }

    // The spans on one side of a line do not overlap, so sorted by start
    // every pair across the line that shares a length is met in one sweep.
    // The tops mostly come in order along their lines already.
    void uniteacross(span *high, size_t nhigh, span *low, size_t nlow, std::vector<int> &parent)
    {
        if(!std::is_sorted(high, high + nhigh)) std::sort(high, high + nhigh);
        if(!std::is_sorted(low, low + nlow)) std::sort(low, low + nlow);
        size_t i = 0, j = 0;
        while(i < nhigh && j < nlow)
        {
            const span &a = high[i], &b = low[j];
            if(a.start < b.end && b.start < a.end) unite(parent, a.index, b.index);
            if(a.end < b.end) i++;
            else j++;
        }
    }
}

void waterbodies::add(materialsurface &m, float depth)
{
    double area = double(m.rsize) * m.csize;
    tops.push_back({ &m, depth * area, area });
}

// The tops that meet across the lines of one axis.
void waterbodies::joinacross(int axis)
{
    int n = int(tops.size());
    linetable lines(slots, spare);
    uint64_t keys[2];
    // Each edge's bucket: its line's number twice over, plus its side.
    for(int i = 0; i < n; i++)
    {
        edgesof(*tops[i].m, axis, keys, i);
        bucket[2 * i] = 2 * lines.id(keys[0]);
        bucket[2 * i + 1] = 2 * lines.id(keys[1]) + 1;
    }
    // Counted, then each bucket's end found by placing its spans.
    ends.assign(2 * size_t(lines.count()) + 1, 0);
    for(int e = 0; e < 2 * n; e++) ends[bucket[e] + 1]++;
    for(size_t s = 1; s < ends.size(); s++) ends[s] += ends[s - 1];
    for(int i = 0; i < n; i++)
    {
        span s = edgesof(*tops[i].m, axis, keys, i);
        placed[ends[bucket[2 * i]]++] = s;
        placed[ends[bucket[2 * i + 1]]++] = s;
    }
    span *base = placed.data();
    for(int l = 0; l < lines.count(); l++)
    {
        int start = l ? ends[2 * l - 1] : 0, middle = ends[2 * l], end = ends[2 * l + 1];
        uniteacross(base + start, size_t(middle - start), base + middle, size_t(end - middle), parent);
    }
}

void waterbodies::finish()
{
    int n = int(tops.size());
    parent.resize(n);
    for(int i = 0; i < n; i++) parent[i] = i;
    // Both are written before they are read: grown, never cleared.
    if(bucket.size() < 2 * size_t(n)) bucket.resize(2 * size_t(n));
    if(placed.size() < 2 * size_t(n)) placed.resize(2 * size_t(n));
    joinacross(0);
    joinacross(1);
    for(int i = 0; i < n; i++)
    {
        int root = findroot(parent, i);
        parent[i] = root;
        if(root == i) continue;
        entity *l = tops[i].m->light, *&r = tops[root].m->light;
        if(l && (!l->attr1 || !r || (r->attr1 && r->attr1 < l->attr1))) r = l;
        tops[root].depth += tops[i].depth;
        tops[root].area += tops[i].area;
    }
    for(int i = 0; i < n; i++)
    {
        const top &root = tops[parent[i]];
        tops[i].m->light = root.m->light;
        double mean = root.area > 0 ? root.depth / root.area : 0;
        tops[i].m->depth = short(clamp(mean, -32768.0, 32767.0));
    }
    tops.clear();
}
