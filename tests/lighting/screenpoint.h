// Where the lighting's window tests read the last frame: the pixel a world
// point was drawn at, and a pixel's brightness.
#ifndef KORVEX_TEST_SCREENPOINT_H
#define KORVEX_TEST_SCREENPOINT_H

#include "geomfixture.h"

namespace geomtest
{
    // Pixel rows count from the top.
    inline rgb screenat(const vec &p)
    {
        vec s = mvpmatrix.perspectivetransform(p);
        return geomfixture::pixel(int((s.x + 1) / 2 * W), H - 1 - int((s.y + 1) / 2 * H));
    }

    inline int brightness(const rgb &c) { return c.r + c.g + c.b; }
}

#endif
