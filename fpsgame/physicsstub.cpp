// Stand-ins for collision and physics until they exist: nothing moves and
// every body fits where it stands.
#include "physicsseam.h"

bool moveplayer(physent *pl, int moveres, bool local) { return true; }
void moveragdoll(dynent *d) {}
void cleardynentcache() {}
bool entinmap(dynent *d, bool avoidplayers) { return true; }

// What the editor needs: rays meet nothing (the cursor lands where the ray
// leaves the world), no clip planes are cached, and nothing falls.
void resetclipplanes() {}
void phystest() {}
bool dropenttofloor(entity *e) { return false; }

float rayent(const vec &o, const vec &ray, float radius, int mode, int size, int &orient, int &ent)
{
    ent = -1;
    return radius;
}
