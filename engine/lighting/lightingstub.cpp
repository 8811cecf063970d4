// Stand-in for the parts of lighting and shadows not built yet: no blob
// shadows or decals to set up, update, draw or release.
#include "cube.h"
#include "effectstandin.h"
#include "kx_vars.h"
#include "lightingseam.h"
#include "octa.h"
#include "vtxarray.h"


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



#ifdef CLIENT
void renderdecals(bool mainpass) {}
#endif
