// Placing and aiming bodies: a free spot for a spawning body, dropping a
// point or an entity onto the floor, a camera moved in checked steps, a body
// pushed out of another, view angles as directions; and the physics module's
// variables and yaw table.
#include "cube.h"
#include "localplayer.h"
#include "physics.h"
#include "movement.h"

// Registered in this order at start-up: the dynent cache size (with the
// cache), the yaw table, then the variables below.
vec2 mmrots[375];

namespace
{
    struct mmrotsinit
    {
        // Quarter turns get exact values, because the cosine of a rounded 90 degrees is a tiny
        // nonzero float that would leave axis-aligned yaws slightly tilted.
        mmrotsinit()
        {
            loopi(375)
            {
                int deg = 15 * (i / 15);
                float c, s;
                switch(deg % 360)
                {
                    case 0: c = 1; s = 0; break;
                    case 90: c = 0; s = 1; break;
                    case 180: c = -1; s = 0; break;
                    case 270: c = 0; s = -1; break;
                    default:
                        c = float(cos(deg * M_PI / 180));
                        s = float(sin(deg * M_PI / 180));
                }
                mmrots[i] = vec2(c, s);
            }
        }
    } initmmrots;
}

VARP(maxroll, 0, 3, 20);
FVAR(straferoll, 0, 0.033f, 90);
VAR(floatspeed, 10, 100, 1000);
VAR(physinterp, 0, 1, 1);

// Yaw 0 faces +y and yaw 90 faces -x. Pitch scales only the move part, so strafing stays level.
// The result isn't normalised: move and strafe both 1 at pitch 0 give length 1.41.
void vecfromyawpitch(float yaw, float pitch, int move, int strafe, vec &m)
{
    if(move)
    {
        m.x = move * -sinf(RAD * yaw);
        m.y = move * cosf(RAD * yaw);
    }
    else m.x = m.y = 0;
    if(pitch)
    {
        m.x *= cosf(RAD * pitch);
        m.y *= cosf(RAD * pitch);
        m.z = move * sinf(RAD * pitch);
    }
    else m.z = 0;
    if(strafe)
    {
        m.x += strafe * cosf(RAD * yaw);
        m.y += strafe * sinf(RAD * yaw);
    }
}

bool entinmap(dynent *d, bool avoidplayers)
{
    // The caller passes the position of the feet; from here on o is at eye level, and it stays
    // raised even when the search fails.
    d->o.z += d->eyeheight;
    vec orig = d->o;
    auto place = [&]() {
        // Position and interpolation state are set together, so no offset from an earlier position
        // survives the placement.
        d->newpos = d->o;
        d->deltapos = vec(0, 0, 0);
    };
    // Offsets grow with every failure: at most 2 units at first, 1996 at last.
    for(int tries = 1;; tries++)
    {
        // A true answer from collide isn't enough: inside also marks an overlap in which no face
        // blocked.
        if(collide(d, vec(0, 0, 0), 0, true) && !inside)
        {
            place();
            return true;
        }
        if(tries >= 999) break;
        d->o = orig;
        // The mask keeps the int non-negative, so the remainder is 0 to 20 and the factor -10 to
        // 10. Each try starts from orig, so offsets don't add up.
        loopi(3) d->o[i] += float((int(randomMT() & 0xFFFFFF) % 21 - 10) * tries / 5);
    }
    d->o = orig;
    place();
    conoutf(CON_WARN, "can't find entity spawn spot! (%.1f, %.1f, %.1f)", d->o.x, d->o.y, d->o.z);
    return false;
}

// Rounding the step count up keeps each step within stepdist for a unit dir: 10 units at 4 become
// 3 steps of 3.33. When blocked, pl stays at its last free position.
bool movecamera(physent *pl, const vec &dir, float dist, float stepdist)
{
    if(!(dist > 0) || !(stepdist > 0)) return true;
    float fsteps = ceilf(dist / stepdist);
    // A step count no int holds would never end; such a move is refused.
    if(!(fsteps < 1e6f)) return false;
    int steps = int(fsteps);
    vec d(dir);
    d.mul(dist / steps);
    loopi(steps)
    {
        vec oldpos(pl->o);
        pl->o.add(d);
        if(!collide(pl, vec(0, 0, 0), 0, false))
        {
            pl->o = oldpos;
            return false;
        }
    }
    return true;
}

