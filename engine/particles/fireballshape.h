// The shapes explosions are drawn with: a hemisphere of 80 triangles made by
// subdividing five faces twice, turned to the camera; a sphere of 12 slices
// and 6 stacks with its own texture coordinates; and the fade of an
// explosion's rim.
#ifndef KORVEX_FIREBALLSHAPE_H
#define KORVEX_FIREBALLSHAPE_H

#include "cube.h"

struct hemisphere
{
    enum { NUMVERTS = 81, NUMINDICES = 240 };
    vec verts[NUMVERTS];
    ushort indices[NUMINDICES];
    int numverts = 0, numindices = 0;

    hemisphere();

private:
    void genface(int depth, int i1, int i2, int i3);
    void subdivide(int depth, int face);
};

struct spherevert
{
    vec pos;
    float s, t;
};

struct sphere
{
    enum { SLICES = 12, STACKS = 6, NUMVERTS = (SLICES + 1) * (STACKS + 1), NUMINDICES = SLICES * STACKS * 6 };
    spherevert verts[NUMVERTS];
    ushort indices[NUMINDICES];
    int numverts = 0, numindices = 0;

    sphere();
};

// The rim's fade at (s, t) of the ball's disc (0..1 each), 0..255: from
// outside it falls fast to nothing at the rim; from inside it never drops
// below a quarter.
uchar explosionfade(float s, float t, bool inside);
// The same fade as a 64 x 64 image of single bytes, row by row.
enum { EXPLOSIONFADESIZE = 64 };
void explosionfadeimage(uchar *image, bool inside);

#endif
