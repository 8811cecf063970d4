// Lighting and shadows as the octree, the world, the editor, the models,
// the renderer and the client shell call them: a cell's lightmap surfaces,
// the lighting commands with their progress and cancelling, the light of
// entities and models, the lightmap textures, dynamic lights, the shadow
// map, blob shadows and decals.
#ifndef KORVEX_LIGHTING_H
#define KORVEX_LIGHTING_H

#include "cube.h"

#include <atomic>

struct cube;
struct surfaceinfo;
struct surfacenormals;
struct vtxarray;

// ---------------------------------------------------------------------------
// A cell's surfaces (cubesurfaces.cpp)

// Drops a cell's lightmap surfaces, marks its light stale (the shared
// records a stale cell holds, drawn with the map's ambient light until the
// cell is lit again), or copies numsurfs surfaces into a private array
// (unless it has one).
void freesurfaces(cube &c);
void brightencube(cube &c);
void newsurfaces(cube &c, const surfaceinfo *surfs, int numsurfs);
// The cell holds a private surface array (not none, not the stale one).
bool ownssurfaces(const cube &c);
bool stalesurfaces(const cube &c);
// dst takes src's surfaces and normals (copies of them, or the stale mark).
void copysurfaces(const cube &src, cube &dst);
// The cell's private array, made (all faces unlit) when it has none; null
// for a stale cell, which is lit again as a whole.
surfaceinfo *facesurfaces(cube &c);

// Light carried over to a face that lies within a lit one (a cell of a
// merged face, a child of a split cell): the face orient of dst with its
// corners (in the order its records hold them) takes the part of src's
// lightmap under them, with src's normals when it has them. False, and dst
// unchanged, when src's light cannot be laid onto the face that way (a
// blended or bent face, or corners outside it).
bool carrylight(cube &dst, int orient, const vec *corners, const surfaceinfo &src, const surfacenormals *srcnormals,
                const vec *srccorners);
// A solid part (at po, psize) of a solid cell (at wo, wsize, with the
// surfaces surfs): the part's faces on the cell's own take the cell's light
// under them; false when they cannot (the part is then to be lit again).
bool carrypartlight(const cube &whole, const surfaceinfo *surfs, const ivec &wo, int wsize, cube &part, const ivec &po,
                    int psize);
// A solid cell split into solid children: each takes the part of the
// parent's light under it (surfs: the parent's surfaces, now taken from
// it); a child that cannot is marked stale.
void splitlight(const cube &parent, const surfaceinfo *surfs, cube *children);

// ---------------------------------------------------------------------------
// Lighting runs (lightdriver.cpp)

// Its timer asks long steps to show progress; a poll may cancel the run.
extern std::atomic<bool> check_calclight_progress, calclight_canceled;
// The number of lighting workers while a run works (1 inline, more on
// threads), 0 otherwise; model loading refuses new models above 1.
extern int lightmapping;
void check_calclight_canceled();
// Computing all lightmaps, or those of unlit cells only (quality -1..1).
void calclight(int quality);
void patchlight(int quality);
// Lights the cells whose light edits made stale, with nothing on screen;
// each cell relit adds its world box (minimum, maximum) to relit. The
// number of cells relit, or -1 when the pages were added to, so that all
// arrays must be built again.
int relightstale(vector<ivec> &relit);
// Which set of pages the cells' surfaces name: it changes whenever the
// pages are made anew (a lighting run, a map reset), so that surfaces kept
// aside (the editor's undo steps) know whether their pages still hold them.
extern int lightpageset;
// Removing all lightmaps (edit mode only), and writing each page as a PNG
// file "lightmap_MAP_N.png" in the home directory.
void clearlightmaps();
void dumplms();
extern int &lightthreads;
// The ambient light's colour, a floor for all lighting.
extern bvec ambientcolor;

// ---------------------------------------------------------------------------
// Lights and the light cache (lightcache.cpp)

// The static light at a point (colour up to 1.5 per channel, direction
// towards it); t is an entity its shadow rays ignore, ambient a floor.
void lightreaching(const vec &target, vec &color, vec &dir, bool fast = false, extentity *t = nullptr,
                   float ambient = 0.4f);
void lightent(extentity &e, float height = 8);
void updateentlighting();
// The sun's entity or the strongest light facing dir at a point, or null.
const extentity *brightestlight(const vec &target, const vec &dir);
// The light list of the cache column of world point x, y (entity indices).
const vector<int> &checklightcache(int x, int y);
void clearlightcache(int id = -1);
// Between lightmapped and full-bright drawing (new maps, loads, edit mode).
void clearlights();
void initlights();
extern int &fullbright, &fullbrightlevel;
// Geometry is drawn with the bright lightmap.
extern bool brightengeom;
// The sun: its colour variable (0 for none) and direction.
extern int &sunlight;
extern vec sunlightdir;

