// The renderer's vertex arrays as the octree and world code call them:
// releasing one array, rebuilding all render data, the merge bits of an
// array, its bounds, and the progress of a long rebuild. Delivered by the
// vertex-array code (vtxarray.h has the rest of it).
#ifndef KORVEX_RENDERDATA_H
#define KORVEX_RENDERDATA_H

#include "cube.h"

struct vtxarray;

// Releases one vertex array, handing its children to its parent with
// reparent.
void destroyva(vtxarray *va, bool reparent = true);
void allchanged(bool load = false);
// The MERGE_ bits the renderer keeps for a vertex array (its hasmerges).
int vtxarraymerges(const vtxarray *va);
void updatevabb(vtxarray *va, bool force);
// 0..1 through a long load or rebuild, for the progress bar.
extern float loadprogress;

// What the editor needs: the rebuild of the tree's vertex arrays and their
// bounding boxes; post effects that depend on the geometry; rebuilding
// everything with the load-time work.
void octarender();
void updatevabbs(bool force = false);
void recalc();

// And of the view, which the renderer (in the server, the server's own form of it)
// keeps: whether a sphere is in view (0 fully, 1 partly, 2 fogged,
// 3 outside).
int isvisiblesphere(float rad, const vec &cv);

#endif
