// The shadow map: each frame the models near the camera are drawn from the
// fixed overhead shadow direction into an orthographic map that follows
// the camera, and the world geometry that can receive their shadows is
// drawn with the map projected onto it. On the shader path the map holds
// depths in a colour texture and is blurred; on the fixed-function path it
// is a depth texture the hardware compares.
#include "cube.h"
#include "environment.h"
#include "glcaps.h"
#include "identitymatrices.h"
#include "lighting.h"
#include "lightworker.h"
#include "localplayer.h"
#include "physics.h"
#include "rendercull.h"
#include "renderer.h"
#include "renderpasses.h"
#include "shader.h"
#include "texture.h"
#include "video.h"
#include "vtxarray.h"

#include <cmath>

// VARFN needs the callback's name before its body can be written. The callback drops the whole
// target, and the next rendertarget call builds it again with the new size or format.
static void shadowmapchanged();
VARP(shadowmap, 0, 0, 1);
// A power of two: 9 gives a map of 1 << 9 = 512 texels a side.
VARFN(shadowmapsize, 7, 9, 11, shadowmapchanged, VAR_PERSIST);
VARP(shadowmapradius, 64, 96, 256);
VAR(shadowmapheight, 0, 32, 128);
VARP(ffshadowmapdist, 128, 1024, 4096);
VARP(shadowmapdist, 128, 256, 512);
VARFN(fpshadowmap, 0, 0, 1, shadowmapchanged, VAR_PERSIST);
VARFN(shadowmapprecision, 0, 0, 1, shadowmapchanged, VAR_PERSIST);
static void shadowmapambientchanged();
VARFN(shadowmapambient, 0, 0, 0xFFFFFF, shadowmapambientchanged, VAR_OVERRIDE | VAR_HEX);
VARP(shadowmapintensity, 0, 40, 100);
VARP(blurshadowmap, 0, 1, 3);
VARP(blursmsigma, 1, 100, 200);
// Serves as a counter, not a setting: dorender zeroes it, addshadowmapcaster raises it, and at
// zero isshadowmapreceiver turns down every piece of geometry.
VAR(shadowmapcasters, 1, 0, 0);
// Both biases are in world units; dorender divides them by shadowmapdist to bring them to the
// map's depth scale.
VARP(shadowmapbias, 0, 5, 1024);
VARP(shadowmappeelbias, 0, 20, 1024);
VAR(smdepthpeel, 0, 1, 1);
VAR(smoothshadowmappeel, 1, 0, 0);

static void shadowmapchanged() { cleanshadowmap(); }

// True just while dorender runs the caster pass. Outside it isshadowmapcaster answers false.
bool shadowmapping = false;
// Both are set by shadowview. shadowfocus is the world point at the centre of the map's top plane,
// shadowoffset the shift that snaps the map to whole texels. The caster and receiver tests read
// them, so their answers belong to the last map drawn.
static vec shadowfocus(0, 0, 0), shadowoffset(0, 0, 0);
// Top of the highest caster seen in the current pass; geometry that lies wholly above it can
// receive no shadow.
static float shadowmapmaxz = 0;
static bvec shadowmapambientcolor(0, 0, 0);
glmatrixf shadowmapmatrix;

