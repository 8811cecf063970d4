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

static GLuint slottexture(int index)
{
    VSlot &vslot = lookupvslot(index);
    Slot *slot = vslot.slot;
    Texture *t = slot && slot->sts.length() && slot->sts[0].t ? slot->sts[0].t : notexture;
    return t ? t->id : 0;
}

void rendergeom()
{
    if(!visibleva) return;
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glColor4f(1, 1, 1, 1);
    GLuint lasttex = ~0U, lastvbuf = ~0U, lastebuf = ~0U;
    for(vtxarray *va = visibleva; va; va = va->next)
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
            if(!vbase) continue;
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
            vtris += len / 3;
        }
        vverts += va->verts;
    }
    if(hasVBO)
    {
        glBindBuffer_(GL_ARRAY_BUFFER_ARB, 0);
        glBindBuffer_(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
    }
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
}
