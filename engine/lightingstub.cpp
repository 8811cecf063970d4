// Stand-in for lighting and shadows until they exist: cells hold either the
// shared fullbright surfaces or a private copy, no lighting run is ever
// started, and there are no lights, lightmap textures, shadow maps or
// decals to set up, update or release.
#include "neighbours.h"

// Weak, so that the real definition replaces it at link time.
#define STANDIN __attribute__((weak))

#ifdef CLIENT
VAR(smoothshadowmappeel, 1, 0, 0);
#endif

static surfaceinfo brightsurfaces[6] =
{
#define BRIGHTSURFACE { { 0, 0, 0, 0, 0, 0, 0, 0 }, 0, 0, 0, 0, LMID_BRIGHT, LAYER_TOP }
    BRIGHTSURFACE, BRIGHTSURFACE, BRIGHTSURFACE, BRIGHTSURFACE, BRIGHTSURFACE, BRIGHTSURFACE
#undef BRIGHTSURFACE
};

STANDIN void freesurfaces(cube &c)
{
    if(!c.ext) return;
    if(c.ext->surfaces != brightsurfaces) delete[] c.ext->surfaces;
    c.ext->surfaces = nullptr;
}

STANDIN void brightencube(cube &c)
{
    if(c.ext && c.ext->surfaces == brightsurfaces) return;
    freesurfaces(c);
    newcubeext(c)->surfaces = brightsurfaces;
}

STANDIN void newsurfaces(cube &c, const surfaceinfo *surfs, int numsurfs)
{
    cubeext *ext = newcubeext(c);
    if(ext->surfaces && ext->surfaces != brightsurfaces) return;
    ext->surfaces = new surfaceinfo[numsurfs];
    memcpy(ext->surfaces, surfs, numsurfs * sizeof(surfaceinfo));
}

// No lighting run ever asks for progress or is cancelled.
STANDIN bool check_calclight_progress = false, calclight_canceled = false;
STANDIN void check_calclight_canceled() {}

STANDIN void lightent(extentity &e, float height) {}
STANDIN void clearlightcache(int id) {}
STANDIN void clearlights() {}
STANDIN void initlights() {}
STANDIN void fixlightmapnormals() {}
STANDIN void cleanuplightmaps() {}
STANDIN void cleanshadowmap() {}
STANDIN void initdecals() {}
STANDIN void cleardecals() {}
