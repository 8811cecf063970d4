// The names of the materials, as the editor's material command, texture
// slots and scripts give them: one table for both programs, so that a name
// means the same material on the server that applies a client's edit.
#include "environment.h"
#include "octa.h"

static const struct { const char *name; int id; } materials[] =
{
    { "air", MAT_AIR }, { "water", MAT_WATER }, { "clip", MAT_CLIP }, { "glass", MAT_GLASS },
    { "noclip", MAT_NOCLIP }, { "lava", MAT_LAVA }, { "gameclip", MAT_GAMECLIP }, { "death", MAT_DEATH },
    { "alpha", MAT_ALPHA },
};

int findmaterial(const char *name)
{
    if(name) for(const auto &m : materials) if(!strcmp(m.name, name)) return m.id;
    return -1;
}