static void shadowmapambientchanged()
{
    // A value up to 255 is taken as a grey and copied into all three channels: 0x40 becomes
    // 0x404040, and 0xFF is white, not blue. Zero stays zero, which makes ambientchannel work out
    // a colour instead.
    int v = shadowmapambient;
    if(v && v <= 255) v |= (v << 8) | (v << 16);
    shadowmapambientcolor = bvec((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
}

// What draws the casters: the game's models. A program or test without
// models of its own may put another drawing here.
static void drawgamecasters() { rendergame(false); }
// dorender calls this without a test, so it must never be null. It runs with the map's matrices
// loaded, and the drawing has to report its casters through addshadowmapcaster, or the map counts
// as empty.
void (*shadowmapcasterpass)() = drawgamecasters;

static bool fixedpath() { return renderpath == R_FIXEDFUNCTION; }

// ---------------------------------------------------------------------------
// The map's render target

namespace
{
    // BLURTILES must not exceed the 32 bits of a uint, because each row of tiles is one uint with
    // a bit per column. MAXBLUR bounds the weights array in blurmap.
    enum { BLURTILES = 32, MAXBLUR = 7 };

    // Owns the GL objects of the map, where a name of 0 means not created, and keeps a record of
    // which parts of the map the casters touched this frame.
    struct shadowmaptarget
    {
        int texw = 0, texh = 0, vieww = 0, viewh = 0;
        GLuint rendertex = 0, renderfb = 0, renderdb = 0, blurtex = 0, blurfb = 0;
        GLenum colorfmt = 0;
        int blursize = 0;
        float blursigma = 0;
        // Bounds of all casters in map coordinates from -1 to 1. They start inside out, so the
        // first caster's min and max set them and an empty map overlaps nothing.
        float scissorx1 = 1, scissory1 = 1, scissorx2 = -1, scissory2 = -1;
        uint blurtiles[BLURTILES + 1];
        bool rendered = false;

        void cleanup()
        {
            // The tests let this run on a target that was never built or only partly built, as
            // after a failure in setuptarget. Zeroing the names afterwards prevents a second
            // delete and makes setuptarget build anew.
            if(renderfb) glDeleteFramebuffers_(1, &renderfb);
            if(blurfb) glDeleteFramebuffers_(1, &blurfb);
            if(renderdb) glDeleteRenderbuffers_(1, &renderdb);
            if(rendertex) glDeleteTextures(1, &rendertex);
            if(blurtex) glDeleteTextures(1, &blurtex);
            rendertex = renderfb = renderdb = blurtex = blurfb = 0;
            texw = texh = 0;
            rendered = false;
        }

        // How far the blur can spread a caster, in map coordinates: 2 * blursize + 2 texels, each
        // 2 / size wide. With blursize 1 and size 512 that is 2 * 4 / 512 = 0.0156.
        float blurerror(int size) const { return 2 * (2.0f * blursize + 2) / size; }

        void resetscissor()
        {
            scissorx1 = scissory1 = 1;
            scissorx2 = scissory2 = -1;
            memset(blurtiles, 0, sizeof(blurtiles));
        }
    };

    shadowmaptarget shadowmaptex;

    // Also decides whether the target is still usable: setuptarget compares this result with the
    // format it built, so a changed choice leads to a rebuild.
    GLenum colourformat()
    {
        if(fixedpath()) return GL_DEPTH_COMPONENT24;
        if(!hasFBO) return GL_RGB8;
        if(fpshadowmap && hasTF) return GL_RGB16F_ARB;
        if(shadowmapprecision) return GL_RGB16;
        return GL_RGBA8;
    }

    void maketexture(GLuint &tex, int w, int h, GLenum format, bool depth)
    {
        glGenTextures(1, &tex);
        glBindTexture(GL_TEXTURE_2D, tex);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // On the fixed-function path linear filtering is chosen only where hasNVPCF is set;
        // otherwise the nearest texel is taken.
        bool filter = !fixedpath() || hasNVPCF;
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter ? GL_LINEAR : GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter ? GL_LINEAR : GL_NEAREST);
        if(depth)
        {
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE_ARB, GL_COMPARE_R_TO_TEXTURE_ARB);
            // In shadow (deeper than the nearest caster) counts 1.
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC_ARB, GL_GREATER);
        }
        // The null pointer reserves storage without filling it, so the contents are undefined
        // until the map is cleared or drawn.
        glTexImage2D(GL_TEXTURE_2D, 0, format, w, h, 0, depth ? GL_DEPTH_COMPONENT : GL_RGBA,
                     depth ? GL_UNSIGNED_INT : GL_UNSIGNED_BYTE, nullptr);
    }

    // Leaves fb bound on return; setuptarget relies on that when it adds the depth buffer.
    bool attach(GLuint fb, GLuint tex, bool depth)
    {
        glBindFramebuffer_(GL_FRAMEBUFFER_EXT, fb);
        glFramebufferTexture2D_(GL_FRAMEBUFFER_EXT, depth ? GL_DEPTH_ATTACHMENT_EXT : GL_COLOR_ATTACHMENT0_EXT,
                                GL_TEXTURE_2D, tex, 0);
        // A framebuffer with no colour attachment must have its draw and read buffers turned off,
        // or it can be reported incomplete.
        if(depth)
        {
            glDrawBuffer(GL_NONE);
            glReadBuffer(GL_NONE);
        }
        return glCheckFramebufferStatus_(GL_FRAMEBUFFER_EXT) == GL_FRAMEBUFFER_COMPLETE_EXT;
    }

    // The texture, its framebuffer and depth buffer (and the blur's) for a
    // map of size x size; without framebuffer objects the map is drawn in
    // the corner of the window and copied.
    bool setuptarget(shadowmaptarget &t, int size)
    {
        GLenum fmt = colourformat();
        // The usual case on each frame: size and format are unchanged and nothing is rebuilt.
        if(t.rendertex && t.texw == size && t.colorfmt == fmt) return true;
        t.cleanup();
        t.texw = t.texh = size;
        t.colorfmt = fmt;
        // Drawn in the window, the view cannot be larger than the window's shorter side; pixels
        // outside the window would be lost.
        t.vieww = t.viewh = hasFBO ? size : min(size, screen ? min(screen->w, screen->h) : size);
        bool depth = fixedpath();
        maketexture(t.rendertex, size, size, fmt, depth);
        if(!hasFBO) return true;
        glGenFramebuffers_(1, &t.renderfb);
        bool ok = attach(t.renderfb, t.rendertex, depth);
        if(ok && !depth)
        {
            // A colour map still needs a depth test so that the nearest caster wins. The
            // framebuffer is checked again because this attachment can make it incomplete.
            glGenRenderbuffers_(1, &t.renderdb);
            glBindRenderbuffer_(GL_RENDERBUFFER_EXT, t.renderdb);
            glRenderbufferStorage_(GL_RENDERBUFFER_EXT, GL_DEPTH_COMPONENT, size, size);
            glFramebufferRenderbuffer_(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT, t.renderdb);
            ok = glCheckFramebufferStatus_(GL_FRAMEBUFFER_EXT) == GL_FRAMEBUFFER_COMPLETE_EXT;
            // The blur texture is made even when blurring is off, so changing blurshadowmap needs
            // no rebuild.
            maketexture(t.blurtex, size, size, fmt, false);
            glGenFramebuffers_(1, &t.blurfb);
            ok = ok && attach(t.blurfb, t.blurtex, false);
        }
        glBindFramebuffer_(GL_FRAMEBUFFER_EXT, 0);
        // After a failure rendertex is 0, so pushshadowmap and viewshadowmap do nothing, and the
        // next frame tries again.
        if(!ok)
        {
            t.cleanup();
            return false;
        }
        return true;
    }
}

