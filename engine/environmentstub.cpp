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

#ifdef CLIENT
// No sky box, water or material surfaces: their frame passes draw nothing,
// and the liquids fog in their plain colours.
bool limitsky() { return false; }
void drawskybox(int farplane, bool limited) {}
void queryreflections() {}
void drawreflections() {}
void renderwater() {}
void rendermaterials() {}
uchar watercolor[3] = { 20, 70, 80 }, lavacolor[3] = { 255, 64, 0 };
VAR(waterfog, 0, 150, 10000);
VAR(lavafog, 0, 50, 10000);
bool reflecting = false;
int rplanes = 0;
#endif
