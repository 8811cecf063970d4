// What the particle and lighting stand-ins were last asked for. They draw
// nothing, so this trace is all that shows which effects the callers chose
// to spawn and with which colours and owners. It goes with the stand-ins.
#ifndef KORVEX_EFFECTSTANDIN_H
#define KORVEX_EFFECTSTANDIN_H

#include "cube.h"

namespace effectstandin
{
    // Particle effects of any kind asked for, and the type of the latest.
    extern int particles, lastparticletype;
    // The latest flare's owner (null for none).
    extern physent *lastflareowner;
    // Decals asked for, with the latest colour.
    extern int decals;
    extern bvec lastdecalcolor;
}

#endif
