// Triangles and t-joints. Where corners of smaller faces lie on the edge of
// a larger face, the larger face would show cracks; a sweep over all
// collinear face edges of the world finds those corners once per full
// rebuild, and each face is filed as fans that pass through them.
#include "cube.h"
#include "octa.h"
#include "renderdata.h"
#include "vabuild.h"
#include "vtxarray.h"
#include "workers.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

vector<tjoint> tjoints;
bool keptfacevis = false;
VARFN(filltjoints, 0, 1, 1, [] { allchanged(); }, VAR_PERSIST);

// ---------------------------------------------------------------------------
// Edge lines

void reduceslope(ivec &n)
{
    // Most edges run along an axis: their slope is that axis' unit.
    int zeros = (n.x == 0) + (n.y == 0) + (n.z == 0);
    if(zeros >= 2)
    {
        loopi(3) if(n[i]) n[i] = n[i] > 0 ? 1 : -1;
        return;
    }
    int mindim = -1, minmag = 0;
    loopi(3) if(n[i] && (mindim < 0 || abs(n[i]) < minmag)) { mindim = i; minmag = abs(n[i]); }
    if(mindim < 0) return;
    bool multiples = true;
    loopi(3) if(i != mindim && n[i] % minmag) multiples = false;
    if(multiples) loopi(3) n[i] /= minmag;
    while(!((n.x | n.y | n.z) & 1)) { n.x /= 2; n.y /= 2; n.z /= 2; }
}

// The dimension along which a direction is longest; ties go to the later.
static int longestaxis(const ivec &d)
{
    int axis = 0;
    if(abs(d.y) >= abs(d.x)) axis = 1;
    if(abs(d.z) >= abs(d[axis])) axis = 2;
    return axis;
}

// The axis a nonzero direction runs along, or -1 when it runs along none.
static inline int alongaxis(const ivec &d)
{
    if(!d.y && !d.z) return 0;
    if(!d.x && !d.z) return 1;
    if(!d.x && !d.y) return 2;
    return -1;
}

// ---------------------------------------------------------------------------
// Filing triangles

// The line of one face edge from P to Q, in the units the t-joints use.
struct edgeline
{
    ivec d;
    int axis, offset1;
    vec o;
    float doffset;

    bool init(const vec &p, const vec &q)
    {
        d = ivec(vec(q).sub(p).mul(8));
        axis = longestaxis(d);
        if(d[axis] < 0) d.neg();
        reduceslope(d);
        if(!d[axis]) return false;
        int origin = int(min(p[axis], q[axis]) * 8) & ~0x7FFF;
        offset1 = (int(p[axis] * 8) - origin) / d[axis];
        int offset2 = (int(q[axis] * 8) - origin) / d[axis];
        // A collapsed edge has nowhere to put a t-joint.
        if(offset2 == offset1) return false;
        o = vec(p).sub(d.tovec().mul(offset1 / 8.0f));
        doffset = 1.0f / (offset2 - offset1);
        return true;
    }
};

static inline uchar lerpbyte(uchar a, uchar b, float f) { return uchar(a + (b - a) * f); }

// The vertex of a t-joint at offset on the edge from P to Q.
static vertex tjointvertex(const edgeline &l, const vertex &p, const vertex &q, int offset)
{
    float f = (offset - l.offset1) * l.doffset;
    vertex v;
    v.pos = vec(l.o).add(l.d.tovec().mul(offset / 8.0f));
    v.norm = bvec(lerpbyte(p.norm.x, q.norm.x, f), lerpbyte(p.norm.y, q.norm.y, f), lerpbyte(p.norm.z, q.norm.z, f));
    v.reserved = 0;
    v.u = p.u + (q.u - p.u) * f;
    v.v = p.v + (q.v - p.v) * f;
    v.lmu = short(p.lmu + (q.lmu - p.lmu) * f);
    v.lmv = short(p.lmv + (q.lmv - p.lmv) * f);
    v.tangent = bvec(lerpbyte(p.tangent.x, q.tangent.x, f), lerpbyte(p.tangent.y, q.tangent.y, f), lerpbyte(p.tangent.z, q.tangent.z, f));
    v.bitangent = p.bitangent;
    return v;
}

