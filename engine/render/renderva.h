// The world-geometry passes as the frame and the special views call them.
#ifndef KORVEX_RENDERVA_H
#define KORVEX_RENDERVA_H

// The opaque geometry of the arrays in view: causticspass is the caustic
// light's strength (0 none), fogpass tells that the view is under water.
void rendergeom(float causticspass = 0, bool fogpass = false);
// The transparent geometry, back faces first, then front faces.
void renderalphageom(bool fogpass = false);

// The fixed path's glow unit and multipasses; batches collected over all
// arrays of a pass (0: each array's drawn at once); the depth-only pass
// before the colour pass while occlusion queries are made.
// Vertices the passes draw outside the batches (depth-only and fogged).
extern int xtravertsva;
extern int &glowpass, &envpass, &batchgeom;
// Fixed path: the shadow-map multipass in flat magenta, dynamic lights
// replacing instead of adding, each light inside its sphere's rectangle.
extern int &dbgffsm, &dbgffdl, &ffdlscissor;

#endif
