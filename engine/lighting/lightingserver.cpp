// The server's forms of the lighting parts that need a screen: it lights a
// map like the client (makedemo lights the demo map with it) but has no GL
// textures, shows its progress as a bar on its output, has no keys to
// cancel with, and draws no blob shadows or decals.
#include "cube.h"
#include "lighting.h"
#include "lightmap.h"
#include "lightmaptex.h"
#include "lightworker.h"

void genlightmaptexs(int flagmask, int flagval) {}
bool haslightmaptextures() { return false; }
void setfullbrightlevel(int level) { initlights(); }
void updatelightmap(const surfaceinfo &surface) {}
void cleanupprogresstexture() {}
void cleanuplightmaps()
{
    loopv(lightmaps) lightmaps[i].tex = lightmaps[i].offsetx = lightmaps[i].offsety = -1;
}
bool getlightmaptex(int tex, lightmaptexinfo &info) { return false; }

void check_calclight_canceled()
{
    if(!calclight_canceled) check_calclight_progress = false;
}

void show_calclight_progress()
{
    float bar = calclightprogress();
    if(tasklock) SDL_LockMutex(tasklock);
    int pages = lightmaps.length();
    if(tasklock) SDL_UnlockMutex(tasklock);
    defformatstring(text)("%d%% using %d textures", int(bar * 100), pages);
    renderprogress(bar, text);
}

void resetblobs() {}
void initdecals() {}
void cleardecals() {}
void adddecal(int type, const vec &center, const vec &surface, float radius, const bvec &color, int info) {}