static inline int tjointedge(int tj) { return tjoints.inrange(tj) ? tjoints[tj].edge : INT_MAX; }

// The limit of 16-bit indices: three more must still fit.
static inline bool roomfortriangle(int total) { return total <= MAXVAINDICES - 3; }

static inline void filetriangle(vector<ushort> &idxs, int &total, int a, int b, int c)
{
    total += 3;
    idxs.add(ushort(a));
    idxs.add(ushort(b));
    idxs.add(ushort(c));
}

void addtris(const sortkey &key, int orient, vertex *verts, int *index, int shadowmask, int tj)
{
    bool sky = key.tex == DEFAULT_SKY;
    int &total = sky ? vab->vc.skytris : vab->vc.worldtris;
    if(!tjoints.inrange(tj)) tj = -1;
    loopj(2)
    {
        int a = index[2 * j], b = index[2 * j + 1], c = index[(2 * j + 2) & 3];
        if(a == b || b == c || a == c) continue;
        vector<ushort> &idxs = sky ? vab->vc.explicitskyindices : vab->vc.indices[key].tris[(shadowmask >> j) & 1];
        loopk(2)
        {
            int e = 2 * j + k, edge = orient * 4 + e;
            if(tj < 0 || tjointedge(tj) > edge) continue;
            if(k)
            {
                int oa = a;
                a = b;
                b = c;
                c = oa;
            }
            if(tjointedge(tj) < edge) continue;
            const vertex &p = verts[e], &q = verts[(e + 1) & 3];
            edgeline line;
            bool usable = line.init(p.pos, q.pos);
            for(; tj >= 0 && tjointedge(tj) == edge; tj = tjoints[tj].next)
            {
                if(!usable) continue;
                int n = vab->vc.addvert(tjointvertex(line, p, q, tjoints[tj].offset));
                if(n < 0 || !roomfortriangle(total)) return;
                filetriangle(idxs, total, c, a, n);
                a = n;
            }
            if(!tjoints.inrange(tj)) tj = -1;
        }
        if(!roomfortriangle(total)) return;
        filetriangle(idxs, total, c, a, b);
    }
}

// ---------------------------------------------------------------------------
// Finding t-joints
//
// The edges of every visible face are gathered by line (slope, origin and
// main axis). Each line's edges are then filed in ascending offset, ties in
// the order the walk found them: an edge equal to one filed before marks
// that one duplicate and goes, an edge inside a duplicate that starts at or
// before it goes, and an edge loses its free start where a filed one ends.
// Filing in offset order keeps this linear in the edges and the overlaps of
// each line, where filing in walk order would search the line for each edge.

namespace
{
    enum { CE_START = 1 << 0, CE_END = 1 << 1, CE_FLIP = 1 << 2, CE_DUP = 1 << 3 };

    struct cubeedge
    {
        cube *c;
        int offset;
        ushort size;
        uchar index, flags;

        int end() const { return offset + size; }
    };

    struct edgegroup
    {
        ivec slope, origin;
        int axis;

        bool operator==(const edgegroup &o) const { return slope == o.slope && origin == o.origin && axis == o.axis; }
    };

    // Each coordinate mixed in on its own: an exclusive or of all six would
    // put every line with the same y ^ z into one bucket.
    inline uint linehash(const edgegroup &g)
    {
        uint h = 0;
        const int coords[7] = { g.slope.x, g.slope.y, g.slope.z, g.origin.x, g.origin.y, g.origin.z, g.axis };
        for(int c : coords) h = (h ^ uint(c)) * 16777619u;
        return h ^ (h >> 15);
    }

    // A line packed into 64 bits when its numbers are small, as nearly all
    // are (slopes of a few eighths; the origins of lines along an axis lie
    // inside the world, which is at most 2^19 eighths wide): the axis, the
    // slope's three parts and the origin's. Any other line gets its hash
    // with the top bit set, and a slot holding it must also compare the
    // whole line.
    enum : uint64_t { HASHEDKEY = 1ull << 63 };

    inline bool packfield(uint64_t &key, int value, int bias, int bits)
    {
        uint v = uint(value + bias);
        if(v >> bits) return false;
        key = key << bits | v;
        return true;
    }

