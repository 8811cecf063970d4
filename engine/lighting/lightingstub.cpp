// Stand-in for the parts of lighting and shadows not built yet: no dynamic
// lights, shadow map, blob shadows or decals to set up, update, draw or
// release.
#include "cube.h"
#include "effectstandin.h"
#include "kx_vars.h"
#include "lightingseam.h"
#include "octa.h"
#include "vtxarray.h"

#ifdef CLIENT
VAR(smoothshadowmappeel, 1, 0, 0);
#endif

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

void resetblobs() {}

// The shadow direction of a world without lights.
vec shadowdir(0, 0.707f, 1);
void guessshadowdir() {}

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
bool shadowmapping = false;
void updatedynlights() {}
void renderdecals(bool mainpass) {}
void viewshadowmap() {}
#endif
