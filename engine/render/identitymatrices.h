// Full-screen passes draw in clip space: for the scope's life both matrices
// are the identity, and both come back as they were after.
#ifndef KORVEX_IDENTITYMATRICES_H
#define KORVEX_IDENTITYMATRICES_H

#include "glcaps.h"

// A quad from -1 to 1 then covers the viewport.
struct identitymatrices
{
    identitymatrices()
    {
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadIdentity();
    }
    ~identitymatrices()
    {
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        glPopMatrix();
    }
};

#endif
