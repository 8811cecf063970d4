// The minimap: the world seen from straight above, drawn orthographically
// into a texture when the map changes, for the game's HUD to show round the
// player. A one-texel border keeps the background colour.
#include "cube.h"
#include "environment.h"
#include "gamehooks.h"
#include "glcaps.h"
#include "kx_vars.h"
#include "localplayer.h"
#include "octa.h"
#include "pvsview.h"
#include "rendercull.h"
#include "renderer.h"
#include "renderframe.h"
#include "renderpasses.h"
#include "renderva.h"
#include "shader.h"
#include "texture.h"
#include "vaneeds.h"
#include "vtxarray.h"

// Renders the whole world from above into a corner of the window, then copies those pixels into
// the texture that bindminimap binds. drawminimap runs the sequence: it fits a size to the window,
// takes the world's box from findextent, swaps in a camera looking down, draws, and restores the
// camera and viewport. The centre, radius and scale it leaves behind turn a world position into an
// offset from the texture's middle.
bool minimapping = false;
vec minimapcenter(0, 0, 0), minimapradius(0, 0, 0), minimapscale(0, 0, 0);
static GLuint minimaptex = 0;
static bvec minimapcolor(0, 0, 0);

VARR(minimapheight, 0, 0, 2 << 16);
VARFN(minimapcolour, 0, 0, 0xFFFFFF, [] {
    minimapcolor = bvec((minimapcolour >> 16) & 0xFF, (minimapcolour >> 8) & 0xFF, minimapcolour & 0xFF);
}, VAR_OVERRIDE | VAR_HEX);
VARR(minimapclip, 0, 0, 1);
// A new size redraws only a minimap that already exists; clearminimap zeroes the name, so nothing
// is drawn after it.
VARFP(minimapsize, 7, 8, 10, { if(minimaptex) drawminimap(); });

void clearminimap()
{
    if(minimaptex) glDeleteTextures(1, &minimaptex);
    minimaptex = 0;
}

void bindminimap() { glBindTexture(GL_TEXTURE_2D, minimaptex); }

namespace
{
    // The box of the open space: leaves that are not solid and not clip.
    void clipminimap(ivec &bbmin, ivec &bbmax, cube *c, const ivec &co, int size)
    {
        loopi(8)
        {
            ivec o(i, co, size);
            // size is the edge of the cubes at this level, so the children get half of it. If no
            // leaf is open, the box stays inverted as the caller set it.
            if(c[i].children) clipminimap(bbmin, bbmax, c[i].children, o, size >> 1);
            else if(!isentirelysolid(c[i]) && (c[i].material & MATF_CLIP) != MAT_CLIP)
            {
                loopk(3) bbmin[k] = min(bbmin[k], o[k]);
                loopk(3) bbmax[k] = max(bbmax[k], o[k] + size);
            }
        }
    }

    void findextent(vec &lo, vec &hi)
    {
        // The box starts inside out, so the first array replaces both ends.
        ivec bbmin(worldsize, worldsize, worldsize), bbmax(0, 0, 0);
        loopv(valist)
        {
            const vtxarray *va = valist[i];
            loopk(3)
            {
                if(va->geommin[k] > va->geommax[k]) continue;
                bbmin[k] = min(bbmin[k], va->geommin[k]);
                bbmax[k] = max(bbmax[k], va->geommax[k]);
            }
        }
        if(minimapclip)
        {
            ivec clipmin(worldsize, worldsize, worldsize), clipmax(0, 0, 0);
            clipminimap(clipmin, clipmax, worldroot, ivec(0, 0, 0), worldsize >> 1);
            // Only x and y are narrowed to the open space; z keeps the geometry's extent, which
            // sets the camera's height.
            loopk(2) bbmin[k] = max(bbmin[k], clipmin[k]);
            loopk(2) bbmax[k] = min(bbmax[k], clipmax[k]);
        }
        lo = vec(bbmin.x, bbmin.y, bbmin.z);
        hi = vec(bbmax.x, bbmax.y, bbmax.z);
    }

    void drawpass()
    {
        rendergeom(0, false);
        rendermapmodels();
        renderwater();
        rendermaterials();
        renderalphageom(false);
    }
}