void cleanshadowmap() { shadowmaptex.cleanup(); }

// ---------------------------------------------------------------------------
// Casters and receivers

namespace
{
    float shadowradius() { return float(shadowmapradius); }

    vec yawrotated(const vec &v, float angle)
    {
        // rotate_around_z works in place, so it is given a copy and the caller's vector stays as
        // it was.
        vec r(v);
        r.rotate_around_z(angle * RAD);
        return r;
    }
}

// Gives the box a caster or receiver covers on the map, where -1 to 1 is the visible square. The
// arithmetic must agree with the matrix from shadowview, or the culling tests would look at the
// wrong part of the map.
static void calcshadowmapbb(const vec &o, float xyrad, float zrad, float &x1, float &y1, float &x2, float &y2)
{
    float r = shadowradius();
    vec skew = yawrotated(shadowdir, -camera1->yaw);
    vec ro = yawrotated(vec(o).sub(camera1->o), -(camera1->yaw + 180));
    // Adding ro.z * skew slides the point along the shadow direction to the camera's height, so
    // all points on one shadow line get the same px and py. The cosine term is the distance by
    // which shadowview moves the map ahead of the camera.
    float px = ro.x + ro.z * skew.x + shadowoffset.x, py = ro.y + ro.z * skew.y + r * cosf(camera1->pitch * RAD) + shadowoffset.y;
    // Top and bottom of the box land zrad * skew to either side; skew may be negative, hence the
    // min and max below. With r 96, px 48, xyrad 8 and zrad * skew.x 4, x runs from (44 - 8) / 96
    // = 0.375 to (52 + 8) / 96 = 0.625.
    float tx1 = px - zrad * skew.x, tx2 = px + zrad * skew.x, ty1 = py - zrad * skew.y, ty2 = py + zrad * skew.y;
    x1 = (min(tx1, tx2) - xyrad) / r;
    y1 = (min(ty1, ty2) - xyrad) / r;
    x2 = (max(tx1, tx2) + xyrad) / r;
    y2 = (max(ty1, ty2) + xyrad) / r;
}

