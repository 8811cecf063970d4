// The lightmap surfaces of a cell: a private array (six face records, then
// one extra record per blended face), the one shared array that marks a
// cell whose light an edit made stale, or none. A stale cell is drawn with
// the map's ambient light until a lighting run lights it again.
#include "cube.h"
#include "lighting.h"
#include "lightmap.h"
#include "octa.h"

static surfaceinfo stalesurfacearray[6] =
{
#define STALESURFACE { { 0, 0, 0, 0, 0, 0, 0, 0 }, 0, 0, 0, 0, LMID_AMBIENT, LAYER_TOP }
    STALESURFACE, STALESURFACE, STALESURFACE, STALESURFACE, STALESURFACE, STALESURFACE
#undef STALESURFACE
};

bool ownssurfaces(const cube &c) { return c.ext && c.ext->surfaces && c.ext->surfaces != stalesurfacearray; }

bool stalesurfaces(const cube &c) { return c.ext && c.ext->surfaces == stalesurfacearray; }

void freesurfaces(cube &c)
{
    if(!c.ext) return;
    if(c.ext->surfaces != stalesurfacearray) delete[] c.ext->surfaces;
    c.ext->surfaces = nullptr;
}

void brightencube(cube &c)
{
    if(stalesurfaces(c)) return;
    freesurfaces(c);
    newcubeext(c)->surfaces = stalesurfacearray;
}

void newsurfaces(cube &c, const surfaceinfo *surfs, int numsurfs)
{
    cubeext *ext = newcubeext(c);
    if(ownssurfaces(c)) return;
    ext->surfaces = new surfaceinfo[numsurfs];
    memcpy(ext->surfaces, surfs, numsurfs * sizeof(surfaceinfo));
}

void copysurfaces(const cube &src, cube &dst)
{
    if(!src.ext) return;
    if(stalesurfaces(src)) brightencube(dst);
    else if(src.ext->surfaces)
    {
        int numsurfs = 6;
        loopi(6) if(src.ext->surfaces[i].layer & LAYER_BLEND) numsurfs++;
        freesurfaces(dst);
        newsurfaces(dst, src.ext->surfaces, numsurfs);
    }
    if(src.ext->normals)
    {
        newnormals(dst);
        memcpy(dst.ext->normals, src.ext->normals, 6 * sizeof(surfacenormals));
    }
}

surfaceinfo *facesurfaces(cube &c)
{
    if(stalesurfaces(c)) return nullptr;
    if(!ownssurfaces(c))
    {
        surfaceinfo none[6];
        memset(none, 0, sizeof(none));
        newsurfaces(c, none, 6);
    }
    return c.ext->surfaces;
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
