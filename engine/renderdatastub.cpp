// Stand-in for the renderer's vertex arrays until the renderer exists: no
// cell ever gets render data, so there is nothing to release or rebuild.
#include "octa.h"

// Weak, so that the real definition replaces it at link time.
#define STANDIN __attribute__((weak))

STANDIN void destroyva(vtxarray *va, bool reparent) {}
STANDIN void allchanged(bool load) {}
STANDIN int vtxarraymerges(const vtxarray *va) { return 0; }
