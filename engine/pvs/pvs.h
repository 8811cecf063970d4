// The potentially visible sets of the loaded map: the unique byte records,
// the view-cell tree that maps a place to its record, and the heights of
// the water planes the records also cover. The renderer generates and
// queries them; this is the store and its map file section.
#ifndef KORVEX_PVS_H
#define KORVEX_PVS_H

#include "cube.h"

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

struct waterplaneinfo
{
    int height;
};

extern vector<uchar> pvsbuf;
extern vector<pvsdata> pvs;
extern viewcellnode *viewcells;
extern waterplaneinfo waterplanes[MAXWATERPVS];
extern uint numwaterplanes;

int getnumviewcells();
void clearpvs();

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
