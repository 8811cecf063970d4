// The shape explosions are drawn with, a hemisphere of 80 triangles made by
// subdividing five faces twice, and the fade of an explosion's rim.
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

// The rim's fade at (s, t) of the ball's disc (0..1 each), 0..255: from
// outside it falls fast to nothing at the rim; from inside it never drops
// below a quarter.
uchar explosionfade(float s, float t, bool inside);

#endif
