// The frame: the passes over the world in their order, and the main menu
// frame. Passes of subsystems that do not exist yet (lighting, water, sky,
// particles, glare, models) are not called at all, so the frame is the
// opaque world geometry with the HUD and the console over it.
#include "rendererseam.h"
#include "renderframe.h"
#include "screendraw.h"
#include "physics.h"
#include "startup.h"
#include "renderdataseam.h"
#include "controlseam.h"
#include "vtxarray.h"
#include "vslot.h"
#include "texture.h"
#include "shader.h"
#include "glcaps.h"
#include "kx_lua.h"
#include "rendertext.h"
#include "lightmap.h"
#include "pvs.h"
#include "editseam.h"
#include "rendercull.h"
#include "renderva.h"

bool envmapping = false;

void gl_drawmainmenu(int w, int h)
{
    xtraverts = glde = gbatches = 0;
    renderbackground(nullptr, nullptr, nullptr, nullptr, true, true);
    drawconsolehud(w, h);
}

void gl_drawframe(int w, int h)
{
    if(shaderpath() && defaultshader) defaultshader->set();
    if(!camera1 || w <= 0 || h <= 0)
    {
        drawconsolehud(w, h);
        return;
    }
    aspect = float(w) / h;
    fovy = 2 * atan2(tan(curfov / 2 * RAD), aspect) / RAD;
    farplane = 2 * worldsize;
    project(fovy, aspect, farplane);
    transplayer();
    readmatrices();
    TargetingControl::setupOrientation();

    // Until the fog is chosen from the medium the camera is in, it starts
    // beyond the far plane: the world shaders always apply it.
    glFogi(GL_FOG_MODE, GL_LINEAR);
    glFogf(GL_FOG_START, farplane);
    glFogf(GL_FOG_END, 2 * farplane);
    glEnable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_TEXTURE_2D);
    xtraverts = glde = gbatches = vtris = vverts = 0;

    visiblecubes();
    glClear(GL_DEPTH_BUFFER_BIT);
    rendergeom();
    renderalphageom();

    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    if(shaderpath() && defaultshader) defaultshader->set();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    drawstats(w, h);
    drawconsolehud(w, h);
}

// The query names belong to the GL context that goes.
void cleanupgl() { clearqueries(); }
void invalidatepostfx() {}
void drawminimap() {}
void cleanupglare() {}
void cleanupdepthfx() {}

// Its answer would go on the script stack; with the wall clock off there is
// none.
void getwallclock() {}
