// The state of one generation run that its steps share: the geometry
// bounds, the cells waiting for a worker thread, the workers, the locks and
// the counts (pvsgen.cpp runs it, pvscells.cpp picks and stores the cells,
// pvsnodes.cpp builds the node tree).
#ifndef KORVEX_PVSGEN_H
#define KORVEX_PVSGEN_H

#include "octa.h"
#include "pvsworker.h"

#include <mutex>

// A cell for a worker thread: its corner and size, and the view-cell tree's
// slot that receives its record index.
struct viewcellrequest
{
    int *result;
    ivec o;
    int size;
};

extern shaftbb pvsbounds;
extern vector<viewcellrequest> viewcellrequests;
extern vector<pvsworker *> pvsworkers;
// pvsmutex guards the store and numviewcells, viewcellmutex the requests
// and the record indices written into the view-cell tree. No thread holds
// both.
extern std::mutex pvsmutex, viewcellmutex;
extern int numviewcells, totalviewcells;
extern int &pvsthreads;

void genpvsnodes(cube *c, int parent, const ivec &co, int size);
// The node tree of the world, its root (holding no box of its own) first.
void makepvsnodes();
bool isallclip(cube *c);
void calcpvsbounds();
void findwaterplanes();
int countviewcells(cube *c, const ivec &co, int size, int threshold);
// The cells a run of this view-cell size computes, in tree order, without
// computing them (calcpvsbounds first).
void listviewcells(int threshold, vector<viewcellrequest> &cells);
void genviewcells(viewcellnode &p, cube *c, const ivec &co, int size, int threshold);
// Shows the progress and looks for Escape when half a second has passed
// since it last did; a run on one thread calls it during its cells too.
void pollgenpvs();
// One cell found by genviewcells: computed at once on one thread, queued
// with more.
void makeviewcell(int &result, const ivec &o, int size);
void clearpvscompress();
void orderrecords();

#endif
