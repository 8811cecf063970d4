// Stand-ins for movement, ragdolls and the moving entities' collision cache
// until collision and physics exist: nothing moves. Weak, so the physics
// definitions replace them at link time.
#include "game.h"

#define STANDIN __attribute__((weak))

STANDIN bool moveplayer(physent *pl, int moveres, bool local) { return true; }
STANDIN void moveragdoll(dynent *d) {}
STANDIN void cleardynentcache() {}
