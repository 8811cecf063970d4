// The potentially visible sets of the loaded map: the unique byte records,
// the view-cell tree that maps a place to its record, and the heights of
// the water planes the records also cover. The renderer generates and
// queries them; this is the store and its map file section.
#ifndef KORVEX_PVS_H
#define KORVEX_PVS_H

#include "cube.h"

struct materialsurface;

struct pvsdata
{
    int offset, len;
};

// Bit i of leafmask: child i is a view cell (or a place without one) and
// children[i].pvs holds its record index, -1 for none; otherwise
// children[i].node is a subtree.
struct viewcellnode
{
    uchar leafmask;
    union viewcellchild
    {
        int pvs;
        viewcellnode *node;
    } children[8];

    viewcellnode() : leafmask(0xFF)
    {
        loopi(8) children[i].pvs = -1;
    }
    ~viewcellnode()
    {
        loopi(8) if(!(leafmask & (1 << i))) delete children[i].node;
    }
};

enum { MAXWATERPVS = 32 };

// One water plane: its height (-1 for the entry that stands for every
// waterfall) and, while the sets are made, its surfaces.
struct waterplaneinfo
{
    int height;
    vector<materialsurface *> matsurfs;
};

extern vector<uchar> pvsbuf;
extern vector<pvsdata> pvs;
extern viewcellnode *viewcells;
extern waterplaneinfo waterplanes[MAXWATERPVS];
extern uint numwaterplanes;

int getnumviewcells();
void clearpvs();

// The record of the view cell that holds p, -1 outside the world or where
// the sets have no cell.
int lookupviewcell(const vec &p);

// The children of a cube at co, each of size h, that the box [bo, bo + bs)
// overlaps (bit i for child i): a box starting at a middle plane takes only
// the upper half of that axis, one ending there only the lower.
uchar octantoverlap(const ivec &co, int h, const ivec &bo, const ivec &bs);

// A locked view cell: a copy of one record's node records and its water
// mask, with the water plane heights of the moment it was taken. While it
// is held the current view cell no longer follows the camera.
extern uchar *lockedpvs;
extern int lockedpvslen, lockedwaterpvs;
extern int lockedwaterplanes[MAXWATERPVS];
extern int &lockpvs;
// Locks the view cell of the camera, or only lets go of the lock.
void lockpvs_(bool lock);
// Takes a record made elsewhere (a test cell) as the locked one: the
// lock owns nodes, len bytes of node records.
void lockpvsrecord(uchar *nodes, int len, int watermask);

// What became of a visibility section that was read.
enum
{
    PVS_LOADED = 0,
    PVS_DROPPED,     // malformed and dropped; the stream stands after the section
    PVS_LOST         // cut short or malformed beyond its end: the stream position is unknown
};

void savepvs(stream *f);
int loadpvs(stream *f, int numpvs);

#endif
