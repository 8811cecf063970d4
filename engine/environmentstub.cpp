// Stand-in for environment rendering until it exists: no water reflections
// and no sky, so there is nothing to release.
#include "environmentseam.h"
#include "octa.h"

void cleanreflections() {}
void cleanupsky() {}

// The material names, until the material renderer defines them.
int findmaterial(const char *name)
{
    static const struct { const char *name; int code; } materials[] =
    {
        { "air", MAT_AIR }, { "water", MAT_WATER }, { "lava", MAT_LAVA }, { "glass", MAT_GLASS },
        { "noclip", MAT_NOCLIP }, { "clip", MAT_CLIP }, { "gameclip", MAT_GAMECLIP }, { "death", MAT_DEATH },
        { "alpha", MAT_ALPHA }
    };
    for(const auto &m : materials) if(!strcmp(name, m.name)) return m.code;
    return -1;
}
