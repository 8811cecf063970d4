// The glare and depth-effect targets themselves, read-only, for what checks
// their size, format and texture.
#ifndef KORVEX_RENDERPASSTARGETS_H
#define KORVEX_RENDERPASSTARGETS_H

#include "rendertarget.h"

const rendertarget &glaretarget();
const rendertarget &depthfxtarget();

#endif