    inline uint64_t linekey(const edgegroup &g)
    {
        int b = R[g.axis], c = C[g.axis];
        uint64_t key = uint64_t(g.axis);
        if(packfield(key, g.slope[g.axis], 0, 4) && packfield(key, g.slope[b], 16, 5) && packfield(key, g.slope[c], 16, 5) &&
           packfield(key, g.origin[g.axis], 0, 4) && packfield(key, g.origin[b], 1 << 20, 21) && packfield(key, g.origin[c], 1 << 20, 21))
            return key;
        return HASHEDKEY | linehash(g);
    }

    // The lines found, numbered in the order found, in an open table whose
    // slots are small, a packed key and a number: one probe is one memory
    // access and a compare.
    struct linetable
    {
        struct slot
        {
            uint64_t key;
            int group;
        };
        std::vector<slot> slots;
        std::vector<edgegroup> lines;
        std::vector<uint64_t> keys;
        int shift = 64;

        uint home(uint64_t key) const { return uint((key * 0x9E3779B97F4A7C15ull) >> shift); }

        void reset()
        {
            size_t n = 1 << 8;
            slots.assign(n, slot{ 0, -1 });
            shift = 64 - 8;
            lines.clear();
            keys.clear();
        }

        // Empties the table for the next chunk, visiting only the slots its
        // lines took.
        void clear()
        {
            uint mask = uint(slots.size() - 1);
            for(size_t l = 0; l < keys.size(); l++)
            {
                uint i = home(keys[l]);
                while(slots[i].group != int(l)) i = (i + 1) & mask;
                slots[i].group = -1;
            }
            lines.clear();
            keys.clear();
        }

        int find(const edgegroup &g)
        {
            uint64_t key = linekey(g);
            uint mask = uint(slots.size() - 1);
            for(uint i = home(key);; i = (i + 1) & mask)
            {
                slot &s = slots[i];
                if(s.group < 0)
                {
                    s.key = key;
                    s.group = int(lines.size());
                    lines.push_back(g);
                    keys.push_back(key);
                    if(2 * lines.size() > slots.size()) grow();
                    return int(lines.size()) - 1;
                }
                if(s.key == key && (!(key & HASHEDKEY) || lines[s.group] == g)) return s.group;
            }
        }

        void grow()
        {
            std::vector<slot> old;
            old.swap(slots);
            slots.assign(2 * old.size(), slot{ 0, -1 });
            shift--;
            uint mask = uint(slots.size() - 1);
            for(const slot &s : old)
            {
                if(s.group < 0) continue;
                uint i = home(s.key);
                while(slots[i].group >= 0) i = (i + 1) & mask;
                slots[i] = s;
            }
        }

        // The table is done with once the walk has numbered its lines.
        void drop()
        {
            std::vector<slot>().swap(slots);
            std::vector<uint64_t>().swap(keys);
        }
    };

    // Edges in walk order, each with its line (numbered by the table).
    struct edgewalk
    {
        linetable lines;
        std::vector<cubeedge> edges;
        std::vector<int> edgelines;

        void add(const edgegroup &g, const cubeedge &ce)
        {
            edgelines.push_back(lines.find(g));
            edges.push_back(ce);
        }
    };

    // A t-joint found, to be put into its cube's chain.
    struct foundtjoint
    {
        cube *c;
        ushort offset;
        uchar edge;
        bool flip;
    };

    // What sweeping a set of lines needs besides its edges, kept from one
    // sweep to the next.
    struct sweepscratch
    {
        std::vector<cubeedge> byline, filed;
        std::vector<int> first, around;
    };
}

// Edges gathered by line (a stable counting sort): first[l] is where line
// l's edges begin, first[l + 1] where they end.
static void gatherbyline(const std::vector<cubeedge> &edges, const std::vector<int> &lines, int numlines, sweepscratch &s)
{
    std::vector<int> &first = s.first;
    first.assign(numlines + 2, 0);
    for(int l : lines) first[l + 2]++;
    for(size_t l = 2; l < first.size(); l++) first[l] += first[l - 1];
    // first[l + 1] is where line l's next edge goes; once all are placed it
    // is where line l ends.
    if(s.byline.size() < edges.size()) s.byline.resize(edges.size());
    for(size_t i = 0; i < edges.size(); i++) s.byline[first[lines[i] + 1]++] = edges[i];
    first.pop_back();
}

