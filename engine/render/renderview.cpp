// The camera: its place and zoom, mouse look, the projection and model-view
// matrices, the view volume they give, and the scissor boxes that spheres
// narrow drawing to.
#include "gameview.h"
#include "cube.h"
#include "environment.h"
#include "glcaps.h"
#include "kx_lua.h"
#include "localplayer.h"
#include "models.h"
#include "physics.h"
#include "pvsview.h"
#include "rendercull.h"
#include "renderer.h"
#include "renderframe.h"
#include "video.h"

VAR(thirdperson, 0, 0, 2);
VARFP(lightmodels, 0, 1, 1, preloadmodelshaders());
VARP(fov, 10, 100, 150);
FVAR(nearplane, 0.001f, 0.54f, 1000);

float curfov = 100, aspect = 1, fovy = 90;
int farplane = 1024;
vec worldpos(0, 0, 0), camdir(0, 1, 0), camright(1, 0, 0), camup(0, 0, 1);
int xtraverts = 0, glde = 0, gbatches = 0;
int vavisible = 0;
glmatrixf mvmatrix, projmatrix, mvpmatrix, invmvmatrix, invmvpmatrix, envmatrix;

FVAR(thirdpersondistance, 0, 20, 1000);
FVAR(avatardepth, 0, 0.5f, 1);
FVAR(polygonoffsetfactor, -1e4f, -3.0f, 1e4f);
FVAR(polygonoffsetunits, -1e4f, -3.0f, 1e4f);
FVAR(depthoffset, -1e4f, 0.01f, 1e4f);

// Set while the glare scene is drawn; nothing draws one yet.
bool glaring = false;

VAR(avatarfov, 10, 65, 150);
VARP(zoomfov, 10, 35, 60);
VAR(avatarzoomfov, 10, 25, 60);
VARP(zoominvel, 0, 250, 5000);
VARP(zoomoutvel, 0, 100, 5000);
static int zoommillis = 0;
VARF(zoom, -1, 0, 1, if(zoom) zoommillis = totalmillis);
FVARP(zoomsens, 0.001f, 1, 1000);
FVARP(zoomaccel, 0, 0, 1000);
VARP(zoomautosens, 0, 1, 1);
float curavatarfov = 65;

void disablezoom()
{
    zoom = 0;
    zoommillis = totalmillis;
}

void computezoom()
{
    if(CameraControl::forcedCameraFov > 0)
    {
        curfov = CameraControl::forcedCameraFov;
        CameraControl::forcedCameraFov = -1;
        return;
    }
    if(!zoom)
    {
        curfov = fov;
        curavatarfov = avatarfov;
        return;
    }
    float fromfov, tofov, fromavatar, toavatar;
    int vel;
    if(zoom > 0)
    {
        fromfov = fov; tofov = zoomfov; fromavatar = avatarfov; toavatar = avatarzoomfov; vel = zoominvel;
    }
    else
    {
        if(curfov >= fov)
        {
            zoom = 0;
            curfov = fov;
            curavatarfov = avatarfov;
            return;
        }
        fromfov = zoomfov; tofov = fov; fromavatar = avatarzoomfov; toavatar = avatarfov; vel = zoomoutvel;
    }
    if(vel > 0)
    {
        float t = float(zoommillis + vel - totalmillis) / vel;
        if(t > 0)
        {
            curfov = t * fromfov + (1 - t) * tofov;
            curavatarfov = t * fromavatar + (1 - t) * toavatar;
            return;
        }
    }
    else if(fabsf(curfov - tofov) >= 1)
    {
        curfov = tofov;
        curavatarfov = toavatar;
    }
    if(zoom < 0) zoom = 0;
}

// The kept camera entity of the third-person and detached views, made on
// first use and kept for the program's lifetime.
static dynent *thirdpersoncamera = nullptr;
bool detachedcamera = false;

