// The renderer's vertex arrays as the octree and world code call them:
// releasing one array, rebuilding all render data, the merge bits of an
// array, its bounds, and the progress of a long rebuild. Delivered by the
// vertex-array code; until it exists, renderdatastub.cpp, where no cell
// ever gets render data of its own.
#ifndef KORVEX_RENDERDATASEAM_H
#define KORVEX_RENDERDATASEAM_H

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

#endif
