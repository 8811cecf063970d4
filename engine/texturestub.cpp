// Stand-in for the texture table until it exists: every texture is one
// placeholder record that is never drawn, and screenshots are not taken.
#include "neighbours.h"

#define STANDIN __attribute__((weak))

STANDIN Texture *notexture = nullptr;

// Only its address is used: nothing reads a texture before the real table
// replaces this.
static char placeholder[1];

STANDIN Texture *textureload(const char *name, int clamp, bool mipit, bool msg) { return (Texture *)placeholder; }
STANDIN bool reloadtexture(Texture &t) { return true; }
STANDIN bool reloadtexture(const char *name) { return true; }
STANDIN void cleanuptextures() {}
STANDIN void reloadtextures() {}

STANDIN void screenshot(const char *name)
{
    conoutf(CON_WARN, "screenshots are not available yet");
}