// A quick test in world axes that records nothing; addshadowmapcaster does the exact one and the
// bookkeeping.
bool isshadowmapcaster(const vec &o, float rad)
{
    if(!shadowmapping) return false;
    if(o.z + rad <= shadowfocus.z - shadowmapdist || o.z - rad >= shadowfocus.z) return false;
    // The map's centre line leans with the shadow direction, so its centre is first moved to the
    // height of o. A radius of 10 on a map radius of 96 gives a reach of 96 + 7.07 + 10 = 113.07.
    float dz = o.z - shadowfocus.z, cx = shadowfocus.x + dz * shadowdir.x, cy = shadowfocus.y + dz * shadowdir.y;
    float skew = rad * 0.7071068f, reach = shadowradius() + skew + rad;
    return o.x - cx < reach && cx - o.x < reach && o.y - cy < reach && cy - o.y < reach;
}

// Maps -1 to 1 onto 32 tiles: -1 gives 0, 0 gives 16, and 1 would give 32, which the clamp brings
// back to 31. Values outside the map fall into the border tiles.
static int tile(float v) { return clamp(int((v + 1) * 16), 0, int(BLURTILES) - 1); }

// Returns whether the caster touches the map, and if so widens the bounds, marks its tiles and
// counts it.
bool addshadowmapcaster(const vec &o, float xyrad, float zrad)
{
    if(o.z + zrad <= shadowfocus.z - shadowmapdist || o.z - zrad >= shadowfocus.z) return false;
    // Raised before the test against the map's sides, so a caster beside the map raises it too.
    // That can only make isshadowmapreceiver accept more geometry, not lose a shadow.
    shadowmapmaxz = max(shadowmapmaxz, o.z + zrad);
    float x1, y1, x2, y2;
    calcshadowmapbb(o, xyrad, zrad, x1, y1, x2, y2);
    if(x1 >= 1 || y1 >= 1 || x2 <= -1 || y2 <= -1) return false;
    shadowmaptarget &t = shadowmaptex;
    t.scissorx1 = min(t.scissorx1, max(x1, -1.0f));
    t.scissory1 = min(t.scissory1, max(y1, -1.0f));
    t.scissorx2 = max(t.scissorx2, min(x2, 1.0f));
    t.scissory2 = max(t.scissory2, min(y2, 1.0f));
    // The tiles are widened by the blur's reach here, so that isshadowmapreceiver can look up its
    // own tiles without a margin.
    float e = t.blurerror(t.vieww ? t.vieww : 1 << shadowmapsize);
    int tx1 = tile(x1 - e), ty1 = tile(y1 - e), tx2 = tile(x2 + e), ty2 = tile(y2 + e);
    // Sets bits tx1 to tx2: for 3 and 5 it is 64 - 8 = 56, bits 3, 4 and 5. For tx2 = 31 the shift
    // would be by 32, which is undefined, so that case is kept apart.
    uint mask = (BLURTILES > tx2 + 1 ? (1u << (tx2 + 1)) : 0u) - (1u << tx1);
    if(tx2 >= int(BLURTILES) - 1) mask = ~0u - ((1u << tx1) - 1);
    for(int y = ty1; y <= ty2; y++) t.blurtiles[y] |= mask;
    shadowmapcasters++;
    return true;
}

