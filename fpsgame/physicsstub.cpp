// Stand-ins for collision and physics until they exist: nothing moves,
// every body fits where it stands, a point is in a cell's clip shape when it
// is inside every plane, and boxes turn about z. Weak, so the physics
// definitions replace them at link time.
#include "game.h"
#include "world.h"

#define STANDIN __attribute__((weak))

STANDIN bool moveplayer(physent *pl, int moveres, bool local) { return true; }
STANDIN void moveragdoll(dynent *d) {}
STANDIN void cleardynentcache() {}
STANDIN bool entinmap(dynent *d, bool avoidplayers) { return true; }

STANDIN bool pointincube(const clipplanes &p, const vec &v)
{
    if(fabsf(v.x - p.o.x) > p.r.x || fabsf(v.y - p.o.y) > p.r.y || fabsf(v.z - p.o.z) > p.r.z) return false;
    loopi(p.size) if(p.p[i].dist(v) > 1e-3f) return false;
    return true;
}

STANDIN void rotatebb(vec &center, vec &radius, int yaw)
{
    yaw %= 360;
    if(yaw < 0) yaw += 360;
    float c = cosf(yaw * RAD), s = sinf(yaw * RAD);
    vec old = center, r = radius;
    center.x = old.x * c - old.y * s;
    center.y = old.x * s + old.y * c;
    radius.x = fabsf(r.x * c) + fabsf(r.y * s);
    radius.y = fabsf(r.y * c) + fabsf(r.x * s);
}

// Nothing moves, so a body's state stays as the record says. Not weak: the
// physics code removes it from here when it defines its own.
void updatephysstate(physent *d) {}
