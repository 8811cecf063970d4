// Stand-ins for collision and physics until they exist: nothing moves and
// every body fits where it stands.
#include "physicsseam.h"

bool moveplayer(physent *pl, int moveres, bool local) { return true; }
void moveragdoll(dynent *d) {}
void cleardynentcache() {}
bool entinmap(dynent *d, bool avoidplayers) { return true; }