// Ascending offset, ties in walk order. Most lines hold a few edges, which
// an insertion sort orders in place, where a merge sort asks for memory.
static void sortbyoffset(cubeedge *edges, cubeedge *edgesend)
{
    auto before = [](const cubeedge &a, const cubeedge &b) { return a.offset < b.offset; };
    if(edgesend - edges > 32)
    {
        std::stable_sort(edges, edgesend, before);
        return;
    }
    for(cubeedge *e = edges + 1; e < edgesend; e++)
    {
        cubeedge moved = *e;
        cubeedge *at = e;
        for(; at > edges && before(moved, at[-1]); at--) *at = at[-1];
        *at = moved;
    }
}

// Files one line's edges as described above; what stays is sorted by offset.
static void fileedges(cubeedge *edges, cubeedge *edgesend, std::vector<cubeedge> &filed, std::vector<int> &around)
{
    sortbyoffset(edges, edgesend);
    around.clear();
    for(const cubeedge *e = edges; e < edgesend; e++)
    {
        cubeedge ce = *e;
        // Only filed edges reaching the new edge's start can matter.
        around.erase(std::remove_if(around.begin(), around.end(), [&](int i) { return filed[i].end() < ce.offset; }), around.end());
        bool drop = false;
        for(int i : around)
        {
            cubeedge &p = filed[i];
            if(p.offset == ce.offset && p.size == ce.size)
            {
                p.flags |= CE_DUP;
                drop = true;
                break;
            }
            if(p.flags & CE_DUP && p.offset <= ce.offset && ce.end() <= p.end())
            {
                drop = true;
                break;
            }
            if(p.end() == ce.offset) ce.flags &= ~CE_START;
        }
        if(drop) continue;
        around.push_back(int(filed.size()));
        filed.push_back(ce);
    }
}

static void foundat(const edgegroup &g, const cubeedge &e, int offset, std::vector<foundtjoint> &found)
{
    int slope = g.slope[g.axis];
    found.push_back({ e.c, ushort(((slope * offset + g.origin[g.axis]) & 0x7FFF) / slope), e.index, (e.flags & CE_FLIP) != 0 });
}

// Corner of edge a (its start or end, when flagged) strictly inside edge b.
static void splitby(const edgegroup &g, const cubeedge &a, const cubeedge &b, std::vector<foundtjoint> &found)
{
    if(b.flags & CE_DUP) return;
    int aend = a.offset + a.size, bend = b.offset + b.size;
    if(a.flags & CE_START && a.offset > b.offset && a.offset < bend) foundat(g, b, a.offset, found);
    if(a.flags & CE_END && aend > b.offset && aend < bend) foundat(g, b, aend, found);
}

// Sweeps one line's filed edges with the list of those still open.
static void findtjoints(const edgegroup &g, const std::vector<cubeedge> &filed, std::vector<int> &active, std::vector<foundtjoint> &found)
{
    active.clear();
    for(int cur = 0; cur < int(filed.size()); cur++)
    {
        const cubeedge &e = filed[cur];
        active.erase(std::remove_if(active.begin(), active.end(), [&](int i) { return filed[i].end() <= e.offset; }), active.end());
        for(int i : active)
        {
            splitby(g, e, filed[i], found);
            splitby(g, filed[i], e, found);
        }
        active.push_back(cur);
    }
}

// Files and sweeps every line of a walk, adding the t-joints found.
static void sweeplines(const edgewalk &w, sweepscratch &s, std::vector<foundtjoint> &found)
{
    int numlines = int(w.lines.lines.size());
    gatherbyline(w.edges, w.edgelines, numlines, s);
    for(int l = 0; l < numlines; l++)
    {
        // An edge alone on its line has nothing to meet.
        if(s.first[l + 1] - s.first[l] < 2) continue;
        s.filed.clear();
        fileedges(&s.byline[s.first[l]], &s.byline[s.first[l + 1]], s.filed, s.around);
        findtjoints(w.lines.lines[l], s.filed, s.around, found);
    }
}

