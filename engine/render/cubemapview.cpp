// One face of an environment map: the world seen from a point along one axis
// with a quarter of the view each way, turned and mirrored as the face's
// side asks. Only the world itself is drawn: its geometry, sky, map models
// and transparent faces, not what moves or what the editor shows.
#include "cube.h"
#include "environment.h"
#include "glcaps.h"
#include "localplayer.h"
#include "octa.h"
#include "pvsview.h"
#include "renderer.h"
#include "renderframe.h"
#include "renderpasses.h"
#include "renderva.h"
#include "shader.h"
#include "gameview.h"
#include "vtxarray.h"
#include "texture.h"

namespace
{
    // A camera of the view's own, kept for the program's lifetime.
    dynent *cubemapcamera(const vec &o, float yaw, float pitch)
    {
        static dynent cmcamera;
        if(player) cmcamera = *player;
        cmcamera.reset();
        cmcamera.type = ENT_CAMERA;
        cmcamera.o = o;
        cmcamera.yaw = yaw;
        cmcamera.pitch = pitch;
        cmcamera.roll = 0;
        return &cmcamera;
    }

    int liquidat(const vec &o)
    {
        int mat = lookupmaterial(o) & MATF_VOLUME;
        return isliquid(mat) ? mat : MAT_AIR;
    }
}

void drawcubemap(int size, const vec &o, float yaw, float pitch, const cubemapside &side)
{
    envmapping = true;
    dynent *oldcamera = camera1;
    camera1 = cubemapcamera(o, yaw, pitch);
    setviewcell(o);

    if(defaultshader) defaultshader->set();
    setfog(liquidat(o), 1, MAT_AIR);
    glClear(GL_DEPTH_BUFFER_BIT);
    int oldfarplane = farplane;
    farplane = 2 * worldsize;
    project(90, 1, farplane, !side.flipx, !side.flipy, side.swapxy);
    transplayer();
    readmatrices();
    TargetingControl::setupOrientation();
    setenvmatrix();

    glEnable(GL_FOG);
    glEnable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_TEXTURE_2D);
    xtraverts = xtravertsva = glde = gbatches = vtris = vverts = 0;
    visiblecubes(true);
    bool skyfirst = limitsky();
    if(skyfirst) drawskybox(farplane, true);
    rendergeom(0, false);
    if(!skyfirst) drawskybox(farplane, false);
    rendermapmodels();
    renderalphageom(false);

    glDisable(GL_TEXTURE_2D);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_FOG);
    farplane = oldfarplane;
    camera1 = oldcamera;
    envmapping = false;
}
