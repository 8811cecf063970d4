// Rendering the reflection and refraction textures of the water planes: a
// few planes a frame, in turn, each view narrowed to the screen box its
// faces can cover and masked in depth so that it only fills the pixels
// under them.
#include "waterplanes.h"
#include "editor.h"
#include "environment.h"
#include "glcaps.h"
#include "localplayer.h"
#include "rendercull.h"
#include "renderframe.h"
#include "renderpasses.h"
#include "renderer.h"
#include "shader.h"
#include "texture.h"
#include "varray.h"
#include "video.h"
#include "watersurface.h"

VARP(maxreflect, 1, 1, 8);
VAR(maskreflect, 0, 2, 16);
VAR(reflectscissor, 0, 1, 1);
VAR(reflectvfc, 0, 1, 1);
VARR(refractclear, 0, 0, 1);
VARP(reflectdist, 0, 2000, 10000);

namespace
{
    int lastdrawn = 0;

    bool showingmaterials() { return editmode && showmat && !envmapping; }

    // Where the textures' pixels lie in the target drawn into: their own
    // frame buffer, or the window's top right corner to be copied from.
    void targetorigin(int size, int &ox, int &oy)
    {
        int w, h;
        windowsize(w, h);
        ox = hasFBO ? 0 : w - size;
        oy = hasFBO ? 0 : h - size;
    }

    float surface(const Reflection &ref) { return ref.height - WATER_OFFSET; }

