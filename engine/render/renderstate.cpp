// The render-state record's side of GL: masks, colour, the texture of each
// unit, the vertex pointers of the bound buffer and the texture scroll, each
// sent to the driver only when it differs from what the record holds.
#include "renderstate.h"
#include "cube.h"
#include "glcaps.h"
#include "rendercull.h"
#include "renderenv.h"
#include "renderer.h"
#include "renderframe.h"
#include "shader.h"
#include "texture.h"
#include "vaneeds.h"
#include "vslot.h"
#include "vtxarray.h"

renderstate::renderstate()
    : colormask(true), depthmask(true), blending(false), mtglow(false), skipped(0), alphaing(0), vbuf(0),
      diffusetmu(0), lightmaptmu(1), glowtmu(-1), causticstmu(-1), colorscale(1, 1, 1), glowcolor(1, 1, 1),
      envscale(0, 0, 0), lightcolor(1, 1, 1), alphascale(0), slot(nullptr), texgenslot(nullptr), vslot(nullptr),
      texgenvslot(nullptr), texgenscrollS(0), texgenscrollT(0), texgendim(-1), mttexgen(false), specmask(false),
      visibledynlights(0), dynlightmask(0), dynlightpos(0, 0, 0), dynlightradius(0)
{
    loopk(4) color[k] = fogcolor[k] = 1;
    loopk(RENDERSTATE_UNITS) textures[k] = 0;
}

// The units of the active path: image units for programs, combiner units
// for the fixed path.
int lastslotunit()
{
    static int imageunits = -1;
    int units = maxtmus;
    if(shaderpath())
    {
        if(imageunits < 0)
        {
            GLint n = 0;
            glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS_ARB, &n);
            imageunits = max(int(n), 1);
        }
        units = imageunits;
    }
    return min(max(units, 1), int(RENDERSTATE_UNITS)) - 1;
}

void setcolormask(renderstate &cur, bool on, bool alpha)
{
    if(cur.colormask == on) return;
    cur.colormask = on;
    glColorMask(on, on, on, on && alpha);
}

void setdepthmask(renderstate &cur, bool on)
{
    if(cur.depthmask == on) return;
    cur.depthmask = on;
    glDepthMask(on);
}

void setcolor(renderstate &cur) { glColor4fv(cur.color); }

void activeunit(int unit)
{
    if(!hasMT) return;
    glActiveTexture_(GL_TEXTURE0_ARB + unit);
    glClientActiveTexture_(GL_TEXTURE0_ARB + unit);
}

void bindunit(renderstate &cur, int unit, GLuint id, GLenum target)
{
    if(unit < 0 || unit >= RENDERSTATE_UNITS || cur.textures[unit] == id) return;
    if(hasMT) glActiveTexture_(GL_TEXTURE0_ARB + unit);
    glBindTexture(target, id);
    cur.textures[unit] = id;
}

// The vertex layout's pieces as pointers into the bound buffer (byte
// offsets) or into the pool's memory copy.
static const uchar *vertexbase(vtxarray *va) { return hasVBO ? nullptr : (const uchar *)va->vdata; }

static void texcoordpointer(const uchar *base, size_t offset, GLenum type)
{
    glTexCoordPointer(2, type, sizeof(vertex), base + offset);
}

// The buffers hold normals as signed bytes (the vertex builder moves them
// down by 128), which the normal array takes as they are.
static void normalpointer(const uchar *base)
{
    glNormalPointer(GL_BYTE, sizeof(vertex), base + offsetof(vertex, norm));
}

// The fixed path reflects cube maps on the glow unit from the normals.
static bool glowunitreflects(const renderstate &cur)
{
    return !shaderpath() && cur.glowtmu >= 0 && hasCM && maxtmus >= 2;
}