// ---------------------------------------------------------------------------
// The walk in chunks
//
// Edges meet only edges of their own line that overlap them or touch their
// ends. The walk cuts the world into chunks, cells of at most CHUNKSIZE
// (and never smaller than a block of merged faces), and each chunk's edges
// are swept as soon as it is walked, while its lines are few and its table
// small, except those of lines on the chunk's faces, which the chunks on
// the other side share. Every edge of a chunk lies in its box, so a line
// that is not on one of its faces enters it only through its interior:
// another chunk's edges on that line lie outside it and touch the chunk's
// own at most at the point where the line leaves it, and no edge passes
// over that point to be split there. The edges of the lines on chunk faces
// are kept in walk order and swept together once the whole world is
// walked. A face merged from a map file can reach out of its cell's chunk;
// a world holding one is swept whole, as a single chunk.

namespace
{
    enum { CHUNKSIZE = 64 };

    // What one thread walks with: the chunk it is in and where the edges
    // of lines on chunk faces go.
    struct chunkwalker
    {
        int chunksize = 0;
        bool inchunk = false, strayed = false;
        ivec lo, hi;
        edgewalk chunk;
        sweepscratch scratch;
        edgewalk *shared = nullptr;
        std::vector<foundtjoint> *found = nullptr;

        // A face reaching out of the chunk has marked the walk strayed, and
        // a strayed walk is thrown away, so where its edges go is no matter.
        void addedge(const edgegroup &g, const cubeedge &ce)
        {
            if(inchunk && !onface(g)) chunk.add(g, ce);
            else shared->add(g, ce);
        }

        // Every corner of a face with an edge of any length lies on one.
        void checkface(const ivec *pos)
        {
            if(inchunk) loopk(4) if(!inbox(pos[k])) strayed = true;
        }

        bool inbox(const ivec &p) const
        {
            loopk(3) if(p[k] < lo[k] || p[k] > hi[k]) return false;
            return true;
        }

        // A line on one of the chunk's faces runs across no axis of it and
        // lies at its low or its high end.
        bool onface(const edgegroup &g) const
        {
            loopk(3) if(!g.slope[k] && (g.origin[k] == lo[k] || g.origin[k] == hi[k])) return true;
            return false;
        }

        bool opens(const cube &c, int size) const { return chunksize && !inchunk && (size <= chunksize || !c.children); }

        void open(const ivec &o, int size)
        {
            inchunk = true;
            lo = ivec(o).shl(3);
            hi = ivec(o).add(size).shl(3);
        }

        void close()
        {
            inchunk = false;
            if(chunk.edges.size() > 1) sweeplines(chunk, scratch, *found);
            chunk.edges.clear();
            chunk.edgelines.clear();
            chunk.lines.clear();
        }
    };

    int chunksize() { return max(int(CHUNKSIZE), 1 << maxmerge); }
}

// The corners of a visible face in eighths, as the face generator emits it.
static void faceedgecorners(const cube &c, int orient, int vis, const ivec &co, int size, ivec *pos)
{
    if(c.ext && c.ext->merges && !c.ext->merges[orient].empty())
    {
        vec mv[4];
        genmergedverts(c, orient, co, size, c.ext->merges[orient], mv);
        loopk(4) pos[k] = ivec(mv[k].mul(8));
        return;
    }
    int order = (vis & 4) || faceconvexity(c, orient) < 0 ? 1 : 0;
    loopk(4)
    {
        ivec v;
        const ivec &corner = cubecoords[fv[orient][(k + order) & 3]];
        if(isentirelysolid(c)) v = corner;
        else genvectorvert(corner, c, v);
        pos[k] = v.mul(size).add(ivec(co).shl(3));
    }
    if(!(vis & 1)) pos[1] = pos[0];
    if(!(vis & 2)) pos[3] = pos[0];
}

