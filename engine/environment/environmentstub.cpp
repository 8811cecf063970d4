// Stand-in for what environment rendering does not do yet: no reflection
// or refraction textures, and no environment maps made from the world.
#include "cube.h"
#include "environmentseam.h"
#include "kx_vars.h"
#include "notbuilt.h"
#include "texture.h"
#ifdef CLIENT
#include "glcaps.h"
#endif

#ifndef CLIENT
// The server draws neither sky nor water.
void cleanupsky() {}
void cleanreflections() {}
#endif


// Nothing renders environment maps from the world yet. A world whose
// environment-map entities ask for some (after its load, or a recalc) is
// told so; the server renders none anyway.
#ifdef CLIENT
void genenvmaps()
{
    if(numenvmaps()) notbuilt("genenvmaps", KORVEX_MISSING_environment);
}
#else
void genenvmaps() {}
#endif

// No water: no water view is ever drawn.
bool reflecting = false, fogging = false;
int refracting = 0;
float reflectz = 1e16f;
VAR(reflectclip, 0, 6, 64);
glmatrixf fogmatrix, invfogmatrix, clipmatrix;
#ifdef CLIENT
bool fading = false;

// No reflection or refraction textures are rendered.
void drawreflections() {}
VAR(reflectdist, 0, 2000, 10000);
#endif