// Lightmap coordinates are shorts in 1/32767 of the texture for the
// shaders, which scale them; the fixed path's vertex layout holds them as
// floats in the same place.
static void lightmappointers(renderstate &cur, const uchar *base)
{
    if(cur.lightmaptmu < 0) return;
    if(hasMT) glClientActiveTexture_(GL_TEXTURE0_ARB + cur.lightmaptmu);
    texcoordpointer(base, offsetof(vertex, lmu), shaderpath() ? GL_SHORT : GL_FLOAT);
    if(cur.glowtmu >= 0 && !shaderpath())
    {
        if(hasMT) glClientActiveTexture_(GL_TEXTURE0_ARB + cur.glowtmu);
        texcoordpointer(base, offsetof(vertex, u), GL_FLOAT);
    }
    if(hasMT) glClientActiveTexture_(GL_TEXTURE0_ARB + cur.diffusetmu);
}

void changevbuf(renderstate &cur, int pass, vtxarray *va)
{
    if(hasVBO)
    {
        glBindBuffer_(GL_ARRAY_BUFFER_ARB, va->vbuf);
        glBindBuffer_(GL_ELEMENT_ARRAY_BUFFER_ARB, va->ebuf);
    }
    cur.vbuf = va->vbuf;
    const uchar *base = vertexbase(va);
    glVertexPointer(3, GL_FLOAT, sizeof(vertex), base + offsetof(vertex, pos));
    switch(pass)
    {
        case RENDERPASS_LIGHTMAP:
            texcoordpointer(base, offsetof(vertex, u), GL_FLOAT);
            lightmappointers(cur, base);
            if(shaderpath() || glowunitreflects(cur)) normalpointer(base);
            if(shaderpath()) glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(vertex), base + offsetof(vertex, tangent));
            break;
        case RENDERPASS_COLOR: case RENDERPASS_GLOW: case RENDERPASS_DYNLIGHT:
            texcoordpointer(base, offsetof(vertex, u), GL_FLOAT);
            break;
        case RENDERPASS_ENVMAP:
            texcoordpointer(base, offsetof(vertex, u), GL_FLOAT);
            normalpointer(base);
            break;
    }
}

// Arrays of one vertex buffer may keep their indices in different index
// buffers, so the index buffer follows each array.
static GLuint boundebuf = 0;

void drawtris(vtxarray *va, int n, const ushort *edata, ushort minvert, ushort maxvert)
{
    if(hasVBO && boundebuf != va->ebuf) glBindBuffer_(GL_ELEMENT_ARRAY_BUFFER_ARB, boundebuf = va->ebuf);
    if(hasDRE) glDrawRangeElements_(GL_TRIANGLES, minvert, maxvert, n, GL_UNSIGNED_SHORT, edata);
    else glDrawElements(GL_TRIANGLES, n, GL_UNSIGNED_SHORT, edata);
    glde++;
}

void forgetindexbuffer() { boundebuf = 0; }

// ---------------------------------------------------------------------------
// Texture scroll

// Whether the scroll loaded for the last slot holds for the new one too.
static bool samescroll(const renderstate &cur, Slot &slot, VSlot &vslot)
{
    if(!cur.texgenvslot || !slot.sts.length()) return false;
    Texture *prev = cur.texgenslot && cur.texgenslot->sts.length() ? cur.texgenslot->sts[0].t : notexture;
    Texture *next = slot.sts[0].t;
    if(!prev || !next || prev->xs != next->xs || prev->ys != next->ys) return false;
    const VSlot &o = *cur.texgenvslot;
    return o.rotation == vslot.rotation && o.scale == vslot.scale && o.xoffset == vslot.xoffset &&
           o.yoffset == vslot.yoffset && o.scrollS == vslot.scrollS && o.scrollT == vslot.scrollT;
}

static void scrolloffsets(const VSlot &vslot, float &s, float &t)
{
    float ms = lastmillis;
    s = vslot.scrollS * ms;
    t = vslot.scrollT * ms;
    int r = vslot.rotation;
    if((r & 5) == 1) swap(s, t);
    if(r == 2 || r == 3 || r == 4) s = -s;
    if(r == 1 || r == 2 || r == 5) t = -t;
}

static void loadscrollmatrix(const renderstate &cur, int dim)
{
    glLoadIdentity();
    if(dim <= 2) glTranslatef(cur.texgenscrollS, cur.texgenscrollT, 0);
}