// The line of the edge from start to end (not the same point), and where
// on it the edge lies; flags gain CE_FLIP when it runs against the line.
static void placeedge(ivec start, ivec end, edgegroup &g, cubeedge &ce)
{
    ivec d = ivec(end).sub(start);
    // Nearly every edge runs along an axis, where the line's slope is that
    // axis' unit and an offset is the coordinate itself.
    int axis = alongaxis(d);
    if(axis >= 0)
    {
        if(d[axis] < 0)
        {
            swap(start, end);
            ce.flags |= CE_FLIP;
        }
        g.slope = ivec(0, 0, 0);
        g.slope[axis] = 1;
        g.origin = start;
        g.origin[axis] = 0;
        ce.offset = start[axis];
        ce.size = ushort(end[axis] - start[axis]);
    }
    else
    {
        axis = longestaxis(d);
        if(d[axis] < 0)
        {
            d.neg();
            swap(start, end);
            ce.flags |= CE_FLIP;
        }
        reduceslope(d);
        int slope = d[axis], offset1 = slope == 1 ? start[axis] : start[axis] / slope, offset2 = slope == 1 ? end[axis] : end[axis] / slope;
        g.slope = d;
        g.origin = ivec(start).sub(ivec(d).mul(offset1));
        ce.offset = offset1;
        ce.size = ushort(offset2 - offset1);
    }
    g.axis = axis;
}

static void genleafedges(chunkwalker &w, cube &c, const ivec &co, int size)
{
    int facevis[6], clipmask = 0;
    loopi(6)
    {
        bool clip;
        facevis[i] = visibletris(c, i, co.x, co.y, co.z, size, clip);
        if(clip) clipmask |= 1 << i;
    }
    keepfacevis(c, facevis, clipmask);
    loopi(6)
    {
        int vis = facevis[i];
        if(!vis) continue;
        ivec pos[4];
        faceedgecorners(c, i, vis, co, size, pos);
        bool edges = false;
        loopk(4)
        {
            const ivec &start = pos[k], &end = pos[(k + 1) & 3];
            if(start == end) continue;
            edges = true;
            edgegroup g;
            cubeedge ce;
            ce.c = &c;
            ce.index = uchar(i * 4 + k);
            ce.flags = CE_START | CE_END;
            placeedge(start, end, g, ce);
            w.addedge(g, ce);
        }
        if(edges) w.checkface(pos);
    }
}

static void gencubeedges(chunkwalker &w, cube *c, const ivec &o, int size);

static void gencubeedges(chunkwalker &w, cube &c, const ivec &o, int size)
{
    if(c.ext) c.ext->tjoints = -1;
    if(!c.children && isempty(c)) return;
    bool opens = w.opens(c, size);
    if(opens) w.open(o, size);
    if(c.children) gencubeedges(w, c.children, o, size / 2);
    else genleafedges(w, c, o, size);
    if(opens) w.close();
}

static void gencubeedges(chunkwalker &w, cube *c, const ivec &o, int size)
{
    if(neighbourdepth + 1 >= MAXNEIGHBOURDEPTH) return;
    neighbourstack[++neighbourdepth] = c;
    loopi(8) gencubeedges(w, c[i], ivec(i, o, size), size);
    --neighbourdepth;
}

// ---------------------------------------------------------------------------
// T-joints

// Puts a t-joint, numbered id, into its cube's chain.
static void linktjoint(const foundtjoint &f, int id)
{
    tjoint &t = tjoints[id];
    t.offset = f.offset;
    t.edge = f.edge;
    cubeext *ext = newcubeext(*f.c);
    int prev = -1, cur = ext->tjoints;
    while(cur >= 0)
    {
        const tjoint &o = tjoints[cur];
        if(t.edge < o.edge || (t.edge == o.edge && (f.flip ? t.offset > o.offset : t.offset < o.offset))) break;
        prev = cur;
        cur = o.next;
    }
    t.next = cur;
    if(prev >= 0) tjoints[prev].next = id;
    else ext->tjoints = id;
}

// Numbers for count more t-joints, the first of them returned.
static int newtjoints(size_t count)
{
    int first = tjoints.length();
    tjoints.reserve(int(count));
    tjoints.setsize(first + int(count));
    return first;
}

// The share of the cubes a thread links chains into: no two threads link
// into one chain.
static inline int shareof(const cube *c, int shares) { return int(uintptr_t(c) / sizeof(cube) % uint(shares)); }

// A chain is sorted by edge and offset, and t-joints that tie are alike, so
// the order the t-joints are added in does not change any chain. Found[k]
// is numbered first + k; only those in the cubes of share are linked.
static void addchains(const std::vector<foundtjoint> &found, int first, int share = 0, int shares = 1)
{
    for(size_t k = 0; k < found.size(); k++)
        if(shares == 1 || shareof(found[k].c, shares) == share) linktjoint(found[k], first + int(k));
}

