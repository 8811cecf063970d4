// Material volumes as faces: which faces of a cube's water, lava, glass,
// clip or flag volume can be seen, the rectangles they become while the
// vertex-array builder walks the octree, and their merging. Both programs
// build the same arrays, so all of this is shared by them.
#ifndef KORVEX_MATERIAL_H
#define KORVEX_MATERIAL_H

#include "cube.h"
#include "octa.h"

enum { MATSURF_NOT_VISIBLE = 0, MATSURF_VISIBLE, MATSURF_EDIT_ONLY };

// A surface drawn only in edit mode.
enum { MATSURF_EDIT = 1 };

// The rectangles themselves are the world's (materialsurface, octa.h). On
// water tops setupmaterials leaves depth as the mean depth of their body and
// light as its light (or null); on glass envmap is the environment map; on
// liquid sides ends has bit 1 for liquid below the lower edge and bit 2 for
// a visible liquid top just inside the upper edge.

// Merging runs; with it off, surfaces are only sorted.
extern int &optmats;
// Waves on liquid tops: their faces are merged as aligned squares only.
extern int &vertwater;

// The visibility of face orient of c (at x, y, z of size) for the material
// group matmask selects (MATF_VOLUME, MATF_CLIP, MAT_DEATH or MAT_ALPHA).
int visiblematerial(const cube &c, int orient, int x, int y, int z, int size, uchar matmask = MATF_VOLUME);
// Appends a surface for every face of c that shows its material, and adds
// the faces glass closes to both masks.
void genmatsurfs(const cube &c, int cx, int cy, int cz, int size, vector<materialsurface> &matsurfs,
                 uchar &vismask, uchar &clipmask);
// Sorts and merges n surfaces in place; the new count.
int optimizematsurfs(materialsurface *matbuf, int n);

#endif