// Tests run from cheap to exact: the height range, the bounds of all casters, then the tiles. It
// needs the results of a finished or running caster pass.
bool isshadowmapreceiver(vtxarray *va)
{
    if(!shadowmap || !shadowmapcasters || !camera1) return false;
    if(shadowfocus.z - shadowmapdist >= va->shadowmapmax.z || va->shadowmapmin.z >= shadowmapmaxz) return false;
    const ivec &lo = va->shadowmapmin, &hi = va->shadowmapmax;
    vec size(hi.x - lo.x, hi.y - lo.y, hi.z - lo.z);
    // Half the diagonal of a square with the longer side, so the box covers the geometry at any
    // camera yaw: a side of 64 gives 45.25.
    float xyrad = 0.7071068f * max(size.x, size.y), zrad = size.z / 2;
    vec centre = vec(size).mul(0.5f).add(vec(lo.x, lo.y, lo.z));
    float x1, y1, x2, y2;
    calcshadowmapbb(centre, xyrad, zrad, x1, y1, x2, y2);
    const shadowmaptarget &t = shadowmaptex;
    float e = t.blurerror(t.vieww ? t.vieww : 1 << shadowmapsize);
    if(t.scissorx1 > x2 + e || t.scissory1 > y2 + e || x1 - e > t.scissorx2 || y1 - e > t.scissory2) return false;
    int tx1 = tile(x1), ty1 = tile(y1), tx2 = tile(x2), ty2 = tile(y2);
    uint mask = tx2 >= int(BLURTILES) - 1 ? ~0u - ((1u << tx1) - 1) : (1u << (tx2 + 1)) - (1u << tx1);
    for(int y = ty1; y <= ty2; y++) if(t.blurtiles[y] & mask) return true;
    return false;
}

// ---------------------------------------------------------------------------
// Drawing the map

namespace
{
    // Takes x and y from -r to r, and depths from znear to zfar in front of the view, to the range
    // -1 to 1. With 0 and 1024, z = 0 becomes -1 and z = -1024 becomes 1.
    glmatrixf orthomatrix(float r, float znear, float zfar)
    {
        glmatrixf m;
        m.identity();
        m(0, 0) = 1 / r;
        m(1, 1) = 1 / r;
        m(2, 2) = -2 / (zfar - znear);
        m(2, 3) = -(zfar + znear) / (zfar - znear);
        return m;
    }

    // The map's view: looking down along the shadow direction onto a square
    // that follows the camera, moved by whole texels only, so that standing
    // still or turning does not make the shadows swim.
    glmatrixf shadowview(float r, int vieww, int viewh)
    {
        float yaw = camera1->yaw, pitch = camera1->pitch, h = float(shadowmapheight);
        const vec &campos = camera1->o;
        vec skew = yawrotated(shadowdir, -yaw), dir, dirx, diry;
        vecfromyawpitch(yaw, pitch, 1, 0, dir);
        // Only the horizontal part of the view direction counts, with length r * cos(pitch):
        // looking level puts the map's centre r ahead, looking straight down puts it over the
        // camera.
        dir.x *= r;
        dir.y *= r;
        dir.z = 0;
        vecfromyawpitch(yaw, 0, 0, 1, dirx);
        vecfromyawpitch(yaw, 0, 1, 0, diry);
        // The remainder of the camera's position on the map, measured in texels, is taken off.
        // With r 96 and 512 texels a texel is 0.375 units, so a position of 10 gives an offset of
        // -0.25.
        shadowoffset.x = -fmodf(dirx.dot(campos) - skew.x * campos.z, 2 * r / vieww);
        shadowoffset.y = -fmodf(diry.dot(campos) - skew.y * campos.z, 2 * r / viewh);
        glmatrixf mv;
        mv.identity();
        // The view looks straight down and these two entries shear it, so x and y shift with
        // height. That slants the projection without tilting the map's plane.
        mv(0, 2) = skew.x;
        mv(1, 2) = skew.y;
        mv.translate(skew.x * h + shadowoffset.x, skew.y * h + shadowoffset.y + dir.magnitude(), -h);
        mv.rotate(yaw + 180, vec(0, 0, -1));
        mv.translate(vec(campos).neg());
        // shadowdir has z = 1, so the focus is shadowmapheight above the camera. The caster tests
        // turn down whatever lies wholly above that height.
        shadowfocus = vec(campos).add(dir).add(vec(shadowdir).mul(h)).add(vec(dirx).mul(shadowoffset.x))
                          .add(vec(diry).mul(shadowoffset.y));
        return mv;
    }