static void addchains(const std::vector<foundtjoint> &found) { addchains(found, newtjoints(found.size())); }

// ---------------------------------------------------------------------------
// The detection in parts
//
// The walk reads the octree only, so the cells a few levels below the root
// are walked as parts of their own, on several threads (as many as a map
// save may use), each sweeping its chunks and numbering the lines on chunk
// faces it finds. Those lines are then shared out by a hash of the line
// into groups, each group's edges gathered from the parts in walk order,
// and the groups filed and swept on the threads. The t-joints a part found
// in its chunks lie in its own cells, so their chains are made on the
// threads too, and those of the lines on chunk faces by shares of the
// cubes.

namespace
{
    enum { PARTDEPTH = 3 };

    struct edgepart
    {
        cube *c;
        ivec o;
        int size;
        // The arrays from the root down to the one holding c.
        std::vector<cube *> path;
        edgewalk w;
        std::vector<foundtjoint> found;
        // Each line's group, and its number within that group.
        std::vector<int> linegroup, groupline;
    };

    struct linegroup
    {
        // The group's lines and edges, as one walk would have found them.
        edgewalk w;
        std::vector<foundtjoint> found;
    };

    void splitparts(cube *c, const ivec &o, int size, std::vector<cube *> &path, std::vector<edgepart> &parts)
    {
        path.push_back(c);
        loopi(8)
        {
            ivec co(i, o, size);
            if(c[i].children && int(path.size()) < PARTDEPTH)
            {
                if(c[i].ext) c[i].ext->tjoints = -1;
                splitparts(c[i].children, co, size / 2, path, parts);
            }
            else
            {
                parts.emplace_back();
                edgepart &p = parts.back();
                p.c = &c[i];
                p.o = co;
                p.size = size;
                p.path = path;
            }
        }
        path.pop_back();
    }

    inline int groupof(const edgegroup &g, int groups) { return int(((linehash(g) * 2654435761u) >> 16) % uint(groups)); }

    void walkpart(edgepart &p, chunkwalker &w, int groups)
    {
        p.w.lines.reset();
        w.shared = &p.w;
        w.found = &p.found;
        int depth = int(p.path.size()) - 1;
        loopi(depth + 1) neighbourstack[i] = p.path[i];
        neighbourdepth = depth;
        gencubeedges(w, *p.c, p.o, p.size);
        neighbourdepth = -1;
        p.linegroup.resize(p.w.lines.lines.size());
        for(size_t l = 0; l < p.linegroup.size(); l++) p.linegroup[l] = groupof(p.w.lines.lines[l], groups);
        p.groupline.assign(p.linegroup.size(), -1);
        p.w.lines.drop();
    }

    // The group's lines numbered in walk order.
    void numberlines(std::vector<edgepart> &parts, int group, linegroup &lg)
    {
        lg.w.lines.reset();
        for(edgepart &p : parts)
            for(size_t l = 0; l < p.linegroup.size(); l++)
                if(p.linegroup[l] == group) p.groupline[l] = lg.w.lines.find(p.w.lines.lines[l]);
        lg.w.lines.drop();
    }

    // Copies a part's edges into their groups, at the places counted for it.
    void scatteredges(edgepart &p, std::vector<linegroup> &groups, std::vector<size_t> &at)
    {
        for(size_t i = 0; i < p.w.edges.size(); i++)
        {
            int l = p.w.edgelines[i], g = p.linegroup[l];
            size_t k = at[g]++;
            groups[g].w.edges[k] = p.w.edges[i];
            groups[g].w.edgelines[k] = p.groupline[l];
        }
        std::vector<cubeedge>().swap(p.w.edges);
        std::vector<int>().swap(p.w.edgelines);
    }

    // Numbers for the t-joints each of the holders found, the first of each
    // holder's returned.
    template<class T> std::vector<int> setaside(const std::vector<T> &holders)
    {
        std::vector<int> first(holders.size());
        for(size_t i = 0; i < holders.size(); i++) first[i] = newtjoints(holders[i].found.size());
        return first;
    }

