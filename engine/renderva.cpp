// The world geometry of the arrays in view, batch by batch.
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

static GLuint slottexture(int index)
{
    VSlot &vslot = lookupvslot(index);
    Slot *slot = vslot.slot;
    Texture *t = slot && slot->sts.length() && slot->sts[0].t ? slot->sts[0].t : notexture;
    return t ? t->id : 0;
}

// One array's opaque batches, from its buffers or its memory copies.
static void drawva(vtxarray *va, GLuint &lasttex, GLuint &lastvbuf, GLuint &lastebuf, bool counted)
{
    const uchar *vbase = nullptr;
    if(hasVBO)
    {
        if(va->vbuf != lastvbuf) glBindBuffer_(GL_ARRAY_BUFFER_ARB, lastvbuf = va->vbuf);
        if(va->ebuf != lastebuf) glBindBuffer_(GL_ELEMENT_ARRAY_BUFFER_ARB, lastebuf = va->ebuf);
    }
    else
    {
        vbase = (const uchar *)va->vdata;
        if(!vbase) return;
    }
    glVertexPointer(3, GL_FLOAT, sizeof(vertex), vbase + offsetof(vertex, pos));
    glTexCoordPointer(2, GL_FLOAT, sizeof(vertex), vbase + offsetof(vertex, u));
    const ushort *edata = va->edata;
    loopi(va->texs)
    {
        const elementset &es = va->eslist[i];
        int len = es.length[1];
        if(len <= 0) continue;
        GLuint tex = slottexture(es.texture);
        if(tex != lasttex) glBindTexture(GL_TEXTURE_2D, lasttex = tex);
        glDrawElements(GL_TRIANGLES, len, GL_UNSIGNED_SHORT, edata);
        edata += len;
        glde++;
        gbatches++;
        if(counted) vtris += len / 3;
    }
    if(counted) vverts += va->verts;
}

// Arrays wholly beyond the fog distance are not drawn textured: the fogged
// pass draws them in the fog's flat colour.
static bool drawable(const vtxarray *va) { return va->texs && va->curvfc != VFC_FOGGED; }

// An array the occlusion decision lets through, inside its query if it has
// one; the box of one it keeps hidden, under its query, without writes.
static void occludedpass(const occlusionpass &pass, bool counted, GLuint &lasttex, GLuint &lastvbuf, GLuint &lastebuf)
{
    for(vtxarray *va = visibleva; va; va = va->next)
    {
        if(!drawable(va)) continue;
        if(occlusionstep(pass, va))
        {
            if(va->query) startquery(va->query);
            drawva(va, lasttex, lastvbuf, lastebuf, counted);
            if(va->query) endquery(va->query);
        }
        else if(va->query)
        {
            glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
            glDepthMask(GL_FALSE);
            drawquerybox(va->query, va, true);
            glDepthMask(GL_TRUE);
            if(!pass.depthpass) glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        }
    }
}

void rendergeom()
{
    if(!visibleva) return;
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glColor4f(1, 1, 1, 1);
    GLuint lasttex = ~0U, lastvbuf = ~0U, lastebuf = ~0U;
    occlusionpass pass = beginocclusion();
    if(pass.depthpass)
    {
        // Depth first, every array under its query; the colour pass then
        // draws what this frame's queries saw.
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        occludedpass(pass, false, lasttex, lastvbuf, lastebuf);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glDepthFunc(GL_LEQUAL);
        for(vtxarray *va = visibleva; va; va = va->next)
            if(drawable(va) && redecideocclusion(va)) drawva(va, lasttex, lastvbuf, lastebuf, true);
        glDepthFunc(GL_LESS);
    }
    else occludedpass(pass, true, lasttex, lastvbuf, lastebuf);
    if(hasVBO)
    {
        glBindBuffer_(GL_ARRAY_BUFFER_ARB, 0);
        glBindBuffer_(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
    }
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
}
