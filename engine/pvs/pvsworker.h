// What one view cell's visible set is computed from: the node tree (a
// coarse octree of the world's solid space), the boxes and shafts of the
// occluder search, and the worker that runs the search for one cell on its
// own copy of the tree. The generator (pvsgen.cpp) builds the tree and
// hands cells to one worker per thread.
#ifndef KORVEX_PVSWORKER_H
#define KORVEX_PVSWORKER_H

#include "cube.h"
#include "pvs.h"

#include <atomic>
#include <thread>

enum
{
    PVS_HIDE_GEOM = 1 << 0,   // the node's solid box is hidden from the view cell
    PVS_HIDE_BB   = 1 << 1    // the node's whole cube is hidden
};

// edges: per axis the solid box inside the node, start in the low nibble
// and end in the high one, in eighths of its size; (0xFF, 0xFF, 0xFF) holds
// no solid box, (0x80, 0x80, 0x80) is solid throughout. children: the index
// of the first of eight consecutive children, 0 for a leaf.
struct pvsnode
{
    bvec edges;
    uchar flags;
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
    // Boxes that touch are not outside each other.
    bool outside(const shaftbb &b) const;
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

    bool outside(const shaftbb &b) const;
    bool inside(const shaftbb &b) const;
};

// The shared tree of the current run (the root is entry 0), copied by every
// worker; the waterfalls' surfaces; the cancel flag the workers read.
extern vector<pvsnode> origpvsnodes;
extern vector<materialsurface *> waterfalls;
extern std::atomic<bool> genpvs_canceled;
extern int &maxpvsblocker, &pvsleafsize;

// The longest record the map section can hold.
enum { PVS_MAX_RECORD = 0xFFFF };

struct pvsworker
{
    std::thread thread;
    pvsnode *pvsnodes;
    int numnodes;
    shaftbb viewcellbb;

    // The probe cache: the path from the root to the node probed last
    // (entry l is the node of size 2^l), and the corner of the one at
    // curlevel.
    pvsnode *levels[32];
    int curlevel;
    ivec origin;

    ringbuf<shaftbb, 32> prevblockers;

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
    void resetlevels();
    int hasvoxel(const ivec &p, int coord, int dir, int ocoord = 0, int odir = 0, int *omin = nullptr);
    bool solidrow(ivec &p, int coord, int start, int end, int ocoord, int odir, int &ostep);
    bool growrun(const shaftbb &geom, int face, int ccenter, ivec &rmin, ivec &rmax);
    void growrows(ivec &lo, ivec &hi, int grow, int scan, int scanmin, int scanmax, bool jump);
    void growdepth(shaftbb &bb, int dim);
    int findblocker(const shaftbb &geom, int face, int ccenter, shaftbb &bb);
    bool recentblocker(const shaftbb &bb);
    bool cullface(const shaftbb &geom, int face);
    void cullpvs(pvsnode &p, const ivec &co, int size);
    void shaftcullpvs(const shaft &s, pvsnode &p, const ivec &co, int size);
    void hidepvs(pvsnode &p);
    bool materialoccluded(const pvsnode &p, const ivec &co, int size, const ivec &bborigin, const ivec &bbsize);
    bool materialoccluded(const vector<materialsurface *> &matsurfs);
    void judgewater();
    bool compresspvs(pvsnode &p, int size, int threshold);
    bool serializepvs(const pvsnode &p, int storage = -1);
    void encode(int threshold);
};

#endif
