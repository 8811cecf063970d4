// Stand-in for environment rendering until it exists: no water reflections
// and no sky, so there is nothing to release.
#include "environmentseam.h"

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

// No environment-map entities: faces get none (EMID_NONE).
int closestenvmap(int orient, int x, int y, int z, int size) { return 0; }
void initenvmaps() {}
void genenvmaps() {}
