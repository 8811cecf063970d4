// The sky faces of the arrays in view: drawn (or only counted) for the sky
// renderer, which reads the statistics of the last sweep to decide what of
// the sky box it must draw.
#include "cube.h"
#include "environment.h"
#include "glcaps.h"
#include "localplayer.h"
#include "renderer.h"
#include "renderframe.h"
#include "renderpasses.h"
#include "renderreflect.h"
#include "vtxarray.h"

int renderedsky = 0, renderedexplicitsky = 0, renderedskyfaces = 0, renderedskyclip = INT_MAX;
static vtxarray *prevskyva = nullptr;

static void updateskystats(const vtxarray *va)
{
    renderedsky += va->sky;
    renderedexplicitsky += va->explicitsky;
    renderedskyfaces |= va->skyfaces & 0x3F;
    // Sky on a side or underneath: the camera sees below the clip height.
    if(va->skyfaces & 0x1F && camera1->o.z >= va->skyclip) renderedskyclip = 0;
    else renderedskyclip = min(renderedskyclip, va->skyclip);
}

static void renderskyva(vtxarray *va, bool explicitonly)
{
    if(!prevskyva) glEnableClientState(GL_VERTEX_ARRAY);
    if(!prevskyva || va->vbuf != prevskyva->vbuf || (!hasVBO && va->vdata != prevskyva->vdata))
    {
        if(hasVBO)
        {
            glBindBuffer_(GL_ARRAY_BUFFER_ARB, va->vbuf);
            glBindBuffer_(GL_ELEMENT_ARRAY_BUFFER_ARB, va->skybuf);
        }
        const uchar *vbase = hasVBO ? nullptr : (const uchar *)va->vdata;
        glVertexPointer(3, GL_FLOAT, sizeof(vertex), vbase + offsetof(vertex, pos));
    }
    else if(hasVBO && va->skybuf != prevskyva->skybuf) glBindBuffer_(GL_ELEMENT_ARRAY_BUFFER_ARB, va->skybuf);
    if(explicitonly) glDrawElements(GL_TRIANGLES, va->explicitsky, GL_UNSIGNED_SHORT, va->skydata + va->sky);
    else glDrawElements(GL_TRIANGLES, va->sky + va->explicitsky, GL_UNSIGNED_SHORT, va->skydata);
    glde++;
    xtraverts += (explicitonly ? 0 : va->sky / 3) + va->explicitsky / 3;
    prevskyva = va;
}

void addskyva(vtxarray *va, bool explicitonly)
{
    // Without buffer objects an array without its memory copy has nothing to draw from.
    if(!hasVBO && !va->vdata) return;
    updateskystats(va);
    if(explicitonly && !va->explicitsky) return;
    renderskyva(va, explicitonly);
}

bool rendersky(bool explicitonly)
{
    prevskyva = nullptr;
    renderedsky = renderedexplicitsky = renderedskyfaces = 0;
    renderedskyclip = INT_MAX;
    if(!camera1) return false;
    // A reflection finds the arrays above its plane again from the main
    // view's classes.
    if(reflecting) renderreflectedskyvas(varoot, VFC_PART_VISIBLE);
    else for(vtxarray *va = visibleva; va; va = va->next)
    {
        if((va->occluded >= OCCLUDE_BB && va->skyfaces & 0x80) || !(va->sky + va->explicitsky)) continue;
        addskyva(va, explicitonly);
    }
    if(prevskyva)
    {
        glDisableClientState(GL_VERTEX_ARRAY);
        if(hasVBO)
        {
            glBindBuffer_(GL_ARRAY_BUFFER_ARB, 0);
            glBindBuffer_(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
        }
    }
    return renderedsky + renderedexplicitsky > 0;
}