// Which entity is the camera this frame, and where the game places it.
static void placecamera()
{
    bool shoulddetach = thirdperson > 1 || game::detachcamera();
    if(!thirdperson && !shoulddetach)
    {
        camera1 = player;
        detachedcamera = false;
        return;
    }
    if(!thirdpersoncamera) thirdpersoncamera = new dynent;
    camera1 = thirdpersoncamera;
    if(detachedcamera && shoulddetach) camera1->o = player->o;
    else
    {
        if(!GuiControl::isCharacterViewing()) *(physent *)camera1 = *(physent *)player;
        detachedcamera = shoulddetach;
    }
    camera1->physent::reset();
    camera1->type = ENT_CAMERA;
    camera1->collidetype = COLLIDE_AABB;
    camera1->move = -1;
    camera1->eyeheight = camera1->aboveeye = camera1->radius = camera1->xradius = camera1->yradius = 2;
    CameraControl::positionCamera(camera1);
}

void recomputecamera()
{
    game::setupcamera();
    computezoom();
    if(!player) return;
    placecamera();
    if(camera1) setviewcell(camera1->o);
}

FVARP(sensitivity, 0.001f, 3, 1000);
FVARP(sensitivityscale, 0.001f, 1, 1000);
FVARP(mouseaccel, 0, 0, 1000);
VARP(invmouse, 0, 0, 1);

// The script's turn: "do_mousemove" may change the deltas, and has to answer
// with a table; anything else is logged and the raw deltas stand.
static bool scriptedturn(float &yaw, float &pitch, bool &apply)
{
    lua::lua_Engine &e = lua::engine;
    int top = e.gettop();
    e.getg("do_mousemove");
    if(!e.is<void *>(-1))
    {
        e.popto(top);
        return false;
    }
    e.push(yaw).push(pitch);
    if(!e.framecall(nullptr, "do_mousemove", 2, 1))
    {
        e.popto(top);
        return false;
    }
    if(!e.is<void **>(-1))
    {
        logger::log(logger::WARNING, "do_mousemove did not return a table; turning by the mouse motion\n");
        e.popto(top);
        return false;
    }
    e.t_getraw("yaw");
    bool hasyaw = e.is<double>(-1);
    if(hasyaw) yaw = e.get<float>(-1);
    e.pop(1);
    e.t_getraw("pitch");
    pitch = e.is<double>(-1) ? e.get<float>(-1) : 0;
    e.pop(1);
    e.popto(top);
    apply = hasyaw;
    return true;
}

void mousemove(int dx, int dy)
{
    if(!camera1) return;
    float cursens = sensitivity, curaccel = mouseaccel;
    if(zoom)
    {
        if(zoomautosens)
        {
            cursens *= float(zoomfov) / fov;
            curaccel *= float(zoomfov) / fov;
        }
        else
        {
            cursens = zoomsens;
            curaccel = zoomaccel;
        }
    }
    if(curaccel && curtime && (dx || dy)) cursens += curaccel * sqrtf(float(dx * dx + dy * dy)) / curtime;
    if(!lua::engine.hashandle()) return;
    cursens /= 33.0f * sensitivityscale;
    float yaw = dx * cursens, pitch = -dy * cursens;
    if(invmouse) pitch = -pitch;
    bool apply = true;
    scriptedturn(yaw, pitch, apply);
    if(!apply || !std::isfinite(yaw) || !std::isfinite(pitch)) return;
    camera1->yaw += yaw;
    camera1->pitch += pitch;
    fixcamerarange();
    if(camera1 != player && player && !detachedcamera)
    {
        player->yaw = camera1->yaw;
        player->pitch = camera1->pitch;
    }
}

void project(float fovy, float aspect, int farplane, bool flipx, bool flipy, bool swapxy, float zscale)
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Cube-map faces are seen mirrored and turned: a quarter turn first, then
    // the flips, so that a swapped face's vertical flip undoes the turn's.
    if(swapxy) glRotatef(90, 0, 0, 1);
    bool flipv = flipy != swapxy;
    if(flipx || flipv || zscale != 1) glScalef(flipx ? -1 : 1, flipv ? -1 : 1, zscale);
    double ydist = nearplane * tan(fovy / 2 * RAD), xdist = ydist * aspect;
    glFrustum(-xdist, xdist, -ydist, ydist, nearplane, farplane);
    glMatrixMode(GL_MODELVIEW);
}

// The change from the engine's z-up world into GL eye space.
const float viewmatrix[16] = { -1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1 };

void transplayer()
{
    glLoadMatrixf(viewmatrix);
    glRotatef(camera1->roll, 0, 1, 0);
    glRotatef(camera1->pitch, -1, 0, 0);
    glRotatef(camera1->yaw, 0, 0, -1);
    glTranslatef(-camera1->o.x, -camera1->o.y, -camera1->o.z);
}

