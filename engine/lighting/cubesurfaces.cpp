// The lightmap surfaces of a cell: a private array (six face records, then
// one extra record per blended face), the one shared array of full-bright
// faces that a cell holds while its lighting is stale, or none.
#include "cube.h"
#include "lightingseam.h"
#include "lightmap.h"
#include "octa.h"

static surfaceinfo brightsurfaces[6] =
{
#define BRIGHTSURFACE { { 0, 0, 0, 0, 0, 0, 0, 0 }, 0, 0, 0, 0, LMID_BRIGHT, LAYER_TOP }
    BRIGHTSURFACE, BRIGHTSURFACE, BRIGHTSURFACE, BRIGHTSURFACE, BRIGHTSURFACE, BRIGHTSURFACE
#undef BRIGHTSURFACE
};

bool ownssurfaces(const cube &c) { return c.ext && c.ext->surfaces && c.ext->surfaces != brightsurfaces; }

void freesurfaces(cube &c)
{
    if(!c.ext) return;
    if(c.ext->surfaces != brightsurfaces) delete[] c.ext->surfaces;
    c.ext->surfaces = nullptr;
}

void brightencube(cube &c)
{
    if(c.ext && c.ext->surfaces == brightsurfaces) return;
    freesurfaces(c);
    newcubeext(c)->surfaces = brightsurfaces;
}

void newsurfaces(cube &c, const surfaceinfo *surfs, int numsurfs)
{
    cubeext *ext = newcubeext(c);
    if(ownssurfaces(c)) return;
    ext->surfaces = new surfaceinfo[numsurfs];
    memcpy(ext->surfaces, surfs, numsurfs * sizeof(surfaceinfo));
}

void clearsurfaces(cube *c)
{
    loopi(8)
    {
        if(c[i].ext)
        {
            freesurfaces(c[i]);
            freenormals(c[i]);
        }
        if(c[i].children) clearsurfaces(c[i].children);
    }
}
