// A water view as the water renderer sets one up around the world
// renderer's calls: the reflection state, the view volume mirrored at the
// plane, and the mirrored drawing of the opaque world.
#ifndef KORVEX_TEST_WATERVIEW_H
#define KORVEX_TEST_WATERVIEW_H

#include "rendercull.h"
#include "renderframe.h"
#include "renderreflect.h"
#include "environment.h"
#include "shader.h"

namespace waterview
{
    inline bool &mirrored()
    {
        static bool planes = false;
        return planes;
    }

    // A reflection of the plane at z, after a main view of the frame.
    inline void reflection(float z)
    {
        reflecting = true;
        reflectz = z;
        savevfcP();
        setvfcP(z);
        mirrored() = true;
    }

    // A refraction of the plane at z seen from above (side -1) or below (1).
    inline void refraction(float z, int side)
    {
        refracting = side;
        reflectz = z;
    }

    inline void end()
    {
        if(mirrored()) restorevfcP();
        mirrored() = false;
        reflecting = false;
        refracting = 0;
        reflectz = 1e16f;
    }

    // The opaque world of the reflection, drawn mirrored at the plane over
    // the main view's camera, into a cleared frame.
    inline void drawmirrored()
    {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixf(projmatrix.v);
        glMatrixMode(GL_MODELVIEW);
        glLoadMatrixf(mvmatrix.v);
        glTranslatef(0, 0, 2 * reflectz);
        glScalef(1, 1, -1);
        glFrontFace(GL_CCW);
        glEnable(GL_CULL_FACE);
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_TEXTURE_2D);
        if(defaultshader) defaultshader->set();
        renderreflectedgeom(false, false);
        glFrontFace(GL_CW);
        glDisable(GL_CULL_FACE);
        glDisable(GL_DEPTH_TEST);
    }
}

#endif
