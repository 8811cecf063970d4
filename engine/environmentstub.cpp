// Stand-in for environment rendering until it exists: no water reflections
// and no sky, so there is nothing to release. Weak, so the real definitions
// replace it at link time.
#include "neighbours.h"

#define STANDIN __attribute__((weak))

STANDIN void cleanreflections() {}
STANDIN void cleanupsky() {}

// What the editor needs of the environment until it exists (not weak: each
// goes when the environment defines it): material names and no surfaces.
#include "octaedit.h"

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
