// What a lighting run keeps while it works, so that a cancelled run puts
// back the pages, the sharing set and the cells' surfaces and normals it
// replaced, and the map is as it was before the run.
#ifndef KORVEX_LIGHTKEEP_H
#define KORVEX_LIGHTKEEP_H

#include "cube.h"
#include "octa.h"

// Starts keeping: the pages are moved aside (calclight starts from none)
// or copied (patchlight adds to them).
void keeplightmaps(bool copypages);
// Detaches the cell's surfaces and normals until the run ends.
void keepsurfaces(cube &c);
// Detaches those of every cell of an array of 8 and their children.
void keepallsurfaces(cube *c);
// commit: the run's results stay and what they replaced is freed; else the
// run's pages and surfaces are freed and the kept ones put back.
void endkeptlightmaps(bool commit);

#endif
