// Stand-in for environment rendering until it exists: no water reflections
// and no sky, so there is nothing to release.
#include "environmentseam.h"
#include "octa.h"

void cleanreflections() {}
void cleanupsky() {}

// What the editor needs: material names and no material surfaces.
#include "octa.h"
#include "kx_vars.h"

VAR(showmat, 0, 1, 1);
void setupmaterials(int start, int len) {}

int findmaterial(const char *name)
{
    static const struct { const char *name; int id; } materials[] = {
        { "air", MAT_AIR }, { "water", MAT_WATER }, { "lava", MAT_LAVA }, { "glass", MAT_GLASS },
        { "noclip", MAT_NOCLIP }, { "clip", MAT_CLIP }, { "gameclip", MAT_GAMECLIP }, { "death", MAT_DEATH },
        { "alpha", MAT_ALPHA },
    };
    for(const auto &m : materials) if(name && !strcmp(m.name, name)) return m.id;
    return -1;
}

// Nothing renders environment maps from the world yet.
void genenvmaps() {}

// No water: no water view is ever drawn.
bool reflecting = false, fading = false;
int refracting = 0;
float reflectz = 1e16f;
bvec watercolor(20, 70, 80);
VAR(waterfog, 0, 150, 10000);

#ifdef CLIENT
// No sky box, water or material surfaces: their frame passes draw nothing,
// and lava fogs in its plain colour.
bool limitsky() { return false; }
void drawskybox(int farplane, bool limited) {}
void queryreflections() {}
void drawreflections() {}
void renderwater() {}
void rendermaterials() {}
bvec lavacolor(255, 64, 0);
VAR(lavafog, 0, 50, 10000);
int rplanes = 0;
#endif