    void settexturematrix(const glmatrixf &proj, const glmatrixf &mv)
    {
        shadowmapmatrix.mul(proj, mv);
        // Turns the range -1 to 1 into texture coordinates from 0 to 1; w is added before halving
        // so it holds for the whole matrix row.
        loopj(4)
        {
            float w = shadowmapmatrix(3, j);
            shadowmapmatrix(0, j) = (shadowmapmatrix(0, j) + w) / 2;
            shadowmapmatrix(1, j) = (shadowmapmatrix(1, j) + w) / 2;
            if(fixedpath()) shadowmapmatrix(2, j) = (shadowmapmatrix(2, j) + w) / 2;
            else shadowmapmatrix(2, j) = -shadowmapmatrix(2, j) + (1 - shadowmapbias / float(shadowmapdist)) * w;
        }
    }

    // Returns whether any caster reached the map. The matrices come first because shadowview sets
    // the focus that the reset of shadowmapmaxz and the caster tests need.
    bool dorender(shadowmaptarget &t)
    {
        float r = shadowradius();
        glmatrixf proj = fixedpath() ? orthomatrix(r, 0, float(ffshadowmapdist)) : orthomatrix(r, -float(shadowmapdist), float(shadowmapdist));
        glmatrixf mv = shadowview(r, t.vieww, t.viewh);
        settexturematrix(proj, mv);
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadMatrixf(proj.v);
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadMatrixf(mv.v);
        glColor3f(0, 0, 0);
        glDisable(GL_TEXTURE_2D);
        if(!fixedpath())
        {
            float peel = smoothshadowmappeel ? 0 : float(shadowmappeelbias);
            setenvparamf("shadowmapbias", SHPARAM_VERTEX, 0, -shadowmapbias / float(shadowmapdist),
                         1 - (shadowmapbias + peel) / shadowmapdist, 0, 0);
        }
        else glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        shadowmapcasters = 0;
        // Starts at the bottom of the caster range, so any accepted caster raises it.
        shadowmapmaxz = shadowfocus.z - shadowmapdist;
        shadowmapping = true;
        shadowmapcasterpass();
        shadowmapping = false;
        // A caster may stick out above the focus, but the range ends there, so the height is
        // capped.
        shadowmapmaxz = min(shadowmapmaxz, shadowfocus.z);
        glEnable(GL_TEXTURE_2D);
        if(!fixedpath() && shadowmapcasters && smdepthpeel)
        {
            static Shader *receiver = nullptr;
            if(!receiver) receiver = lookupshaderbyname("shadowmapreceiver");
            if(receiver)
            {
                receiver->set();
                // The receivers may change only the blue channel; what the casters left in the
                // others survives. The full mask is restored straight after, or later drawing
                // would lose colours.
                glColorMask(GL_FALSE, GL_FALSE, GL_TRUE, GL_FALSE);
                rendershadowmapreceivers();
                glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
            }
        }
        else if(fixedpath()) glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        glPopMatrix();
        return shadowmapcasters > 0;
    }

