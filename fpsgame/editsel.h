// The selection an edit message carries: 13 integers in the order origin
// x, y, z, size x, y, z, grid, orient, cx, cxs, cy, cys, corner. Both sides
// check it against the world before they relay or replay the edit.
#ifndef KORVEX_EDITSEL_H
#define KORVEX_EDITSEL_H

enum { EDITSEL_FIELDS = 13 };

// The largest selection volume, in cubes, that an edit message may name.
enum { MAXEDITSELCUBES = 1 << 24 };

bool validselection(const int fields[EDITSEL_FIELDS], int worldsize);

#endif
