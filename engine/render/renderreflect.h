// What a water view asks of the world renderer: the arrays above the plane
// in its own list (the geometry passes walk it, rendercull.h), their sky
// faces and the map models on its side of the plane.
#ifndef KORVEX_RENDERREFLECT_H
#define KORVEX_RENDERREFLECT_H

#include "cube.h"
#include "octa.h"
#include "vtxarray.h"

// Lists the arrays of vas and of their subtrees that a reflection at
// reflectz shows, nearest first; prevvfc is the class handed down from the
// parent (VFC_PART_VISIBLE at the roots: each array keeps its own).
void findreflectedvas(vector<vtxarray *> &vas, int prevvfc = VFC_PART_VISIBLE);
// The opaque world of a reflection or refraction; caustics under water.
void renderreflectedgeom(bool causticspass, bool fogpass);
// The sky faces of the arrays a reflection shows, drawn and counted as the
// main view's sky sweep does (rendersky).
void renderreflectedskyvas(vector<vtxarray *> &vas, int prevvfc = VFC_PART_VISIBLE);
// The map models of a reflection, refraction or glare view.
void renderreflectedmapmodels();

// One array's part of a sky sweep (rendersky.cpp): its statistics counted
// and its sky faces drawn (only the explicit ones with explicitonly).
void addskyva(vtxarray *va, bool explicitonly);
// The map-model groups of the main view's last sweep, linked through next
// (rendermodels.cpp).
octaentities *mainviewmms();

#endif