// ---------------------------------------------------------------------------
// Pages and their textures (lightmap.cpp, lightmaptex.cpp)

void fixlightmapnormals();
void cleanuplightmaps();
struct lightmaptexinfo
{
    int w, h, type;
    int unlitx, unlity;         // an unlit texel, -1 when there is none
};
// The lightmap texture of an index; false when there is none.
bool getlightmaptex(int tex, lightmaptexinfo &info);
// The GL texture of a lightmap texture index, made from the map's pages
// when they changed; 0 for an index without one.
uint lightmaptexture(int tex);
// Makes the textures of the current pages when they are not made yet; the
// passes call it before they bind anything, as making one binds it.
void updatelightmaptexs();
// The GL lightmap textures: entries 0..5 for the reserved ids (ambient,
// bright, dark, each a pair), then the textures that hold the pages.
struct LightMapTexture
{
    uint id;
    int w, h, type, unlitx, unlity;
};
extern vector<LightMapTexture> lightmaptexs;

// ---------------------------------------------------------------------------
// The editor's blend painting (lightpreview.cpp): the blended faces in a
// world box get preview lightmaps at once.

void previewblends(const ivec &bo, const ivec &bs);

// ---------------------------------------------------------------------------
// Dynamic lights (dynlight.cpp)

enum { DL_SHRINK = 1 << 0, DL_EXPAND = 1 << 1, DL_FLASH = 1 << 2 };
// A light for the coming frames (owner: a body it follows, or null), and
// the same queued for the next update (the scripts' lights).
void adddynlight(const vec &o, float radius, const vec &color, int fade = 0, int peak = 0, int flags = 0,
                 float initradius = 0, const vec &initcolor = vec(0, 0, 0), physent *owner = nullptr);
void queuedynlight(const vec &o, float radius, const vec &color, int fade, int peak, int flags, float initradius,
                   const vec &initcolor, physent *owner);
void cleardynlights();
void updatedynlights();
int finddynlights();
void calcdynlightmask(vtxarray *va);
int setdynlights(vtxarray *va);
bool getdynlight(int n, vec &o, float &radius, vec &color);
// Adds the dynamic light reaching a point to color (hud: at the lights'
// HUD positions).
void dynlightreaching(const vec &target, vec &color, vec &dir, bool hud = false);

// ---------------------------------------------------------------------------
// The shadow map (shadowdir.cpp, shadowmap.cpp)

// The direction the shadow map looks along (guessed from the lights on
// every rebuild); the vertex-array builder marks faces by it.
extern vec shadowdir;
void guessshadowdir();
void setshadowdir(int angle);
extern int &shadowmap;
// The casters of the last map (a read-only engine variable).
extern int &shadowmapcasters;
// World to shadow-map texture coordinates of this frame's map.
extern glmatrixf shadowmapmatrix;
// What draws the casters into the map: the game's models by default.
extern void (*shadowmapcasterpass)();
// Set while the shadow map draws the casters (models then draw with the
// shadowmapcaster shader).
extern bool shadowmapping;
// The shadow map's smoothed peel test, read by the shadow-map variants.
extern int &smoothshadowmappeel;
bool isshadowmapcaster(const vec &o, float rad);
bool addshadowmapcaster(const vec &o, float xyrad, float zrad);
bool isshadowmapreceiver(vtxarray *va);
void rendershadowmap();
void pushshadowmap();
void popshadowmap();
// The debug view of the map at the HUD's origin; the height it took (0 when
// there is no map).
int viewshadowmap();
void cleanshadowmap();

// ---------------------------------------------------------------------------
// Blob shadows (blob.cpp)

enum { BLOB_STATIC = 0, BLOB_DYNAMIC };
extern int &showblobs;
void initblobs(int type = -1);
void resetblobs();
void renderblob(int type, const vec &o, float radius, float fade = 1);
void flushblobs();

// ---------------------------------------------------------------------------
// Decals (decal.cpp)

enum { DECAL_SCORCH = 0, DECAL_BLOOD, DECAL_BULLET, DECAL_DECAL };
void initdecals();
void cleardecals();
// A decal of a type on the faces that surface points away from.
void adddecal(int type, const vec &center, const vec &surface, float radius, const bvec &color = bvec(0xFF, 0xFF, 0xFF),
              int info = 0);
void renderdecals(bool mainpass);

#endif
