// The GL context the in-process tests draw in: a window of the test size,
// the driver's capabilities detected once, the placeholder texture and a
// scratch home directory for everything the tests write.
#ifndef KORVEX_TEST_GLCONTEXT_H
#define KORVEX_TEST_GLCONTEXT_H

#include "pixeltest.h"

namespace glcontext
{
    enum { WIDTH = 640, HEIGHT = 480 };

    // The scratch home directory of the whole program.
    const std::string &home();
    // The output of the capability detection.
    const std::string &detection();

    // Texture settings as the tests expect them, whatever the driver rules
    // chose: no size limit beyond the driver's, no reduction, no rounding.
    void plaintexturesettings();

    // A font of solid white glyphs from first to last: glyph c is 5 + c % 3
    // pixels wide and 12 high; the default size is 10 x 12.
    void solidfont(const char *name, int first = '!', int last = '~');

    // The frame buffer's texels as RGB, top row first.
    std::vector<unsigned char> readframe();
    void clearframe();
    // A 2D projection over the window, y downwards, with texturing and
    // blending on, as the HUD draws text.
    void begin2d();
}

#endif
