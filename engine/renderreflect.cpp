// The world of a water reflection: the arrays above the plane, found again
// from the main view's classes and kept nearest first, that the geometry
// passes walk instead of the visible list.
#include "rendercull.h"
#include "vtxarray.h"
#include "environmentseam.h"

vtxarray *reflectedva = nullptr;

vtxarray *firstviewva() { return reflecting ? reflectedva : visibleva; }
vtxarray *nextviewva(vtxarray *va) { return reflecting ? va->rnext : va->next; }
