// What the passes of the world renderer need of visibility: the view volume
// and the cube and sphere tests against it (with distance fog), the visible
// list of vertex arrays, the hardware occlusion queries in their two
// alternating pools, the per-array occlusion decision of the opaque pass and
// the box test of the models. The camera's further matrix services (the
// projection stack, polygon offset, the environment matrix, the avatar's
// place) are here too, since the same passes call them.
#ifndef KORVEX_RENDERCULL_H
#define KORVEX_RENDERCULL_H

#include "cube.h"

struct vtxarray;

// ---------------------------------------------------------------------------
// The camera's matrices (renderview.cpp)

// The inverses of the model-view and the combined matrix of this view;
// readmatrices writes them with the others.
extern glmatrixf invmvmatrix, invmvpmatrix;
// The view's base matrix: the engine's z-up world turned into GL eye
// space, before the camera's turns and place.
extern const float viewmatrix[16];
// The texture matrix of environment mapping: eye-space directions back to
// world space.
extern glmatrixf envmatrix;
// The glare scene is being drawn (the reflection views' state is the
// environment's, environment.h).
extern bool glaring;
// The depth scale of the first-person avatar's projection.
extern float &avatardepth;

// Where the cursor points in the world (the targeting of the game).
void findorientation();
// The camera is not the player's own view.
bool isthirdperson();
// The world point that a point drawn with the avatar's field of view shows
// at the same place on screen, dist from the camera.
vec calcavatarpos(const vec &pos, float dist);
// A projection matrix in place of the current one until popprojection; the
// default keeps the current one. Only one GL stack level is used: a nested
// pop returns to the outermost push's matrix.
extern const glmatrixf dummymatrix;
void pushprojection(const glmatrixf &m = dummymatrix);
void popprojection();
// Decals and outlines drawn over surfaces: GL polygon offset, or with
// depthoffset a shift of the projection's depth (one pushed matrix).
extern float &polygonoffsetfactor, &polygonoffsetunits, &depthoffset;
void enablepolygonoffset(uint type);
void disablepolygonoffset(uint type);
void setenvmatrix();
// Depth of the projection override, 0 when every push is popped.
int projectiondepth();

// ---------------------------------------------------------------------------
// The view volume (rendercull.cpp)

// Five planes (left, right, bottom, top, near), unit normals, positive
// inside; vfcDnear/vfcDfar give the offsets from a cube's minimum corner to
// its nearest and farthest corner along each plane, per unit of size.
extern plane vfcP[5];
extern float vfcDfog, vfcDnear[5], vfcDfar[5];
// The fog's end distance in air.
extern int &fog;

// The planes of the current combined matrix over the screen rectangle
// bbmin..bbmax (normalised device coordinates); with z >= 0 mirrored at the
// plane of height z.
void setvfcP(float z = -1, const vec &bbmin = vec(-1, -1, -1), const vec &bbmax = vec(1, 1, 1));
void calcvfcD();
void savevfcP();
void restorevfcP();
// VFC_FULL_VISIBLE .. VFC_NOT_VISIBLE of a cube and of a sphere.
int isvisiblecube(const ivec &o, int size);
bool isfoggedsphere(float rad, const vec &cv);
bool isfoggedcube(const ivec &o, int size);
// Wholly outside one of the five planes.
bool ishiddencube(const ivec &o, int size);
// The recursive frustum and visibility-set walk over a list of arrays and
// their children.
void findvisiblevas(vector<vtxarray *> &vas, bool resetocclude = false);
// Whether a box lies wholly where the arrays are fogged, culled or found
// hidden by box queries.
bool bboccluded(const ivec &bo, const ivec &br);
// Arrays in view with geometry, and those of them the occlusion decision
// kept from being drawn, this frame.
extern int vaoccluded;

// The arrays a geometry pass walks (renderreflect.cpp): in a water
// reflection the reflected list, nearest first, linked through rnext;
// in every other view the visible list.
extern vtxarray *reflectedva;
vtxarray *firstviewva();
vtxarray *nextviewva(vtxarray *va);

// ---------------------------------------------------------------------------
// Occlusion queries (occlusion.cpp)

struct occludequery
{
    void *owner;        // the object that issued it; not owned
    uint id;            // the GL query name, made on first use
    int fragments;      // -1 until read, then the samples that passed
};

enum { MAXQUERY = 2048 };

extern int &oqfrags, &oqwait, &oqdist, &oqgeom, &oqgroups, &zpass;

// Queries handed out in this frame.
int getnumqueries();
// Starts the next frame's pool; last frame's stays readable.
void flipqueries();
// A query of the current pool for owner, or null when the pool is spent.
occludequery *newquery(void *owner);
// True when the query saw fewer than oqfrags samples: hidden. An unfinished
// query with nowait (or oqwait 0) counts as visible.
bool checkquery(occludequery *query, bool nowait = false);
// Deletes the GL query names of both pools (GL reset).
void clearqueries();
// Samples-passed counting around what the caller draws.
void startquery(occludequery *query);
void endquery(occludequery *query);
// The camera-facing faces of the box at bo of size br, as quads.
void drawbb(const ivec &bo, const ivec &br, const vec &camera);
// The box of an array (bbmin..bbmax when full, else its geometry box) under
// its query. Colour and depth writes must be off: the caller's render state
// turns them off, so that its record of the GL state stays true.
void drawquerybox(occludequery *query, vtxarray *va, bool full);
// The boxes of this frame's groups of arrays kept hidden, each group under
// its query, with colour and depth writes off as for drawquerybox.
bool hasquerygroups();
void drawquerygroups();

// The occlusion decision of the opaque pass, for the arrays of visibleva
// that have geometry. beginocclusion starts the pass: in the main view (no
// reflection, refraction, cube map or glare) it flips the pools, and it says
// whether queries and the depth pass are used. occlusionstep decides one
// array: OCCLUSION_DRAW means draw it, inside va->query when that is set,
// with nothing else in the query; OCCLUSION_BOX that it is not drawn and
// its box must be drawn under its query with drawquerybox(va->query, va,
// true); OCCLUSION_SKIP that it is not drawn (its box, if any, goes with
// its group's in drawquerygroups, once the pass's geometry is down). After
// a depth pass, redecideocclusion decides each array again from this
// frame's queries: true means draw it in the colour pass.
struct occlusionpass
{
    bool queries;       // hardware queries are used in this pass
    bool depthpass;     // with a depth-only pass first
};
enum { OCCLUSION_DRAW = 0, OCCLUSION_BOX, OCCLUSION_SKIP };
occlusionpass beginocclusion();
int occlusionstep(const occlusionpass &pass, vtxarray *va);
bool redecideocclusion(vtxarray *va);

#endif
