// The frame: the passes over the world in their fixed order, and the main
// menu frame.
#include "renderframe.h"
#include "cube.h"
#include "editor.h"
#include "environment.h"
#include "gamehooks.h"
#include "glcaps.h"
#include "lighting.h"
#include "localplayer.h"
#include "particlesystem.h"
#include "rendercull.h"
#include "renderer.h"
#include "renderpasses.h"
#include "effectpasses.h"
#include "renderva.h"
#include "screendraw.h"
#include "shader.h"
#include "gameview.h"
#include "ui.h"
#include "vaneeds.h"
#include "video.h"
#include "vtxarray.h"

bool envmapping = false;
// Set once the game's models are drawn into a view, and cleared at the end of gl_drawframe.
bool renderedgame = false;
// Without framebuffer objects the off-screen passes copy from the back
// buffer; the first frame after invalidatepostfx skips them.
bool dopostfx = false;

VAR(wireframe, 0, 0, 1);

// The variable has no effect outside edit mode, even when it is left at 1.
static bool wireframing() { return wireframe && editmode; }

static void bindshader(Shader *s)
{
    if(s) s->set();
}

void rendergame(bool mainpass)
{
    game::rendergame(mainpass);
    if(!shadowmapping) renderedgame = true;
}

// No world is drawn here, so the counters are zeroed lest the statistics keep the last world
// frame's. The identity matrices are for the interface; gl_drawhud then sets its own.
void gl_drawmainmenu(int w, int h)
{
    xtraverts = xtravertsva = glde = gbatches = 0;
    rendermenubackground();
    renderpostfx();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    bindshader(defaultshader);
    glEnable(GL_TEXTURE_2D);
    gui::render();
    bindshader(notextureshader);
    glDisable(GL_TEXTURE_2D);
    gl_drawhud(w, h);
}

// The view's projection and matrices from the frame's field of view.
static void setupview()
{
    // The order matters: readmatrices copies what project and transplayer have put into GL, and
    // the steps after it work from this frame's view.
    farplane = 2 * worldsize;
    project(fovy, aspect, farplane);
    transplayer();
    readmatrices();
    TargetingControl::setupOrientation();
    setenvmatrix();
}

static void polygonlines(bool on)
{
    if(wireframing()) glPolygonMode(GL_FRONT_AND_BACK, on ? GL_LINE : GL_FILL);
}

static void renderoffscreen()
{
    drawglaretex();
    drawdepthfxtex();
    drawreflections();
}

// Draws the avatar only when looking through the player's own eyes, and not into a reflection.
void renderavatarview()
{
    if(camera1 != player || detachedcamera || reflecting) return;
    project(curavatarfov, aspect, farplane, false, false, false, avatardepth);
    game::renderavatar();
    // The avatar had its own field of view and depth scale; the water, grass and particles that
    // follow need the world's projection back.
    project(fovy, aspect, farplane);
}

// Steps 10 to 24: everything drawn into the depth buffer of the view.
static void renderworld(const framemedium &m)
{
    // Colour is cleared only for wireframe, where the gaps between the lines would otherwise show
    // the previous image.
    glClear(GL_DEPTH_BUFFER_BIT | (wireframing() ? GL_COLOR_BUFFER_BIT : 0) | (hasstencil ? GL_STENCIL_BUFFER_BIT : 0));
    polygonlines(true);
    bool skyfirst = limitsky();
    // The sky is drawn exactly once, either before the geometry or after it.
    if(skyfirst) drawskybox(farplane, true);
    rendergeom(m.causticspass, false);
    if(editmode && !wireframe && outline) renderoutline();
    queryreflections();
    generategrass();
    if(!skyfirst) drawskybox(farplane, false);
    renderdecals(true);
    rendermapmodels();
    rendergame(true);
    renderavatarview();
    // Polygon mode is global GL state, so filling is restored around the off-screen passes;
    // otherwise their textures would hold lines too.
    polygonlines(false);
    // Without framebuffer objects gl_drawframe has already run these passes, before the view was
    // drawn, as they would overwrite it in the back buffer.
    if(hasFBO) renderoffscreen();
    polygonlines(true);
    renderwater();
    rendergrass();
    rendermaterials();
    renderalphageom(false);
    renderparticles(true);
    polygonlines(false);
}

void gl_drawframe(int w, int h)
{
    bindshader(defaultshader);
    // Without a camera or a usable window only the HUD is drawn, with sizes of at least 1. The
    // return also keeps a zero height out of the aspect division below.
    if(!camera1 || w <= 0 || h <= 0)
    {
        gl_drawhud(max(w, 1), max(h, 1));
        return;
    }
    updatedynlights();
    aspect = float(w) / h;
    // Turns the horizontal field of view into the vertical one: 90 degrees at an aspect of 4/3
    // gives 2 * atan(3/4), about 73.7.
    fovy = 2 * atan2(tan(curfov / 2 * RAD), aspect) / RAD;
    framemedium m = findmedium(camera1->o);
    setfog(m.fogmat, m.fogblend, m.abovemat);
    // Sways fovy and aspect in place, so it must come after both are computed and before setupview
    // builds the projection from them.
    wobbleview(m, fovy, aspect);
    setupview();

    glEnable(GL_FOG);
    glEnable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_TEXTURE_2D);
    xtraverts = xtravertsva = glde = gbatches = vtris = vverts = 0;

    if(!hasFBO)
    {
        // A skipped frame only sets the flag, so the passes resume with the next one.
        if(dopostfx) renderoffscreen();
        else dopostfx = true;
    }
    visiblecubes();
    if(shadowmap && !hasFBO) rendershadowmap();
    renderworld(m);

    // The world is complete; what follows works on the finished image or over it, where fog,
    // culling and depth tests would interfere.
    glDisable(GL_FOG);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    addmotionblur();
    addglare();
    // Multiplies the screen by the liquid's tint, so blur and glare added before it are tinted
    // too, while the interface and HUD drawn later are not.
    if(isliquid(m.fogmat)) drawfogoverlay(m.fogmat, m.fogblend, m.abovemat);
    renderpostfx();

    glDisable(GL_TEXTURE_2D);
    bindshader(notextureshader);
    draweditoverlay();
    glEnable(GL_TEXTURE_2D);
    bindshader(defaultshader);
    gui::render();
    glDisable(GL_TEXTURE_2D);
    bindshader(notextureshader);
    gl_drawhud(w, h);
    renderedgame = false;
}

// The query names belong to the GL context that goes.
void cleanupgl()
{
    clearqueries();
    clearminimap();
    cleanupmotionblur();
}
void invalidatepostfx() { dopostfx = false; }
