// The editor's overlays on the world geometry: the wireframe outline of
// every array in view, and the blend-map brush laid over the faces it would
// paint.
#include "cube.h"
#include "glcaps.h"
#include "rendercull.h"
#include "renderer.h"
#include "renderframe.h"
#include "renderpasses.h"
#include "renderva.h"
#include "shader.h"
#include "vslot.h"
#include "vtxarray.h"

// Both draws walk the arrays in view, skip those they cannot use, bind the rest through bindva and
// issue their triangles through drawindices. A local pointer to the last bound array goes from one
// step to the next, so neighbours that share buffers are bound once. The offsets rely on the order
// of an array's indices: opaque triangles first, then blended ones, then alpha ones.
VAR(outline, 0, 1, 1);
VARFN(outlinecolour, 0, 0, 0xFFFFFF, nullptr, VAR_PERSIST | VAR_HEX);
VAR(dtoutline, 0, 1, 1);
VARFN(blendbrushcolor, 0, 192, 0xFFFFFF, nullptr, VAR_HEX);

// Binds an array's vertices when they differ from the last array's; false
// when the array has nothing to draw from.
static bool bindva(const vtxarray *va, const vtxarray *&prev)
{
    if(!hasVBO && !va->vdata) return false;
    // Without buffer objects the vertex pointer comes from vdata, so equal buffer names alone
    // would not prove that the pointer still fits.
    if(prev && prev->vbuf == va->vbuf && prev->ebuf == va->ebuf && prev->vdata == va->vdata) return true;
    if(hasVBO)
    {
        glBindBuffer_(GL_ARRAY_BUFFER_ARB, va->vbuf);
        glBindBuffer_(GL_ELEMENT_ARRAY_BUFFER_ARB, va->ebuf);
    }
    // With a buffer bound, GL reads the pointer as a byte offset into it, so the base is null;
    // otherwise it is a real address.
    const uchar *vbase = hasVBO ? nullptr : (const uchar *)va->vdata;
    glVertexPointer(3, GL_FLOAT, sizeof(vertex), vbase + offsetof(vertex, pos));
    prev = va;
    return true;
}

static void drawindices(const vtxarray *va, int start, int count)
{
    if(count <= 0) return;
    glDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_SHORT, va->edata + start);
    glde++;
}

static void unbindall()
{
    if(hasVBO)
    {
        glBindBuffer_(GL_ARRAY_BUFFER_ARB, 0);
        glBindBuffer_(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
    }
    glDisableClientState(GL_VERTEX_ARRAY);
}

void renderoutline()
{
    if(lineshader) lineshader->set();
    glDisable(GL_TEXTURE_2D);
    glEnableClientState(GL_VERTEX_ARRAY);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    // The colour unpacks from 0xRRGGBB: 0xFF8000 gives 255, 128 and 0.
    glColor3ub((outlinecolour >> 16) & 0xFF, (outlinecolour >> 8) & 0xFF, outlinecolour & 0xFF);
    enablepolygonoffset(GL_POLYGON_OFFSET_LINE);
    // Without the depth test, lines behind other geometry show too. The test is turned back on
    // below whichever way this went.
    if(!dtoutline) glDisable(GL_DEPTH_TEST);
    const vtxarray *prev = nullptr;
    for(vtxarray *va = visibleva; va; va = va->next)
    {
        if(va->occluded >= OCCLUDE_BB) continue;
        // Opaque faces need an array that is not occluded at all, while alpha faces are outlined
        // in any state below OCCLUDE_BB.
        bool opaque = va->texs && va->occluded == OCCLUDE_NOTHING, alpha = va->alphaback || va->alphafront;
        if(!(opaque || alpha) || !bindva(va, prev)) continue;
        if(opaque)
        {
            drawindices(va, 0, 3 * va->tris);
            xtravertsva += va->verts;
        }
        if(alpha)
        {
            // With 100 opaque, 20 blended, 5 back and 3 front alpha triangles, this draws 24
            // indices from index 360.
            drawindices(va, 3 * (va->tris + va->blendtris), 3 * (va->alphabacktris + va->alphafronttris));
            xtravertsva += 3 * (va->alphabacktris + va->alphafronttris);
        }
    }
    glEnable(GL_DEPTH_TEST);
    disablepolygonoffset(GL_POLYGON_OFFSET_LINE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    unbindall();
    glEnable(GL_TEXTURE_2D);
    if(defaultshader) defaultshader->set();
}

// The brush's texture coordinates are the world x and y over the rectangle.
static void brushtexgen(float x, float y, float w, float h, bool on)
{
    // Each plane gives (position - origin) / size: with x 512 and w 256, a vertex at 640 gets 640
    // / 256 - 2 = 0.5.
    float s[4] = { 1 / w, 0, 0, -x / w }, t[4] = { 0, 1 / h, 0, -y / h };
    if(renderpath != R_FIXEDFUNCTION)
    {
        if(!on) return;
        setlocalparamfv("texgenS", SHPARAM_VERTEX, 0, s);
        setlocalparamfv("texgenT", SHPARAM_VERTEX, 1, t);
        return;
    }
    if(!on)
    {
        glDisable(GL_TEXTURE_GEN_S);
        glDisable(GL_TEXTURE_GEN_T);
        return;
    }
    glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
    glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
    glTexGenfv(GL_S, GL_OBJECT_PLANE, s);
    glTexGenfv(GL_T, GL_OBJECT_PLANE, t);
    glEnable(GL_TEXTURE_GEN_S);
    glEnable(GL_TEXTURE_GEN_T);
}

static bool overlapsbrush(const vtxarray *va, float x, float y, float w, float h)
{
    // Height plays no part, and the strict comparisons leave out an array that only touches the
    // rectangle's edge.
    return x < va->o.x + va->size && y < va->o.y + va->size && x + w > va->o.x && y + h > va->o.y;
}

void renderblendbrush(uint tex, float x, float y, float w, float h)
{
    // A rectangle without area has no texture coordinates.
    if(!(w > 0) || !(h > 0)) return;
    static Shader *brushshader = nullptr;
    if(!brushshader) brushshader = lookupshaderbyname("blendbrush");
    if(brushshader) brushshader->set();
    glEnableClientState(GL_VERTEX_ARRAY);
    // The brush redraws world faces at the depth they already have, which GL_LESS would reject.
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, tex);
    glColor4ub((blendbrushcolor >> 16) & 0xFF, (blendbrushcolor >> 8) & 0xFF, blendbrushcolor & 0xFF, 64);
    brushtexgen(x, y, w, h, true);
    const vtxarray *prev = nullptr;
    for(vtxarray *va = visibleva; va; va = va->next)
    {
        if(!va->texs || va->occluded != OCCLUDE_NOTHING || !overlapsbrush(va, x, y, w, h) || !bindva(va, prev)) continue;
        drawindices(va, 0, 3 * va->tris);
        xtravertsva += va->verts;
    }
    brushtexgen(x, y, w, h, false);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glDepthFunc(GL_LESS);
    unbindall();
    if(notextureshader) notextureshader->set();
}