namespace
{
    // One body is made on first use and shared by later drops, so position and extents must be set
    // anew for each.
    physent *dropbody()
    {
        static physent *body = nullptr;
        if(!body)
        {
            body = new physent;
            body->type = ENT_CAMERA;
            body->collidetype = COLLIDE_AABB;
            body->vel = vec(0, 0, -1);
        }
        return body;
    }

    bool insideworld(const vec &o)
    {
        return o.x >= 0 && o.x < worldsize && o.y >= 0 && o.y < worldsize && o.z >= 0 && o.z < worldsize;
    }
}

// Writes o only on success. It then holds the last free position, up to one unit above the point
// of contact.
bool droptofloor(vec &o, float radius, float height)
{
    physent *d = dropbody();
    d->o = o;
    if(!insideworld(d->o))
    {
        // A start above the world is lowered to just under its top; the second test still refuses
        // x or y outside.
        if(!(d->o.z >= worldsize)) return false;
        d->o.z = worldsize - 0.001f;
        if(!insideworld(d->o)) return false;
    }
    vec v(0.0001f, 0.0001f, -1);
    // A miss returns the full radius, which ends the drop before any stepping.
    if(raycube(d->o, v, float(worldsize), RAY_CLIPMAT) >= worldsize) return false;
    d->radius = d->xradius = d->yradius = d->aboveeye = radius;
    d->eyeheight = height;
    // Here false is the wanted answer: something stopped the fall.
    if(!movecamera(d, vec(0, 0, -1), float(worldsize), 1))
    {
        o = d->o;
        return true;
    }
    return false;
}

float dropheight(entity &e)
{
    switch(e.type)
    {
        case ET_PARTICLES:
        case ET_MAPMODEL: return 0.0f;
        default: return 4.0f;
    }
}

void dropenttofloor(entity *e)
{
    droptofloor(e->o, 1.0f, dropheight(*e));
}

// The obstacle's box is grown by d's extents, so d can be treated as a point. It leaves through
// the first face reached along dir: gaps of 2 at speed 0.5 and 3 at speed 1 give distances 4 and
// 3, so it moves 3.
void avoidcollision(physent *d, const vec &dir, physent *obstacle, float space)
{
    float rad = obstacle->radius + d->radius;
    vec bbmin(obstacle->o);
    bbmin.x -= rad;
    bbmin.y -= rad;
    bbmin.z -= obstacle->eyeheight + d->aboveeye;
    bbmin.sub(space);
    vec bbmax(obstacle->o);
    bbmax.x += rad;
    bbmax.y += rad;
    bbmax.z += obstacle->aboveeye + d->eyeheight;
    bbmax.add(space);
    loopi(3) if(!(d->o[i] > bbmin[i] && d->o[i] < bbmax[i])) return;
    float mindist = 1e16f;
    loopi(3) if(dir[i] != 0)
    {
        float dist = ((dir[i] > 0 ? bbmax[i] : bbmin[i]) - d->o[i]) / dir[i];
        mindist = min(mindist, dist);
    }
    // With a zero dir mindist keeps its start value, and d stays put.
    if(mindist >= 0.0f && mindist < 1e15f) d->o.add(vec(dir).mul(mindist));
}

void phystest()
{
    // Indexed by physstate, so the order must match that enumeration.
    static const char *const states[] = { "float", "fall", "slide", "slope", "floor", "step up", "step down", "bounce" };
    auto line = [&](const char *who, const physent *d) {
        if(!d) return;
        printf("PHYS(%s): %s, air %d, floor: (%f, %f, %f), vel: (%f, %f, %f), g: (%f, %f, %f)\n", who,
               d->physstate < 8 ? states[d->physstate] : "?", d->timeinair, d->floor.x, d->floor.y, d->floor.z,
               d->vel.x, d->vel.y, d->vel.z, d->falling.x, d->falling.y, d->falling.z);
    };
    line("pl", player);
    line("cam", camera1);
}
