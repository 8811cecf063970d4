// What the lighting stand-in was last asked for. It draws no decals, so
// this trace is all that shows which decals the callers chose and with
// which colour. It goes with the stand-in.
#ifndef KORVEX_EFFECTSTANDIN_H
#define KORVEX_EFFECTSTANDIN_H

#include "cube.h"

namespace effectstandin
{
    // Decals asked for, with the latest colour.
    extern int decals;
    extern bvec lastdecalcolor;
}

#endif
