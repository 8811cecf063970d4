// What one view cell's visible set is computed from: the node tree (a
// coarse octree of the world's solid space), the boxes and shafts of the
// occluder search, and the worker that runs the search for one cell with
// flags of its own over the shared tree. The generator (pvsgen.cpp) builds
// the tree and hands cells to one worker per thread.
#ifndef KORVEX_PVSWORKER_H
#define KORVEX_PVSWORKER_H

#include "cube.h"
#include "pvs.h"

#include <atomic>
#include <thread>
#include <vector>

// A worker's flags of a node.
enum
{
    PVS_HIDE_GEOM = 1 << 0,   // the node's solid box is hidden from the view cell
    PVS_HIDE_BB   = 1 << 1,   // the node's whole cube is hidden
    PVS_CUT       = 1 << 2    // the record keeps none of the node's children
};

// edges: per axis the solid box inside the node, start in the low nibble
// and end in the high one, in eighths of its size; (0xFF, 0xFF, 0xFF) holds
// no solid box, (0x80, 0x80, 0x80) is solid throughout. children: the index
// of the first of eight consecutive children, 0 for a leaf. The tree is
// only read while workers run, so all of them share it.
struct pvsnode
{
    bvec edges;
    uint children;
};

// An axis-aligned box with 16-bit corners, max exclusive.
struct shaftbb
{
    union
    {
        struct { usvec min, max; };
        ushort v[6];
    };

    shaftbb() {}
    shaftbb(const ivec &o, int size);
    // The solid box of a node at o of this size.
    shaftbb(const ivec &o, int size, const bvec &edges);

    bool contains(const shaftbb &b) const;
    bool operator==(const shaftbb &b) const { return !memcmp(v, b.v, sizeof(v)); }
    uint hash() const
    {
        uint h = 5381;
        loopi(6) h = ((h << 5) + h) ^ v[i];
        return h;
    }
};

// r * v[rnear or rfar] + c * v[cnear or cfar] + offset over a box's corners.
struct shaftplane
{
    float r, c, offset;
    uchar rnear, cnear, rfar, cfar;
};

// The convex volume between a view cell and a blocker.
struct shaft
{
    shaftbb bounds;
    shaftplane planes[8];
    int numplanes;

    shaft(const shaftbb &from, const shaftbb &to);

    // The tests of a shaft, one bit each: its planes, then the six sides of
    // its bounds. A box that passes a test wholly (lies on its inner side)
    // passes it with every box inside it, and is never outside it.
    enum { BOUNDSTESTS = 8 };
    int alltests() const { return ((1 << numplanes) - 1) | (0x3F << BOUNDSTESTS); }
    // Of the tests in mask, those b does not pass wholly; -1 when b is
    // outside one of them. 0: b is inside the shaft.
    int classify(const shaftbb &b, int mask) const;
};

// The shared tree of the current run (the root is entry 0); the
// waterfalls' surfaces; the cancel flag the workers read.
extern vector<pvsnode> origpvsnodes;
extern vector<materialsurface *> waterfalls;
extern std::atomic<bool> genpvs_canceled;
extern int &maxpvsblocker, &pvsleafsize;

// The longest record the map section can hold.
enum { PVS_MAX_RECORD = 0xFFFF };

// Answers worked out lately, one slot a hash of the key, each stamped with
// the time it holds for (slots of another time or key are misses): what is
// found is what working it out again would give.
template<class K, class V, int BITS> struct pvsmemo
{
    struct slot
    {
        K key;
        V value;
        uint stamp;
    };
    slot *slots;

    pvsmemo() : slots(new slot[1 << BITS]) { clear(); }
    ~pvsmemo() { delete[] slots; }
    pvsmemo(const pvsmemo &) = delete;
    pvsmemo &operator=(const pvsmemo &) = delete;

    void clear() { loopi(1 << BITS) slots[i].stamp = 0; }
    slot &at(const K &key) { return slots[key.hash() & ((1 << BITS) - 1)]; }
    const V *find(const K &key, uint stamp)
    {
        slot &s = at(key);
        return s.stamp == stamp && s.key == key ? &s.value : nullptr;
    }
    void put(const K &key, uint stamp, const V &value)
    {
        slot &s = at(key);
        s.key = key;
        s.value = value;
        s.stamp = stamp;
    }
};

