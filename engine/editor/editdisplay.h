// What the editor draws over the finished world in edit mode: the boxes it
// outlines faces, selections and grids with (editboxes.cpp), and the entity
// overlays: selection and hover boxes, radii, arrows and spotlight cones
// (entdisplay.cpp). All of it is drawn in world coordinates with the view's
// matrices, in the current colour unless a function sets its own.
#ifndef KORVEX_EDITDISPLAY_H
#define KORVEX_EDITDISPLAY_H

#include "cube.h"

// Face orient of the box (o, s) as a line loop, or filled; lifted off the
// face while the world's outline is drawn.
void boxs(int orient, vec o, const vec &s, bool solid = false);
// The six faces of the box from o of s cells of size g, as line loops.
void boxs3D(const vec &o, vec s, int g);
// The cell boundaries over face orient of the box from o of s cells of
// size g.
void boxsgrid(int orient, vec o, vec s, int g);

extern int &entmovingshadow, &showentradius;

// The selected and hovered entities' boxes and radii; entmoving while they
// are dragged.
void renderentselection(const vec &o, const vec &ray, bool entmoving);
void renderentradius(extentity &e, bool color);
void renderentsphere(const extentity &e, float radius);
void renderentring(const extentity &e, float radius, int axis);
void renderentattachment(const extentity &e);
void renderentarrow(const extentity &e, const vec &dir, float radius);
void renderentcone(const extentity &e, const vec &dir, float radius, float angle);

#endif