    // Depth 1 under the faces (widened by maskreflect), 0 elsewhere, so the
    // view that follows passes the depth test only there; a refraction that
    // must show the water colour where the view draws nothing paints the
    // faces in it.
    void maskreflection(const Reflection &ref, float offset, bool reflect, bool clear)
    {
        vec colour(watercolor.x / 255.0f, watercolor.y / 255.0f, watercolor.z / 255.0f);
        bool inside = !hasFBO && vertwater && fabsf(ref.height + offset - camera1->o.z) <= 0.8f;
        GLbitfield stencil = hasstencil && hasDS ? GL_STENCIL_BUFFER_BIT : 0;
        if(!maskreflect || inside)
        {
            if(clear || inside) glClearColor(colour.x, colour.y, colour.z, 1);
            glClear(GL_DEPTH_BUFFER_BIT | stencil | (clear || inside ? GL_COLOR_BUFFER_BIT : 0));
            return;
        }
        glClearDepth(0);
        glClear(GL_DEPTH_BUFFER_BIT | stencil);
        glClearDepth(1);
        glDepthRange(1, 1);
        glDepthFunc(GL_ALWAYS);
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_CULL_FACE);
        if(clear)
        {
            if(notextureshader) notextureshader->set();
            glColor3f(colour.x, colour.y, colour.z);
        }
        else
        {
            if(nocolorshader) nocolorshader->set();
            glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        }
        if(reflect)
        {
            glPushMatrix();
            glTranslatef(0, 0, 2 * (ref.height + offset));
            glScalef(1, 1, -1);
        }
        varray::enable();
        loopv(ref.matsurfs)
        {
            const materialsurface &m = *ref.matsurfs[i];
            int d = dimension(m.orient);
            ivec o(m.o);
            o[R[d]] -= maskreflect;
            o[C[d]] -= maskreflect;
            drawmaterial(m.orient, o.x, o.y, o.z, m.csize + 2 * maskreflect, m.rsize + 2 * maskreflect, -offset);
        }
        xtraverts += varray::end();
        varray::disable();
        if(reflect) glPopMatrix();
        if(!clear) glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        if(defaultshader) defaultshader->set();
        glEnable(GL_CULL_FACE);
        glEnable(GL_TEXTURE_2D);
        glDepthFunc(GL_LESS);
        glDepthRange(0, 1);
    }

    struct screenbox
    {
        float x1 = 1, y1 = 1, x2 = -1, y2 = -1;

        void add(float x, float y)
        {
            x1 = min(x1, x);
            y1 = min(y1, y);
            x2 = max(x2, x);
            y2 = max(y2, y);
        }
    };

    // The box of the plane's faces, as high as its waves can reach.
    void planebox(const Reflection &ref, vec &bbmin, vec &bbmax)
    {
        const materialsurface &first = *ref.matsurfs[0];
        int d = dimension(first.orient), r = R[d], c = C[d];
        ivec mn(first.o), mx(first.o);
        loopv(ref.matsurfs)
        {
            const materialsurface &m = *ref.matsurfs[i];
            mn[r] = min(mn[r], int(m.o[r]));
            mn[c] = min(mn[c], int(m.o[c]));
            mx[r] = max(mx[r], m.o[r] + m.rsize);
            mx[c] = max(mx[c], m.o[c] + m.csize);
            mn[d] = min(mn[d], int(m.o[d]));
            mx[d] = max(mx[d], int(m.o[d]));
        }
        bbmin = vec(mn.x, mn.y, mn.z - 0.8f - WATER_OFFSET);
        bbmax = vec(mx.x, mx.y, mx.z + 0.8f - WATER_OFFSET);
    }

    // The screen box, in pixels of the target, that the plane's faces can
    // cover; false when they lie wholly behind the eye or fill the screen.
    bool calcscissorbox(const Reflection &ref, int size, int ox, int oy, vec &clipmin, vec &clipmax, int &sx, int &sy, int &sw, int &sh)
    {
        vec bbmin, bbmax;
        planebox(ref, bbmin, bbmax);
        vec4 v[8];
        loopi(8)
        {
            vec p(i & 1 ? bbmax.x : bbmin.x, i & 2 ? bbmax.y : bbmin.y, i & 4 ? bbmax.z : bbmin.z);
            v[i] = mvpmatrix.transform(p);
        }
        screenbox box;
        loopi(8) if(v[i].z >= -v[i].w) box.add(v[i].x / v[i].w, v[i].y / v[i].w);
        if(box.x1 >= box.x2 || box.y1 >= box.y2) return false;
        loopi(8) if(v[i].z < -v[i].w) loopj(3)
        {
            const vec4 &p = v[i], &q = v[i ^ (1 << j)];
            if(q.z <= -q.w) continue;
            float t = (p.z + p.w) / ((p.z + p.w) - (q.z + q.w)), w = p.w + t * (q.w - p.w);
            box.add((p.x + t * (q.x - p.x)) / w, (p.y + t * (q.y - p.y)) / w);
        }
        if(box.x1 <= -1 && box.y1 <= -1 && box.x2 >= 1 && box.y2 >= 1) return false;
        box.x1 = clamp(box.x1, -1.0f, 1.0f);
        box.y1 = clamp(box.y1, -1.0f, 1.0f);
        box.x2 = clamp(box.x2, -1.0f, 1.0f);
        box.y2 = clamp(box.y2, -1.0f, 1.0f);
        if(reflectvfc)
        {
            clipmin.x = clamp(clipmin.x, box.x1, box.x2);
            clipmin.y = clamp(clipmin.y, box.y1, box.y2);
            clipmax.x = clamp(clipmax.x, box.x1, box.x2);
            clipmax.y = clamp(clipmax.y, box.y1, box.y2);
        }
        sx = int(floor(ox + (box.x1 + 1) / 2 * size));
        sy = int(floor(oy + (box.y1 + 1) / 2 * size));
        sw = max(0, int(ceil(ox + (box.x2 + 1) / 2 * size)) - sx);
        sh = max(0, int(ceil(oy + (box.y2 + 1) / 2 * size)) - sy);
        return true;
    }

    // Whether the plane's queries hide it: the previous frame's seeing it
    // keeps it, a missing or foreign query counts as seen.
    bool hidden(const Reflection &ref) { return !planevisible(ref); }

    struct target
    {
        int size, ox, oy;
        bool scissoring = false;
        int sx = 0, sy = 0, sw = 0, sh = 0;

        void begin(uint tex)
        {
            if(hasFBO) glFramebufferTexture2D_(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, tex, 0);
            if(scissoring && !nvidia_scissor_bug) glEnable(GL_SCISSOR_TEST);
        }

        void aftermask()
        {
            if(scissoring && nvidia_scissor_bug) glEnable(GL_SCISSOR_TEST);
        }

        void end(uint tex)
        {
            if(scissoring) glDisable(GL_SCISSOR_TEST);
            if(hasFBO) return;
            glBindTexture(GL_TEXTURE_2D, tex);
            glCopyTexSubImage2D(GL_TEXTURE_2D, 0, sx - ox, sy - oy, sx, sy, sw, sh);
        }
    };

    // The view at height viewz (-1: the waterfalls' view), culled against
    // the plane at vfcz (-1: none) and the clip box.
    void drawview(float vfcz, float viewz, bool refract, const vec &clipmin, const vec &clipmax)
    {
        savevfcP();
        setvfcP(vfcz, clipmin, clipmax);
        drawreflection(viewz, refract);
        restorevfcP();
    }

    void scissorplane(Reflection &ref, target &t, vec &clipmin, vec &clipmax)
    {
        t.scissoring = reflectscissor && calcscissorbox(ref, t.size, t.ox, t.oy, clipmin, clipmax, t.sx, t.sy, t.sw, t.sh);
        if(t.scissoring) glScissor(t.sx, t.sy, t.sw, t.sh);
        else
        {
            t.sx = t.ox;
            t.sy = t.oy;
            t.sw = t.sh = t.size;
        }
    }

    void drawplane(Reflection &ref, target &t)
    {
        vec clipmin(-1, -1, -1), clipmax(1, 1, 1);
        scissorplane(ref, t, clipmin, clipmax);
        bool above = camera1->o.z >= surface(ref);
        if(waterreflect && ref.tex && above)
        {
            t.begin(ref.tex);
            maskreflection(ref, -WATER_OFFSET, true, false);
            t.aftermask();
            drawview(surface(ref), surface(ref), false, clipmin, clipmax);
            t.end(ref.tex);
        }
        if(waterrefract && ref.refracttex)
        {
            t.begin(ref.refracttex);
            bool clear = refractclear || !waterfog || (ref.depth >= 10000 && above);
            maskreflection(ref, -WATER_OFFSET, false, clear);
            t.aftermask();
            if(waterfog || (renderpath != R_FIXEDFUNCTION && waterfade && hasFBO)) drawview(-1, surface(ref), true, clipmin, clipmax);
            t.end(ref.refracttex);
        }
    }

    // What lies behind every waterfall, in one texture; without fog the
    // falls hide it all, and the texture keeps the water colour.
    void drawwaterfalls(target &t)
    {
        Reflection &ref = waterfallrefraction;
        vec clipmin(-1, -1, -1), clipmax(1, 1, 1);
        scissorplane(ref, t, clipmin, clipmax);
        t.begin(ref.refracttex);
        maskreflection(ref, -0.1f, false, !waterfog);
        t.aftermask();
        if(waterfog) drawview(-1, -1, true, clipmin, clipmax);
        t.end(ref.refracttex);
    }

    bool waterfallsdue()
    {
        const Reflection &ref = waterfallrefraction;
        return waterfallsrefract() && ref.refracttex && planeinuse(ref) && !hidden(ref);
    }

    void begintargets(const target &t)
    {
        glViewport(t.ox, t.oy, t.size, t.size);
        if(hasFBO) glBindFramebuffer_(GL_FRAMEBUFFER_EXT, reflectionframebuffer());
    }

    // Without frame buffers this runs before the frame collects its planes:
    // the textures belong to the collection that follows.
    int updateframe() { return hasFBO ? planeframe : planeframe + 1; }
}