void findorientation() { TargetingControl::setupOrientation(); }

void readmatrices()
{
    glGetFloatv(GL_MODELVIEW_MATRIX, mvmatrix.v);
    glGetFloatv(GL_PROJECTION_MATRIX, projmatrix.v);
    mvpmatrix.mul(projmatrix, mvmatrix);
    // A singular matrix (a degenerate projection) leaves the identity rather
    // than whatever the last view left.
    if(!invmvmatrix.invert(mvmatrix, 1e-10f)) invmvmatrix.identity();
    if(!invmvpmatrix.invert(mvpmatrix, 1e-10f)) invmvpmatrix.identity();
}

void calcspherescissor(const vec &center, float size, float &sx1, float &sy1, float &sx2, float &sy2)
{
    // A reflection sees the sphere's mirror image below the plane.
    vec c = center;
    if(reflecting) c.z = 2 * reflectz - c.z;
    vec e(mvmatrix.transform(c));
    if(!(size > 0) || e.z > 2 * size)
    {
        sx1 = sy1 = 1;
        sx2 = sy2 = -1;
        return;
    }
    sx1 = sy1 = -1;
    sx2 = sy2 = 1;
    // In the eye's own plane the tangent points have no screen position; the
    // whole screen is the safe answer.
    if(e.z == 0) return;
    float f = 1 / tanf(fovy / 2 * RAD);
    loopk(2)
    {
        float a = k ? e.y : e.x, d = a * a + e.z * e.z - size * size;
        if(d <= 0) continue;
        float c = a / e.z, s = sqrtf(d) / size;
        float &lo = k ? sy1 : sx1, &hi = k ? sy2 : sx2;
        loopj(2)
        {
            float n = (c * c + 1) / (j ? c + s : c - s) - c, denom = a * n - e.z;
            if(denom == 0) continue;
            float p = d / denom;
            if(!(p > 0)) continue;
            float q = p * n, screen = n * f;
            if(!k) screen /= aspect;
            if(a > q) lo = screen;
            else if(a < q) hi = screen;
        }
    }
}

// 0 none, 1 the scissor test enabled here, 2 an enabled box narrowed here.
static int scissoring = 0;
static GLint oldscissor[4];

int pushscissor(float sx1, float sy1, float sx2, float sy2)
{
    scissoring = 0;
    if(sx1 <= -1 && sy1 <= -1 && sx2 >= 1 && sy2 >= 1) return 0;
    sx1 = clamp(sx1, -1.0f, 1.0f);
    sy1 = clamp(sy1, -1.0f, 1.0f);
    sx2 = clamp(sx2, -1.0f, 1.0f);
    sy2 = clamp(sy2, -1.0f, 1.0f);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    int sx = viewport[0] + int(floor(viewport[2] * (sx1 + 1) * 0.5f)),
        sy = viewport[1] + int(floor(viewport[3] * (sy1 + 1) * 0.5f)),
        sw = viewport[0] + int(ceil(viewport[2] * (sx2 + 1) * 0.5f)) - sx,
        sh = viewport[1] + int(ceil(viewport[3] * (sy2 + 1) * 0.5f)) - sy;
    if(sw <= 0 || sh <= 0) return 0;
    if(glIsEnabled(GL_SCISSOR_TEST))
    {
        glGetIntegerv(GL_SCISSOR_BOX, oldscissor);
        sw += sx;
        sh += sy;
        sx = max(sx, int(oldscissor[0]));
        sy = max(sy, int(oldscissor[1]));
        sw = min(sw, int(oldscissor[0] + oldscissor[2])) - sx;
        sh = min(sh, int(oldscissor[1] + oldscissor[3])) - sy;
        if(sw < 1 || sh < 1) return 0;
        scissoring = 2;
    }
    else scissoring = 1;
    glScissor(sx, sy, sw, sh);
    if(scissoring <= 1) glEnable(GL_SCISSOR_TEST);
    return scissoring;
}

void popscissor()
{
    if(scissoring > 1) glScissor(oldscissor[0], oldscissor[1], oldscissor[2], oldscissor[3]);
    else if(scissoring) glDisable(GL_SCISSOR_TEST);
    scissoring = 0;
}

