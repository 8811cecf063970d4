// Stand-in for the renderer's vertex arrays until they exist: no cell ever
// gets render data of its own, so there is nothing to release, rebuild or
// bound.
#include "renderdataseam.h"

float loadprogress = 0;

void destroyva(vtxarray *va, bool reparent) {}
void allchanged(bool load) {}
int vtxarraymerges(const vtxarray *va) { return 0; }
void updatevabb(vtxarray *va, bool force) {}
