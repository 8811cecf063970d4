// Stand-ins for what the vertex-array builder needs of subsystems not built
// yet. Texture slots: the map's variant slots as loaded, with a default slot
// for what a texture slot adds (no shader, no images of its own: the 1x1
// size of the server's placeholder texture, so both programs agree).
// Lighting: no lightmap textures, the default shadow direction. The rest
// resets state that does not exist yet.
#include "vaneeds.h"
#include "vslot.h"

void getfaceslot(int tex, faceslot &fs, bool load)
{
    fs.vslot = &lookupvslot(tex, load);
    fs.xs = fs.ys = 1;
    fs.envshader = fs.envtexture = fs.normalslms = fs.ffenv = fs.grass = false;
    fs.texmask = 0;
    if(const Slot *s = fs.vslot->slot) loopv(s->sts) if(s->sts[i].type >= 0 && s->sts[i].type < 8) fs.texmask |= 1 << s->sts[i].type;
    fs.shader = nullptr;
    fs.numparams = 0;
}

void precacheslot(int tex) { lookupvslot(tex, true); }
void usegrassshader() {}

bool lightsenabled() { return true; }

vec shadowdir(0, 0.707f, 1);
void guessshadowdir() {}
void resetblobs() {}
bool getlightmaptex(int tex, lightmaptexinfo &info) { return false; }

int closestenvmap(int orient, int x, int y, int z, int size) { return 0; }
void initenvmaps() {}
void genenvmaps() {}
void setupmaterials(int start, int len) {}
void seedparticles() {}
void resetclipplanes() {}
void invalidatepostfx() {}
void resetqueries() {}
void drawminimap() {}
