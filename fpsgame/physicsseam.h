// Collision and physics as the world code and the game module call them:
// moving a body, a ragdoll, the moving entities' collision cache, and
// placing a body in free space. Delivered by the physics code; until it
// exists, physicsstub.cpp, where nothing moves.
#ifndef KORVEX_PHYSICSSEAM_H
#define KORVEX_PHYSICSSEAM_H

#include "cube.h"

bool moveplayer(physent *pl, int moveres, bool local);
void moveragdoll(dynent *d);
void cleardynentcache();
bool entinmap(dynent *d, bool avoidplayers);

// What the editor needs: the ray mode bits, and the ray through the octree
// that also meets entity selection boxes (the hit entity's box face in
// orient, its index in ent, -1 for none); the clip-plane cache starting
// again; the collision self-test; dropping an entity onto the floor.
enum
{
    RAY_BB = 1, RAY_POLY = 3, RAY_ALPHAPOLY = 7, RAY_ENTS = 9, RAY_CLIPMAT = 16, RAY_SKIPFIRST = 32,
    RAY_EDITMAT = 64, RAY_SHADOW = 128, RAY_PASS = 256, RAY_SKIPSKY = 512
};
float rayent(const vec &o, const vec &ray, float radius, int mode, int size, int &orient, int &ent);
void resetclipplanes();
void phystest();
bool dropenttofloor(entity *e);

// What the world family needs: line of sight, the distance along a ray and
// down to the floor, whether a body fits where it stands (and which body it
// hit when not), moving a body out of another's way, and the gravity.
bool raycubelos(const vec &o, const vec &dest, vec &hitpos);
float raycubepos(const vec &o, const vec &ray, vec &hitpos, float radius, int mode, int size);
float rayfloor(const vec &o, vec &floor, int mode, float radius);
bool collide(physent *d, const vec &dir, float cutoff, bool playercol);
void avoidcollision(physent *d, const vec &dir, physent *obstacle, float space);
extern physent *hitplayer;
extern float GRAVITY;

#endif
