// The geometry of liquid tops: flat quads, or grids of strips that carry
// waves with a density falling with the distance from the camera. The
// drawing passes set the GL state around them and end the open batch.
#ifndef KORVEX_WATERSURFACE_H
#define KORVEX_WATERSURFACE_H

#include "cube.h"
#include "material.h"

// The visible surface lies this far below the top of its cubes.
const float WATER_OFFSET = 1.1f;
const float WATER_AMPLITUDE = 0.8f;

extern int &watersubdiv, &waterlod;
extern bvec waterfallcolor;
// The fixed path's water colour and alpha, which the water pass fills.
extern uchar watervertexcolor[4];

// The grid step a square wants at its distance; all bits set when too far
// for waves.
uint calcwatersubdiv(int x, int y, int z, int size);
// Draws the parts of a square that need waves; the caller draws the whole
// square as one cell when the result is at least twice its side.
uint renderwaterlod(int x, int y, int z, int size, int mat);
void rendervertwater(uint subdiv, int x, int y, int z, int size, int mat);
// Appends one flat quad to the open batch.
void renderflatwater(int x, int y, int z, int rsize, int csize, int mat);
// A lava top with its texture's scale (tex.xs, tex.ys in texels).
void renderlava(const materialsurface &m, int texw, int texh, float scale);
// A water top drawn flat or with waves, by vertwater.
void renderwatertop(const materialsurface &m, int mat, bool flat);

#endif
