// Lighting and shadows as the octree, world and client shell call them: a
// cell's lightmap surfaces, the progress and cancelling of a lighting run,
// the light of entities, lightmap textures, shadow maps and decals.
// Delivered by the lighting code; until it exists, lightingstub.cpp, where
// every cell is fullbright.
#ifndef KORVEX_LIGHTINGSEAM_H
#define KORVEX_LIGHTINGSEAM_H

#include "cube.h"

struct cube;
struct surfaceinfo;

// Drops a cell's lightmap surfaces, gives it the shared fullbright ones,
// or copies numsurfs surfaces into a private array.
void freesurfaces(cube &c);
void brightencube(cube &c);
void newsurfaces(cube &c, const surfaceinfo *surfs, int numsurfs);
// Its timer asks long steps to show progress; a poll may cancel the run.
extern bool check_calclight_progress, calclight_canceled;
// Above 1 while a lightmap computation runs on worker threads.
extern int lightmapping;
void check_calclight_canceled();

void lightent(extentity &e, float height);
void clearlightcache(int id);
void clearlights();
void initlights();
void fixlightmapnormals();
void cleanuplightmaps();
void cleanshadowmap();
// The shadow map's smoothed peel test, read by the shadow-map variants.
extern int &smoothshadowmappeel;
void initdecals();
void cleardecals();
// A decal of a type on the faces that surface points away from, and a
// dynamic light queued for the next update (an owner carries it along).
void adddecal(int type, const vec &center, const vec &surface, float radius, const bvec &color, int info);
void queuedynlight(const vec &o, float radius, const vec &color, int fade, int peak, int flags, float initradius,
                   const vec &initcolor, physent *owner);

// What the editor needs: blob shadows starting again, full-bright
// rendering, the preview of blended faces in a world box, and computing,
// patching, clearing and dumping the lightmaps.
void resetblobs();
extern int &fullbright;
void previewblends(const ivec &bo, const ivec &bs);
void calclight(int quality);
void patchlight(int quality);
void clearlightmaps();
void dumplms();

// What the vertex-array builder needs: the direction the shadow map looks
// along (guessed from the lights on every rebuild), and the GL lightmap
// textures faces are drawn with.
extern vec shadowdir;
void guessshadowdir();
struct lightmaptexinfo
{
    int w, h, type;
    int unlitx, unlity;         // an unlit texel, -1 when there is none
};
// The lightmap texture of an index; false when there is none.
bool getlightmaptex(int tex, lightmaptexinfo &info);
// The GL texture of a lightmap id (lightmaptex.cpp), made from the map's
// pages when they changed; 0 for an id without one (cleanuplightmaps
// releases them at a GL reset).
uint lightmaptexture(int lmid);
// Makes the textures of the current pages when they are not made yet; the
// passes call it before they bind anything, as making one binds it.
void updatelightmaptexs();

// What the geometry passes need. The GL lightmap textures: entries 0..5 for
// the reserved ids (ambient, bright, dark, each a pair), then one per page
// of lightmaps (lightmaptex.cpp in the client). Geometry may be drawn with
// the bright lightmap; the ambient light's colour.
struct vtxarray;
struct LightMapTexture
{
    uint id;
    int w, h, type, unlitx, unlity;
};
extern vector<LightMapTexture> lightmaptexs;
extern bool brightengeom;
extern bvec ambientcolor;
// The shadow map and the dynamic lights of a frame, and the arrays they reach.
extern int &shadowmap;
extern int shadowmapcasters;
void rendershadowmap();
void pushshadowmap();
void popshadowmap();
bool isshadowmapreceiver(vtxarray *va);
int finddynlights();
void calcdynlightmask(vtxarray *va);
int setdynlights(vtxarray *va);
bool getdynlight(int n, vec &o, float &radius, vec &color);
// The frame's other lighting passes: dynamic lights advance, decals draw,
// and the HUD shows the shadow map while debugsm is on; shadowmapping is set
// while the shadow map renders the scene.
extern bool shadowmapping;
void updatedynlights();
void renderdecals(bool mainpass);
void viewshadowmap();

#endif
