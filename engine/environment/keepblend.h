// The blend function of the frame, put back when a pass that blends ends,
// so that what follows blends as it did before.
#ifndef KORVEX_KEEPBLEND_H
#define KORVEX_KEEPBLEND_H

#include "glcaps.h"

struct keepblend
{
    GLint src = GL_ONE, dst = GL_ZERO;

    keepblend()
    {
        glGetIntegerv(GL_BLEND_SRC, &src);
        glGetIntegerv(GL_BLEND_DST, &dst);
    }
    ~keepblend() { glBlendFunc(src, dst); }
};

#endif
