// Stand-in for environment rendering until it exists: no water reflections
// and no sky, so there is nothing to release.
#include "cube.h"
#include "environmentseam.h"
#include "kx_vars.h"
#include "notbuilt.h"
#include "texture.h"
#ifdef CLIENT
#include "glcaps.h"
#endif

void cleanreflections() {}
void cleanupsky() {}

// What the editor needs: no material surfaces (the material names are
// materialnames.cpp's). The server has its own material display variable.

#ifdef CLIENT
VAR(showmat, 0, 1, 1);
#endif
void setupmaterials(int start, int len) {}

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
// The server registers its own placeholder for the water's fog distance.
bool fading = false;
bvec watercolor(20, 70, 80);
VAR(waterfog, 0, 150, 10000);

// No sky box, water or material surfaces: their frame passes draw nothing,
// and lava fogs in its plain colour. In place of the sky, the frame starts
// from the fog's colour (the medium sets it as the clear colour), drawn
// before the world so that nothing of an earlier frame shows where no
// geometry is.
bool limitsky() { return true; }
void drawskybox(int farplane, bool limited)
{
    if(limited) glClear(GL_COLOR_BUFFER_BIT);
}
void queryreflections() {}
void drawreflections() {}
void renderwater() {}
void rendermaterials() {}
bvec lavacolor(255, 64, 0);
VAR(lavafog, 0, 50, 10000);
int rplanes = 0;
VAR(reflectdist, 0, 2000, 10000);
#endif
