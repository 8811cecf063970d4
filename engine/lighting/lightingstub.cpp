// Stand-in for the parts of lighting and shadows not built yet: no shadow
// map, blob shadows or decals to set up, update, draw or release.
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

// Decals are not drawn: requests are only noted in the effect trace.

namespace effectstandin
{
    int decals = 0;
    bvec lastdecalcolor(0, 0, 0);
}

void adddecal(int type, const vec &center, const vec &surface, float radius, const bvec &color, int info)
{
    effectstandin::decals++;
    effectstandin::lastdecalcolor = color;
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

#ifdef CLIENT
bool shadowmapping = false;
void renderdecals(bool mainpass) {}
void viewshadowmap() {}
#endif
