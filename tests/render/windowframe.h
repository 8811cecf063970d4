// Frames drawn in the test window of glcontext: the camera fixture with the
// whole frame read back as RGB, top row first.
#ifndef KORVEX_TEST_WINDOWFRAME_H
#define KORVEX_TEST_WINDOWFRAME_H

#include "cameraworld.h"
#include "glcontext.h"

#include <vector>

namespace cameraworld
{
    struct windowtest : cameratest
    {
        static const int W = glcontext::WIDTH, H = glcontext::HEIGHT;

        // One frame of the whole window as the client draws it.
        std::vector<uchar> frame()
        {
            glcontext::clearframe();
            curfov = fov;
            glViewport(0, 0, W, H);
            gl_drawframe(W, H);
            EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
            return glcontext::readframe();
        }

        static const uchar *at(const std::vector<uchar> &f, int x, int y) { return &f[(y * W + x) * 3]; }
    };
}

#endif
