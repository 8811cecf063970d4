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

// What the world family needs: nothing blocks a ray or a body.
physent *hitplayer = nullptr;
float GRAVITY = 200.0f;

bool raycubelos(const vec &o, const vec &dest, vec &hitpos)
{
    hitpos = dest;
    return true;
}

float raycubepos(const vec &o, const vec &ray, vec &hitpos, float radius, int mode, int size)
{
    float dist = radius > 0 ? radius : 0;
    hitpos = vec(ray).mul(dist).add(o);
    return dist;
}

float rayfloor(const vec &o, vec &floor, int mode, float radius)
{
    if(o.z <= 0) return -1;
    floor = vec(0, 0, 1);
    return o.z;
}

bool collide(physent *d, const vec &dir, float cutoff, bool playercol)
{
    hitplayer = nullptr;
    return true;
}

void avoidcollision(physent *d, const vec &dir, physent *obstacle, float space) {}
