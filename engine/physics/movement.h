// Collision and physics as the world code, the game module and the network
// call them: moving a body, re-deriving its floor after a received physics
// state, the moving entities' collision cache, placing a body in free space
// and turning a box by a yaw. Delivered by the physics code (physics.h holds
// the rest of it).
#ifndef KORVEX_MOVEMENT_H
#define KORVEX_MOVEMENT_H

#include "cube.h"

bool moveplayer(physent *pl, int moveres, bool local);
// Re-derives the floor of a body whose physics state came from outside.
void updatephysstate(physent *d);
void cleardynentcache();
// Places a body in free space at or near its position, raised by its eye
// height; false when no spot was found.
bool entinmap(dynent *d, bool avoidplayers);
// Turns a box centre offset and half sizes about z by yaw degrees snapped to
// 15, giving the upright box around the turned one.
void rotatebb(vec &center, vec &radius, int yaw);
// Forgets the cached collision shapes of the cells (after a rebuild).
void resetclipplanes();

#endif
