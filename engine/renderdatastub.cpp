// Stand-in for the renderer's vertex arrays until they exist: no cell ever
// gets render data of its own, so there is nothing to release, rebuild or
// bound.
#include "renderdataseam.h"
#include "physics.h"

float loadprogress = 0;

void destroyva(vtxarray *va, bool reparent) {}
// Rebuilt geometry gives every cell its shape anew.
void allchanged(bool load) { resetclipplanes(); }
int vtxarraymerges(const vtxarray *va) { return 0; }
void updatevabb(vtxarray *va, bool force) {}

// What the editor needs: every selection counts as in view, and there is
// nothing to rebuild after an edit.
#include "kx_vars.h"

VAR(outline, 0, 0, 1);
int isvisiblesphere(float rad, const vec &cv) { return 0; }
void octarender() {}
void updatevabbs(bool force) {}
void invalidatepostfx() {}
void recalc() { allchanged(true); }
void genpvs(int viewcellsize) {}
void testpvs(int viewcellsize) {}
void pvsstats() {}
