// What the lighting stand-in was last asked for. It draws nothing, so this
// trace is all that shows which decals and lights the callers chose and
// with which colours. It goes with the stand-in.
#ifndef KORVEX_EFFECTSTANDIN_H
#define KORVEX_EFFECTSTANDIN_H

#include "cube.h"

namespace effectstandin
{
    // Decals and queued dynamic lights asked for, with the latest colours.
    extern int decals, dynlights;
    extern bvec lastdecalcolor;
    extern vec lastlightcolor, lastlightinitcolor;
}

#endif