void drawminimap()
{
    if(!game::needminimap())
    {
        clearminimap();
        return;
    }
    // The window is what the frame's viewport covers.
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    renderprogress(0, "generating mini-map...");
    // The picture is drawn in the window, so it must fit there: 256 in a window 200 high becomes
    // 128.
    int size = 1 << minimapsize;
    while(size > min(viewport[2], viewport[3]) || size > hwtexsize) size /= 2;
    if(size < 4) return;
    if(!minimaptex) glGenTextures(1, &minimaptex);

    vec lo, hi;
    findextent(lo, hi);
    minimapradius = vec(hi).sub(lo).mul(0.5f);
    // The larger half-extent serves both axes, which keeps the view square and undistorted.
    minimapradius.x = minimapradius.y = max(minimapradius.x, minimapradius.y);
    minimapcenter = vec(lo).add(vec(hi).sub(lo).mul(0.5f));
    // At size 256 this is 0.5 - 1/256, about 0.496, so the view's edge falls one texel inside the
    // texture's.
    float texel = 0.5f - 1.0f / size;
    // An empty world leaves a radius that is not positive; the scale is then 0.
    minimapscale = vec(minimapradius.x > 0 ? texel / minimapradius.x : 0, minimapradius.y > 0 ? texel / minimapradius.y : 0, 1);

    minimapping = envmapping = true;
    dynent *oldcamera = camera1;
    static dynent cmcamera;
    if(player) cmcamera = *player;
    cmcamera.reset();
    cmcamera.type = ENT_CAMERA;
    // One unit above the highest geometry, or at minimapheight if that is higher.
    cmcamera.o = vec(minimapcenter.x, minimapcenter.y, max(float(minimapheight), minimapcenter.z + minimapradius.z + 1));
    cmcamera.yaw = 0;
    cmcamera.pitch = -90;
    cmcamera.roll = 0;
    camera1 = &cmcamera;
    setviewcell(vec(-1, -1, -1));

    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-minimapradius.x, minimapradius.x, -minimapradius.y, minimapradius.y, 0, camera1->o.z + 1);
    glScalef(-1, 1, 1);
    glMatrixMode(GL_MODELVIEW);
    transplayer();
    readmatrices();
    if(defaultshader) defaultshader->set();

    GLfloat colour[4] = { minimapcolor.x / 255.0f, minimapcolor.y / 255.0f, minimapcolor.z / 255.0f, 1 };
    glFogfv(GL_FOG_COLOR, colour);
    glClearColor(colour[0], colour[1], colour[2], colour[3]);
    glFogf(GL_FOG_START, 0);
    glFogf(GL_FOG_END, 1000000);
    // The whole window is cleared, so the border round the view keeps the
    // background colour.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glViewport(1, 1, size - 2, size - 2);
    // glClear obeys the scissor but not the viewport, so scissoring starts only after the full
    // clear.
    glScissor(1, 1, size - 2, size - 2);
    glEnable(GL_SCISSOR_TEST);
    glDisable(GL_FOG);
    glEnable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_TEXTURE_2D);
    // Mirroring x in the projection reverses the winding of faces, so the front is
    // counter-clockwise until the end of the drawing.
    glFrontFace(GL_CCW);
    xtraverts = xtravertsva = vtris = vverts = 0;

    visiblecubes(false);
    queryreflections();
    drawreflections();
    drawpass();
    // With a top of 800 and a minimapheight of 600, a second pass from 600 clips away what lies
    // above. Only depth is cleared, so the first picture remains wherever nothing lower covers it.
    if(minimapheight > 0 && minimapcenter.z + minimapradius.z > minimapheight)
    {
        glClear(GL_DEPTH_BUFFER_BIT);
        camera1->o.z = minimapheight;
        transplayer();
        drawpass();
    }

    glFrontFace(GL_CW);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_FOG);
    glDisable(GL_SCISSOR_TEST);
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    camera1 = oldcamera;
    minimapping = envmapping = false;

    glBindTexture(GL_TEXTURE_2D, minimaptex);
    // Copies from the window's corner at 0, 0, so the cleared border comes along.
    glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGB5, 0, 0, size, size, 0);
    setuptexparameters(minimaptex, nullptr, 3, 1, GL_RGB5, GL_TEXTURE_2D);
}
