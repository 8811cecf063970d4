// Collision and physics: whether a body fits where it stands, what a ray
// hits first, the placement helpers, and the fixed-step movement integrator.
// Every collision test answers true for free space; the reason for a blocked
// answer is left in wall, inside and hitplayer. Main thread only, except the
// shadow rays that lighting workers cast through a cache of their own.
#ifndef KORVEX_PHYSICS_H
#define KORVEX_PHYSICS_H

#include "cube.h"
#include "octa.h"

// The game's player, which the sound service takes by pointer only.
struct fpsent;

// ---------------------------------------------------------------------------
// Collision outputs and the closed-form primitives (collideprims.cpp)

extern vec wall;          // outward normal of the surface that blocked
extern bool inside;       // an overlap met in which no face blocked the motion
extern physent *hitplayer; // the body that blocked

bool rectcollide(physent *d, const vec &dir, const vec &o, float xr, float yr, float hi, float lo, uchar visible = 0xFF);
bool ellipserectcollide(physent *d, const vec &dir, const vec &o, const vec &center, float yaw, float xr, float yr,
                        float hi, float lo);
bool ellipsecollide(physent *d, const vec &dir, const vec &o, const vec &center, float yaw, float xr, float yr,
                    float hi, float lo);

// ---------------------------------------------------------------------------
// The world search (octacollide.cpp)

bool collide(physent *d, const vec &dir = vec(0, 0, 0), float cutoff = 0.0f, bool playercol = true);

// ---------------------------------------------------------------------------
// Map models and moving bodies (entcollide.cpp)

extern int &dynentsize;

bool mmcollide(physent *d, const vec &dir, const octaentities &oc);
bool plcollide(physent *d, const vec &dir);
const vector<physent *> &checkdynentcache(int x, int y);
void updatedynentcache(physent *d);
bool platformcollide(physent *d, physent *o, const vec &dir, float margin = 0);

bool overlapsdynent(const vec &o, float radius);

// ---------------------------------------------------------------------------
// Clip-plane cache and rays (raycube.cpp)

enum
{
    RAY_BB = 1,
    RAY_POLY = 3,
    RAY_ALPHAPOLY = 7,
    RAY_ENTS = 9,
    RAY_CLIPMAT = 16,
    RAY_SKIPFIRST = 32,
    RAY_EDITMAT = 64,
    RAY_SHADOW = 128,
    RAY_PASS = 256,
    RAY_SKIPSKY = 512
};

extern vec hitsurface;
extern float hitentdist;
extern int hitent, hitorient;

struct ShadowRayCache;

clipplanes &getclipplanes(const cube &c, const ivec &o, int size);
// Gives the shared cache of cell shapes this many slots (rounded up to a
// power of two), all of them empty; answers how many it had.
int setclipcacheslots(int slots);
// The faces of a solid cell that are not covered, cached like its shape.
uchar getsolidvisibility(const cube &c, const ivec &o, int size);
float raycube(const vec &o, const vec &ray, float radius = 0, int mode = RAY_CLIPMAT, int size = 0, extentity *t = nullptr);
float raycubepos(const vec &o, const vec &ray, vec &hitpos, float radius = 0, int mode = RAY_CLIPMAT, int size = 0);
bool raycubelos(const vec &o, const vec &dest, vec &hitpos);
float rayfloor(const vec &o, vec &floor, int mode = 0, float radius = 0);
float rayent(const vec &o, const vec &ray, float radius, int mode, int size, int &orient, int &ent);
float shadowray(const vec &o, const vec &ray, float radius, int mode, extentity *t = nullptr);
float shadowray(ShadowRayCache *cache, const vec &o, const vec &ray, float radius, int mode, extentity *t = nullptr);
ShadowRayCache *newshadowraycache();
void freeshadowraycache(ShadowRayCache *&cache);
void resetshadowraycache(ShadowRayCache *cache);

// ---------------------------------------------------------------------------
// Map-model triangles (bih.cpp)

bool mmintersect(const extentity &e, const vec &o, const vec &ray, float maxdist, int mode, float &dist);

// ---------------------------------------------------------------------------
// Placement and the physics variables (placement.cpp)

extern int &maxroll, &floatspeed, &physinterp;
extern float &straferoll;
// (cosine, sine) of 15 * floor(i / 15) degrees; mmrots[yaw + 7] snaps a
// yaw of 0..360 to the nearest multiple of 15.
extern vec2 mmrots[375];

bool droptofloor(vec &o, float radius, float height);
void dropenttofloor(entity *e);
float dropheight(entity &e);
bool movecamera(physent *pl, const vec &dir, float dist, float stepdist);
void avoidcollision(physent *d, const vec &dir, physent *obstacle, float space);
void vecfromyawpitch(float yaw, float pitch, int move, int strafe, vec &m);
void phystest();

// ---------------------------------------------------------------------------
// The movement integrator (physics.cpp) and one collision sub-step
// (moveresponse.cpp)

const float STAIRHEIGHT = 4.1f;
const float FLOORZ = 0.867f;
const float SLOPEZ = 0.5f;
const float WALLZ = 0.2f;

extern float GRAVITY;
extern int physsteps, physframetime, lastphysframe;

bool moveplayer(physent *pl, int moveres, bool local, int curtime);
void modifyvelocity(physent *pl, bool local, bool water, bool floating, int curtime);
void modifygravity(physent *pl, bool water, int curtime);
void interppos(physent *pl);
bool bounce(physent *d, float secs, float elasticity, float waterfric);
bool bounce(physent *d, float elasticity, float waterfric);
bool moveplatform(physent *p, const vec &dir);
void physicsframe();
// Whether a velocity from outside (a script, the network) may be taken.
bool validvelocity(const vec &v);

bool move(physent *d, vec &dir);
bool trystepup(physent *d, vec &dir, const vec &obstacle, float maxstep, const vec &floor);
bool trystepdown(physent *d, vec &dir, bool init = false);
bool trystepdown(physent *d, vec &dir, float step, float xy, float z, bool init = false);
bool findfloor(physent *d, bool collided, const vec &obstacle, bool &slide, vec &floor);
void slideagainst(physent *d, vec &dir, const vec &obstacle, bool foundfloor, bool slidecollide);
void switchfloor(physent *d, vec &dir, const vec &floor);
void landing(physent *d, vec &dir, const vec &floor, bool collided);
void falling(physent *d, vec &dir, const vec &floor);
void recalcdir(physent *d, const vec &oldvel, vec &dir);

// ---------------------------------------------------------------------------
// Services of other subsystems the physics code calls.

extern int &thirdperson;
namespace game
{
    // The game module's hooks of the movement code.
    void physicstrigger(physent *d, bool local, int floorlevel, int waterlevel, int material);
    bool intersect(dynent *d, const vec &from, const vec &to);
    void particletrack(physent *owner, vec &o, vec &d);
    void playsoundc(int sound, fpsent *d);
}

#endif