void setupwaterfallrefract(int tmu1, int tmu2)
{
    glActiveTexture_(GL_TEXTURE0_ARB + tmu1);
    GLuint tex = waterfallrefraction.refracttex;
    glBindTexture(GL_TEXTURE_2D, tex ? tex : notexture ? notexture->id : 0);
    glActiveTexture_(GL_TEXTURE0_ARB + tmu2);
    glMatrixMode(GL_TEXTURE);
    setprojtexmatrix(waterfallrefraction, true);
    glMatrixMode(GL_MODELVIEW);
}

void drawreflections()
{
    if(showingmaterials() || nowater || minimapping || !drawingwaterviews() || !camera1) return;
    if(!waterreflect && !waterrefract && !waterfallsrefract()) return;
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    target t;
    t.size = reflectionsize();
    targetorigin(t.size, t.ox, t.oy);
    int refs = 0;
    for(int n = lastdrawn + 1; n < lastdrawn + 1 + MAXREFLECTIONS; n++)
    {
        Reflection &ref = reflections[n % MAXREFLECTIONS];
        if(!planeinuse(ref) || hidden(ref)) continue;
        if(!refs) begintargets(t);
        refs++;
        ref.lastupdate = updateframe();
        lastdrawn = n;
        drawplane(ref, t);
        if(refs >= maxreflect) break;
    }
    // The waterfalls come on top of the planes' count.
    if(waterfallsdue())
    {
        if(!refs) begintargets(t);
        refs++;
        waterfallrefraction.lastupdate = updateframe();
        drawwaterfalls(t);
    }
    if(!refs) return;
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    if(hasFBO) glBindFramebuffer_(GL_FRAMEBUFFER_EXT, 0);
    if(defaultshader) defaultshader->set();
}

void setprojtexmatrix(Reflection &ref, bool init)
{
    if(init && ref.lastupdate == planeframe)
    {
        ref.projmat = mvpmatrix;
        loopi(4)
        {
            float *col = &ref.projmat.v[i * 4];
            col[0] = (col[0] + col[3]) / 2;
            col[1] = (col[1] + col[3]) / 2;
            col[2] = col[2] / 2 + col[3] / 2;
        }
    }
    glLoadMatrixf(ref.projmat.v);
}