    // Runs work(thread, 0 .. n-1) on the threads, the main thread (0) among
    // them; the main thread reports progress as a step of a caption.
    template<class F> void inparallel(int threads, int n, const char *caption, F work)
    {
        std::atomic<int> next(0), done(0);
        auto run = [&](int thread) {
            for(int i; (i = next++) < n;)
            {
                work(thread, i);
                done++;
                if(!thread) renderprogress(float(done) / max(n, 1), caption);
            }
        };
        int helpers = min(threads, n) - 1;
        workers::start(helpers, [&](int t) { run(t + 1); });
        run(0);
        workers::wait();
    }

    // On one thread the world is walked whole and the lines on chunk faces
    // are swept as one group.
    bool findinonewalk(int chunks, std::vector<foundtjoint> &found)
    {
        chunkwalker w;
        edgewalk shared;
        shared.lines.reset();
        w.chunksize = chunks;
        w.chunk.lines.reset();
        w.shared = &shared;
        w.found = &found;
        int saveddepth = neighbourdepth;
        neighbourdepth = -1;
        gencubeedges(w, worldroot, ivec(0, 0, 0), worldsize / 2);
        neighbourdepth = saveddepth;
        if(w.strayed) return false;
        shared.lines.drop();
        sweeplines(shared, w.scratch, found);
        return true;
    }

    bool findinparts(int chunks, std::vector<foundtjoint> &found)
    {
        std::vector<edgepart> parts;
        std::vector<cube *> path;
        splitparts(worldroot, ivec(0, 0, 0), worldsize / 2, path, parts);
        int threads = rebuildthreads(int(parts.size())), numgroups = 8 * threads;
        std::vector<chunkwalker> walkers(threads);
        for(chunkwalker &w : walkers)
        {
            w.chunksize = chunks;
            w.chunk.lines.reset();
        }
        int saveddepth = neighbourdepth;
        inparallel(threads, int(parts.size()), "fixing t-joints...", [&](int t, int i) { walkpart(parts[i], walkers[t], numgroups); });
        neighbourdepth = saveddepth;
        for(const chunkwalker &w : walkers) if(w.strayed) return false;
        std::vector<chunkwalker>().swap(walkers);
        std::vector<linegroup> groups(numgroups);
        inparallel(threads, numgroups, "fixing t-joints...", [&](int, int g) { numberlines(parts, g, groups[g]); });
        for(edgepart &p : parts) std::vector<edgegroup>().swap(p.w.lines.lines);
        // Each part's edges of a group go after those of the parts before.
        std::vector<std::vector<size_t>> at(parts.size(), std::vector<size_t>(numgroups, 0));
        inparallel(threads, int(parts.size()), "fixing t-joints...", [&](int, int i) {
            for(int l : parts[i].w.edgelines) at[i][parts[i].linegroup[l]]++;
        });
        inparallel(threads, numgroups, "fixing t-joints...", [&](int, int g) {
            size_t total = 0;
            for(size_t i = 0; i < parts.size(); i++)
            {
                size_t n = at[i][g];
                at[i][g] = total;
                total += n;
            }
            groups[g].w.edges.resize(total);
            groups[g].w.edgelines.resize(total);
        });
        inparallel(threads, int(parts.size()), "fixing t-joints...", [&](int, int i) { scatteredges(parts[i], groups, at[i]); });
        std::vector<int> firstid = setaside(parts);
        inparallel(threads, int(parts.size()), "fixing t-joints...", [&](int, int i) { addchains(parts[i].found, firstid[i]); });
        std::vector<edgepart>().swap(parts);
        inparallel(threads, numgroups, "fixing t-joints...", [&](int, int g) {
            sweepscratch s;
            sweeplines(groups[g].w, s, groups[g].found);
        });
        std::vector<int> groupfirst = setaside(groups);
        inparallel(threads, threads, "fixing t-joints...", [&](int, int share) {
            for(size_t g = 0; g < groups.size(); g++) addchains(groups[g].found, groupfirst[g], share, threads);
        });
        return true;
    }
}

void findtjoints()
{
    recalcprogress = 0;
    renderprogress(0, "fixing t-joints...");
    bool parts = rebuildthreads(INT_MAX) > 1;
    std::vector<foundtjoint> found;
    for(int chunks : { chunksize(), 0 })
    {
        if(parts ? findinparts(chunks, found) : findinonewalk(chunks, found)) break;
        found.clear();
    }
    addchains(found);
}