    // A separable Gaussian blur through the blur texture and back.
    void blurmap(shadowmaptarget &t)
    {
        int radius = clamp(t.blursize, 1, int(MAXBLUR));
        float weights[MAXBLUR + 1], total = 0;
        loopi(radius + 1)
        {
            weights[i] = expf(-(i * i) / (2 * t.blursigma * t.blursigma));
            // Every weight but the middle one is used on both sides and so counts twice, which
            // makes the sum 1 and keeps the map's values in scale. Radius 1 and sigma 1 give 1 and
            // 0.607, total 2.213, hence 0.452 and 0.274.
            total += i ? 2 * weights[i] : weights[i];
        }
        loopi(radius + 1) weights[i] /= total;
        identitymatrices identity;
        glDisable(GL_DEPTH_TEST);
        loop(pass, 2)
        {
            defformatstring(name)("blur%c%d", pass ? 'y' : 'x', radius);
            Shader *s = lookupshaderbyname(name);
            // If the first shader is missing, the render texture has not been touched and the map
            // stays unblurred.
            if(!s) break;
            s->set();
            float step = 1.0f / t.texw;
            setlocalparamf("weights", SHPARAM_PIXEL, 0, weights[0], radius > 0 ? weights[1] : 0, radius > 1 ? weights[2] : 0,
                           radius > 2 ? weights[3] : 0);
            setlocalparamf("weights2", SHPARAM_PIXEL, 2, radius > 3 ? weights[4] : 0, radius > 4 ? weights[5] : 0,
                           radius > 5 ? weights[6] : 0, radius > 6 ? weights[7] : 0);
            setlocalparamf("offsets", SHPARAM_VERTEX, 1, pass ? 0 : step, pass ? step : 0, step, step);
            for(int i = 4; i <= 7; i++)
            {
                defformatstring(offset)("offset%d", i);
                setlocalparamf(offset, SHPARAM_PIXEL, i - 1, pass ? 0 : i * step, pass ? i * step : 0, 0, 0);
            }
            // The first pass reads the map and writes the blur texture, the second goes back, so
            // the result ends in rendertex, the one pushshadowmap binds.
            glBindFramebuffer_(GL_FRAMEBUFFER_EXT, pass ? t.renderfb : t.blurfb);
            glBindTexture(GL_TEXTURE_2D, pass ? t.blurtex : t.rendertex);
            glBegin(GL_TRIANGLE_STRIP);
            glTexCoord2f(0, 0); glVertex2f(-1, -1);
            glTexCoord2f(1, 0); glVertex2f(1, -1);
            glTexCoord2f(0, 1); glVertex2f(-1, 1);
            glTexCoord2f(1, 1); glVertex2f(1, 1);
            glEnd();
        }
        glEnable(GL_DEPTH_TEST);
        if(defaultshader) defaultshader->set();
    }

    void rendertarget(shadowmaptarget &t, int size, int blursize, float blursigma)
    {
        if(!setuptarget(t, size)) return;
        // The blur size and the cleared bounds must be in place before dorender, because
        // addshadowmapcaster uses both.
        t.blursize = blursize;
        t.blursigma = blursigma;
        t.resetscissor();
        GLint viewport[4];
        glGetIntegerv(GL_VIEWPORT, viewport);
        if(hasFBO) glBindFramebuffer_(GL_FRAMEBUFFER_EXT, t.renderfb);
        int x = hasFBO || !screen ? 0 : screen->w - t.vieww, y = hasFBO || !screen ? 0 : screen->h - t.viewh;
        glViewport(x, y, t.vieww, t.viewh);
        glClearColor(0, 0, 0, 0);
        // Cleared before the scissor is switched on, so the border is emptied as well.
        glClear(fixedpath() ? GL_DEPTH_BUFFER_BIT : GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        // A border of two texels stays clear, so that the clamped edge of
        // the map casts nothing.
        glEnable(GL_SCISSOR_TEST);
        glScissor(x + 2, y + 2, t.vieww - 4, t.viewh - 4);
        t.rendered = dorender(t);
        glDisable(GL_SCISSOR_TEST);
        if(!hasFBO)
        {
            glBindTexture(GL_TEXTURE_2D, t.rendertex);
            glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, x, y, t.vieww, t.viewh);
        }
        else if(t.rendered && t.blursize > 0 && !fixedpath())
        {
            glViewport(0, 0, t.vieww, t.viewh);
            blurmap(t);
        }
        if(hasFBO) glBindFramebuffer_(GL_FRAMEBUFFER_EXT, 0);
        glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    }
}

// Needs a valid camera1, which shadowview reads without a test, and does not check the shadowmap
// setting itself. Fog is off because it would alter the depths stored as colours.
void rendershadowmap()
{
    glDisable(GL_FOG);
    rendertarget(shadowmaptex, 1 << shadowmapsize, fixedpath() ? 0 : blurshadowmap, blursmsigma / 100.0f);
    glEnable(GL_FOG);
}

// ---------------------------------------------------------------------------
// Receivers

namespace
{
    // A set shadowmapambient wins. Otherwise the ambient light is doubled, or mixed with the
    // skylight, and kept at 25 or more: ambient 20 gives 40 without skylight, and 8 + 36 = 44 with
    // a skylight of 60.
    int ambientchannel(int k)
    {
        if(shadowmapambient) return shadowmapambientcolor[k];
        int a = ambientcolor[k];
        if(!skylightcolor.x && !skylightcolor.y && !skylightcolor.z) return max(25, 2 * a);
        return max(25, int(0.4f * a + 0.6f * max(a, int(skylightcolor[k]))));
    }