// A blocker as it is before its depth growth, along dim.
struct pvsflatblocker
{
    shaftbb bb;
    int dim;

    uint hash() const { return bb.hash() * 3 + uint(dim); }
    bool operator==(const pvsflatblocker &o) const { return bb == o.bb && dim == o.dim; }
};

struct pvsworker
{
    std::thread thread;
    // A run on one thread computes its cells on the main thread, which then
    // keeps the progress screen going from within each cell.
    bool mainthread;
    int visits;
    const pvsnode *pvsnodes;
    uchar *flags;
    int numnodes;
    shaftbb viewcellbb;

    // The probe cache: the path from the root to the node probed last
    // (entry l is the node of size 2^l), and the corner of the one at
    // curlevel. Valid while no flag changes: a blocker's growth.
    uint levels[32];
    int curlevel;
    ivec origin;

    ringbuf<shaftbb, 32> prevblockers;
    // The blockers whose shafts this cell has cast: casting one again would
    // hide nothing. And the depths of blockers while no node's cube has
    // been hidden since (which is all a growth reads): epoch counts those
    // times, over all cells.
    pvsmemo<shaftbb, bool, 14> castshafts;
    pvsmemo<pvsflatblocker, shaftbb, 13> depths;
    uint cellstamp, epoch;

    vector<uchar> outbuf;
    int wateroccluded, waterbytes;

    pvsworker();
    ~pvsworker();
    pvsworker(const pvsworker &) = delete;
    pvsworker &operator=(const pvsworker &) = delete;

    // The record of the view cell [co, co + size) into outbuf (node records)
    // and wateroccluded (waterbytes bytes of water mask). A record longer
    // than maxlen is made coarser until it fits.
    void calcpvs(const ivec &co, int size, int maxlen = PVS_MAX_RECORD);
    // calcpvs, then a copy of the node records that the caller owns.
    uchar *testviewcell(const ivec &co, int size, int *waterpvs = nullptr, int *len = nullptr);
    // calcpvs, then the record stored once in the store; its index.
    int genviewcell(const ivec &co, int size);
    // A worker thread's loop over the pending cells.
    void run();

private:
    bool haschildren(uint n) const { return pvsnodes[n].children && !(flags[n] & PVS_CUT); }
    void resetlevels();
    bool solidbox(const ivec &p, ivec &bbmin, ivec &bbmax);
    int hasvoxel(const ivec &p, int coord, int dir);
    // A solid box in a row: its span [from, to) along the row, and the
    // first row past it along the growth.
    struct rowpiece
    {
        int from, to, reach;
    };
    bool sweeprow(std::vector<rowpiece> &pieces, ivec &p, int scan, int start, int end, int grow, int dir, int &step);
    // One edge of a growth: the step its last solid row gathered, (when it
    // moves by one) how many of the rows after that one are known solid,
    // which it crosses without looking at them, and that row's pieces.
    struct growth
    {
        int step, known;
        std::vector<rowpiece> pieces;

        void start(int dir)
        {
            step = dir;
            known = 0;
            pieces.clear();
        }
    };
    growth growths[2];
    std::vector<rowpiece> sweepspare;
    bool growrow(ivec &e, growth &g, int grow, int dir, int scan, int scanmin, int scanmax, bool jump);
    bool growrun(const shaftbb &geom, int face, int ccenter, ivec &rmin, ivec &rmax);
    void growrows(ivec &lo, ivec &hi, int grow, int scan, int scanmin, int scanmax, bool jump);
    void growdepth(shaftbb &bb, int dim);
    void deepen(shaftbb &bb, int dim);
    void nextepoch();
    int findblocker(const shaftbb &geom, int face, int ccenter, shaftbb &bb);
    bool recentblocker(const shaftbb &bb);
    bool cullface(const shaftbb &geom, int face);
    void cullpvs(uint n, const ivec &co, int size);
    bool shaftcullpvs(const shaft &s, uint n, const ivec &co, int size, int tests);
    void hidepvs(uint n);
    bool materialoccluded(uint n, const ivec &co, int size, const ivec &bborigin, const ivec &bbsize);
    bool materialoccluded(const vector<materialsurface *> &matsurfs);
    void judgewater();
    bool compresspvs(uint n, int size, int threshold);
    bool serializepvs(uint n, int storage = -1);
    void encode(int threshold);
};

#endif