void changetexgen(renderstate &cur, int dim, Slot &slot, VSlot &vslot)
{
    if(cur.texgenslot != &slot || cur.texgenvslot != &vslot)
    {
        if(!samescroll(cur, slot, vslot))
        {
            float s, t;
            scrolloffsets(vslot, s, t);
            if(s != cur.texgenscrollS || t != cur.texgenscrollT)
            {
                cur.texgenscrollS = s;
                cur.texgenscrollT = t;
                cur.texgendim = -1;
            }
        }
        cur.texgenslot = &slot;
        cur.texgenvslot = &vslot;
    }
    if(shaderpath())
    {
        if(cur.texgendim != dim) setenvparamf("texgenscroll", SHPARAM_VERTEX, 0, cur.texgenscrollS, cur.texgenscrollT);
    }
    else
    {
        bool glowscroll = cur.mtglow && !cur.envscale.x;
        if(cur.texgendim != dim || (glowscroll && !cur.mttexgen))
        {
            glMatrixMode(GL_TEXTURE);
            if(cur.texgendim != dim) loadscrollmatrix(cur, dim);
            if(glowscroll)
            {
                glActiveTexture_(GL_TEXTURE0_ARB + cur.glowtmu);
                loadscrollmatrix(cur, dim);
                glActiveTexture_(GL_TEXTURE0_ARB + cur.diffusetmu);
            }
            glMatrixMode(GL_MODELVIEW);
            cur.mttexgen = glowscroll;
        }
    }
    cur.texgendim = dim;
}

void setuptexgen(int dims)
{
    glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
    glEnable(GL_TEXTURE_GEN_S);
    if(dims <= 1) return;
    glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
    glEnable(GL_TEXTURE_GEN_T);
}

void disabletexgen(int dims)
{
    glDisable(GL_TEXTURE_GEN_S);
    if(dims > 1) glDisable(GL_TEXTURE_GEN_T);
}

void cleanuptexgen(renderstate &cur)
{
    if(cur.texgendim < 0 || cur.texgendim > 2) return;
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
}

// ---------------------------------------------------------------------------
// Reflected cube maps

static const GLenum reflectcoords[3] = { GL_S, GL_T, GL_R };
static const GLenum reflectgens[3] = { GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R };

void setupreflection()
{
    loopk(3)
    {
        glTexGeni(reflectcoords[k], GL_TEXTURE_GEN_MODE, GL_REFLECTION_MAP_ARB);
        glEnable(reflectgens[k]);
    }
    glMatrixMode(GL_TEXTURE);
    glLoadMatrixf(envmatrix.v);
    glMatrixMode(GL_MODELVIEW);
    glEnable(GL_TEXTURE_CUBE_MAP_ARB);
    glEnableClientState(GL_NORMAL_ARRAY);
}

void cleanupreflection()
{
    glDisableClientState(GL_NORMAL_ARRAY);
    loopk(3) glDisable(reflectgens[k]);
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glDisable(GL_TEXTURE_CUBE_MAP_ARB);
}

// Unit 0 reflects the cube map in the primary alpha (the slot's
// environment scale); unit 1 holds the diffuse texture, enabled only when
// its alpha masks the reflection. Blending lays the result over the lit
// geometry already drawn.
void setupenvpass(renderstate &cur)
{
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    loopk(4) cur.color[k] = 1;
    setcolor(cur);
    cur.envscale = vec(-1, -1, -1);
    cur.glowtmu = 0;
    activeunit(0);
    setuptmu(0, "= T", "= Ca");
    glDisable(GL_TEXTURE_2D);
    setupreflection();
    activeunit(1);
    cur.specmask = false;
    cur.diffusetmu = 1;
    setuptmu(1, "= P", "Pa * Ta");
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
}

// The diffuse unit is unit 0 again, so the glow pass that may follow
// scrolls and binds on the unit it draws with and leaves unit 0 active.
void cleanupenvpass(renderstate &cur)
{
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisable(GL_TEXTURE_2D);
    resettmu(1);
    cleanuptexgen(cur);
    activeunit(0);
    resettmu(0);
    cleanupreflection();
    glEnable(GL_TEXTURE_2D);
    cur.diffusetmu = 0;
    cur.specmask = false;
    cur.envscale = vec(0, 0, 0);
}