    // Makes the hardware compute one texture coordinate as the product of a matrix row and the
    // vertex position. The matrix expects world positions, so the geometry must be drawn in world
    // coordinates.
    void texgenrow(GLenum coord, int row)
    {
        GLfloat plane[4] = { shadowmapmatrix(row, 0), shadowmapmatrix(row, 1), shadowmapmatrix(row, 2), shadowmapmatrix(row, 3) };
        glTexGeni(coord, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
        glTexGenfv(coord, GL_OBJECT_PLANE, plane);
        glEnable(coord == GL_S ? GL_TEXTURE_GEN_S : coord == GL_T ? GL_TEXTURE_GEN_T : GL_TEXTURE_GEN_R);
    }
}

void pushshadowmap()
{
    const shadowmaptarget &t = shadowmaptex;
    if(!shadowmap || !t.rendertex) return;
    if(!fixedpath())
    {
        glActiveTexture_(GL_TEXTURE7_ARB);
        glBindTexture(GL_TEXTURE_2D, t.rendertex);
        glActiveTexture_(GL_TEXTURE2_ARB);
        // The texture matrix of unit 2 carries the map's matrix while the map itself sits on unit
        // 7. Unit 0 and the modelview mode are selected again for the drawing that follows.
        glMatrixMode(GL_TEXTURE);
        glLoadMatrixf(shadowmapmatrix.v);
        glMatrixMode(GL_MODELVIEW);
        glActiveTexture_(GL_TEXTURE0_ARB);
        glClientActiveTexture_(GL_TEXTURE0_ARB);
        setenvparamf("shadowmapambient", SHPARAM_PIXEL, 7, ambientchannel(0) / 255.0f, ambientchannel(1) / 255.0f,
                     ambientchannel(2) / 255.0f, 0);
        return;
    }
    glBindTexture(GL_TEXTURE_2D, t.rendertex);
    texgenrow(GL_S, 0);
    texgenrow(GL_T, 1);
    texgenrow(GL_R, 2);
    // No plane generates the fourth coordinate, so it is fixed at 1 here and the projection
    // divides by 1.
    glTexCoord4f(0, 0, 0, 1);
    float i = shadowmapintensity / 100.0f;
    glColor3f(i, i, i);
}

// Undoes just the coordinate generation of the fixed path. The bindings and the matrix set on the
// shader path stay in place.
void popshadowmap()
{
    if(!shadowmap || !shadowmaptex.rendertex || !fixedpath()) return;
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    glDisable(GL_TEXTURE_GEN_R);
}

// Returns the height of the picture drawn, or 0 if there is none. A 1024 x 768 window gives a
// width of 384 and a height of 768 * 384 / 1024 = 288.
int viewshadowmap()
{
    const shadowmaptarget &t = shadowmaptex;
    if(!shadowmap || !t.rendertex || !screen) return 0;
    int w = min(screen->w, screen->h) / 2, h = screen->h * w / screen->w;
    if(defaultshader) defaultshader->set();
    glColor3f(1, 1, 1);
    bool textured = glIsEnabled(GL_TEXTURE_2D);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, t.rendertex);
    // The fixed path's depth map would show the outcome of its comparison,
    // the same everywhere: shown uncompared, its casters stand out dark.
    if(fixedpath()) glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE_ARB, GL_NONE);
    glBegin(GL_TRIANGLE_STRIP);
    glTexCoord2f(0, 0); glVertex2i(0, 0);
    glTexCoord2f(1, 0); glVertex2i(w, 0);
    glTexCoord2f(0, 1); glVertex2i(0, h);
    glTexCoord2f(1, 1); glVertex2i(w, h);
    glEnd();
    // The comparison mode belongs to the texture, so it must be put back before receivers are
    // drawn with it again.
    if(fixedpath()) glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE_ARB, GL_COMPARE_R_TO_TEXTURE_ARB);
    if(!textured) glDisable(GL_TEXTURE_2D);
    if(notextureshader) notextureshader->set();
    return h;
}