void fixcamerarange()
{
    if(!camera1) return;
    camera1->pitch = clamp(camera1->pitch, -90.0f, 90.0f);
    // fmodf first, so that a huge or broken yaw cannot keep a loop going.
    camera1->yaw = fmodf(camera1->yaw, 360.0f);
    if(!(camera1->yaw >= 0)) camera1->yaw = camera1->yaw < 0 ? camera1->yaw + 360 : 0;
    if(camera1->yaw >= 360) camera1->yaw = 0;
}

bool isthirdperson() { return camera1 != player || detachedcamera || reflecting; }

vec calcavatarpos(const vec &pos, float dist)
{
    if(!camera1) return pos;
    vec eye(mvmatrix.transform(pos));
    glmatrixf avatarproj;
    avatarproj.perspective(curavatarfov, aspect, nearplane, farplane);
    vec4 screen = invmvpmatrix.transform(avatarproj.transform(eye));
    vec world = fabsf(screen.w) > 0 ? vec(screen).div(screen.w) : vec(screen);
    vec offset = world.sub(camera1->o);
    // rescale leaves an offset of 1e-6 or less as it is.
    return offset.rescale(dist).add(camera1->o);
}

// ---------------------------------------------------------------------------
// The projection override and polygon offset

const glmatrixf dummymatrix = glmatrixf().identity();
static int projectioncount = 0;

int projectiondepth() { return projectioncount; }

// While a refraction fogs through its own model-view matrix, a projection
// loaded in its place has to carry the change back to the camera's.
static void fogcorrection()
{
    if(!fogging) return;
    glMultMatrixf(mvmatrix.v);
    glMultMatrixf(invfogmatrix.v);
}

void pushprojection(const glmatrixf &m)
{
    glMatrixMode(GL_PROJECTION);
    if(projectioncount <= 0) glPushMatrix();
    if(&m != &dummymatrix) glLoadMatrixf(m.v);
    fogcorrection();
    glMatrixMode(GL_MODELVIEW);
    projectioncount++;
}

void popprojection()
{
    // A pop without its push would underflow the GL stack.
    if(projectioncount <= 0) return;
    projectioncount--;
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    if(projectioncount > 0)
    {
        glPushMatrix();
        fogcorrection();
    }
    glMatrixMode(GL_MODELVIEW);
}

// How the last enablepolygonoffset offset: the disable undoes that very way,
// even when depthoffset or the reflection changed in between.
enum { OFFSET_NONE = 0, OFFSET_POLYGON, OFFSET_PUSHED, OFFSET_CLIPPED };
static int polygonoffsetmode = OFFSET_NONE;

void enablepolygonoffset(uint type)
{
    if(!depthoffset)
    {
        glPolygonOffset(polygonoffsetfactor, polygonoffsetunits);
        glEnable(type);
        polygonoffsetmode = OFFSET_POLYGON;
        return;
    }
    bool clipped = reflectz < 1e15f && reflectclip;
    glmatrixf offsetmatrix = clipped ? clipmatrix : projmatrix;
    offsetmatrix[14] += depthoffset * projmatrix[10];
    glMatrixMode(GL_PROJECTION);
    if(!clipped) glPushMatrix();
    glLoadMatrixf(offsetmatrix.v);
    fogcorrection();
    glMatrixMode(GL_MODELVIEW);
    polygonoffsetmode = clipped ? OFFSET_CLIPPED : OFFSET_PUSHED;
}

void disablepolygonoffset(uint type)
{
    int mode = polygonoffsetmode;
    polygonoffsetmode = OFFSET_NONE;
    if(mode == OFFSET_POLYGON || mode == OFFSET_NONE)
    {
        glDisable(type);
        return;
    }
    glMatrixMode(GL_PROJECTION);
    if(mode == OFFSET_CLIPPED)
    {
        glLoadMatrixf(clipmatrix.v);
        fogcorrection();
    }
    else glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
}

void setenvmatrix()
{
    envmatrix = fogging ? fogmatrix : mvmatrix;
    if(reflecting)
    {
        loopi(4) envmatrix[12 + i] += 2 * reflectz * envmatrix[8 + i];
        loopi(4) envmatrix[8 + i] = -envmatrix[8 + i];
    }
    envmatrix.transpose();
}
