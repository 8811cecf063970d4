// Stand-in for lighting and shadows until they exist: cells hold either the
// shared fullbright surfaces or a private copy, no lighting run is ever
// started, and there are no lights, lightmap textures, shadow maps or
// decals to set up, update or release.
#include "cube.h"
#include "effectstandin.h"
#include "kx_vars.h"
#include "lightingseam.h"
#include "notbuilt.h"
#include "octa.h"
#include "vtxarray.h"

#ifdef CLIENT
VAR(smoothshadowmappeel, 1, 0, 0);
#endif

static surfaceinfo brightsurfaces[6] =
{
#define BRIGHTSURFACE { { 0, 0, 0, 0, 0, 0, 0, 0 }, 0, 0, 0, 0, LMID_BRIGHT, LAYER_TOP }
    BRIGHTSURFACE, BRIGHTSURFACE, BRIGHTSURFACE, BRIGHTSURFACE, BRIGHTSURFACE, BRIGHTSURFACE
#undef BRIGHTSURFACE
};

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
    if(ext->surfaces && ext->surfaces != brightsurfaces) return;
    ext->surfaces = new surfaceinfo[numsurfs];
    memcpy(ext->surfaces, surfs, numsurfs * sizeof(surfaceinfo));
}

// No lighting run ever asks for progress or is cancelled.
bool check_calclight_progress = false, calclight_canceled = false;
// No lighting run ever works on threads.
int lightmapping = 0;
void check_calclight_canceled() {}

void lightent(extentity &e, float height) {}
void clearlightcache(int id) {}
void clearlights() {}
void initlights() {}
void fixlightmapnormals() {}
void cleanshadowmap() {}
void initdecals() {}
void cleardecals() {}

// Neither decals nor dynamic lights are drawn: requests are only noted in
// the effect trace.

namespace effectstandin
{
    int decals = 0, dynlights = 0;
    bvec lastdecalcolor(0, 0, 0);
    vec lastlightcolor(0, 0, 0), lastlightinitcolor(0, 0, 0);
}

void adddecal(int type, const vec &center, const vec &surface, float radius, const bvec &color, int info)
{
    effectstandin::decals++;
    effectstandin::lastdecalcolor = color;
}

void queuedynlight(const vec &o, float radius, const vec &color, int fade, int peak, int flags, float initradius,
                   const vec &initcolor, physent *owner)
{
    effectstandin::dynlights++;
    effectstandin::lastlightcolor = color;
    effectstandin::lastlightinitcolor = initcolor;
}

// What the editor needs: no blob shadows, no preview of blends, no lighting
// runs; the lighting commands say so.

// The server has its own (zendra/server_system.cpp).
#ifdef CLIENT
VAR(fullbright, 0, 0, 1);
#endif
void resetblobs() {}
void previewblends(const ivec &bo, const ivec &bs) {}
void calclight(int quality) { notbuilt("calclight", KORVEX_MISSING_lighting); }
void patchlight(int quality) { notbuilt("patchlight", KORVEX_MISSING_lighting); }
void clearlightmaps() { notbuilt("clearlightmaps", KORVEX_MISSING_lighting); }
void dumplms() { notbuilt("dumplms", KORVEX_MISSING_lighting); }

// The shadow direction of a world without lights.
vec shadowdir(0, 0.707f, 1);
void guessshadowdir() {}
#ifdef SERVER
// The server draws nothing: no lightmap textures (the client's are made
// from the pages in lightmaptex.cpp).
bool getlightmaptex(int tex, lightmaptexinfo &info) { return false; }
void cleanuplightmaps() {}
#endif

// What the geometry passes need: no lights means the unit light everywhere
// (the ambient value that the lightmap combiners' doubling turns into 1), no
// shadow map and no dynamic lights.
bool brightengeom = false;
bvec ambientcolor(128, 128, 128);
#ifdef CLIENT
VAR(shadowmap, 0, 0, 1);
#endif
int shadowmapcasters = 0;
void rendershadowmap() {}
void pushshadowmap() {}
void popshadowmap() {}
bool isshadowmapreceiver(vtxarray *va) { return false; }
int finddynlights() { return 0; }
void calcdynlightmask(vtxarray *va) {}
int setdynlights(vtxarray *va) { return 0; }
bool getdynlight(int n, vec &o, float &radius, vec &color) { return false; }

#ifdef CLIENT
// No dynamic lights, shadow map or decals: their frame passes draw nothing.
bool shadowmapping = false;
void updatedynlights() {}
void renderdecals(bool mainpass) {}
void viewshadowmap() {}
#endif
