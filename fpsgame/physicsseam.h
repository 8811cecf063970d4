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

#endif
