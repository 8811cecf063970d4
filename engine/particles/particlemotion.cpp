// How a particle moves and fades with its age, shared by every renderer
// that draws particles one by one or from its vertex array.
#include "particles.h"
#include "lighting.h"
#include "physics.h"

// Growth is a rate per 17 ms of age, so a particle is as big in every pass
// of a frame and at every frame rate.
static const float GROWPERIOD = 17.0f;

static float growthrate(int grow)
{
    switch(grow)
    {
        case 1: return 0.01f;
        case 2: return 0.05f;
        case 3: return 0.1f;
        case 4: return 2.0f;
        default: return 0;
    }
}

bool partrenderer::collidefloor(particle *p, const vec &o)
{
    vec floor;
    float dist = rayfloor(vec(o.x, o.y, p->val), floor, RAY_CLIPMAT, 8);
    float c = dist >= 0 ? p->val - dist : o.z - 8;
    if(o.z >= c + 1)
    {
        p->val = c + 1;
        return false;
    }
    vec dir = vec(p->o).sub(o);
    if(dir.iszero()) dir = vec(0, 0, 1);
    else dir.normalize();
    adddecal(collide, vec(o.x, o.y, c), dir, 2 * p->size, p->color, type & PT_RND4 ? (p->flags >> 5) & 3 : 0);
    return true;
}

int partrenderer::motion(particle *p, vec &o, vec &d, int &ts, bool step)
{
    o = p->o;
    d = p->d;
    if(type & PT_TRACK && p->owner) game::particletrack(p->owner, o, d);
    if(p->fade <= 5)
    {
        ts = 1;
        return 255;
    }
    int age = lastmillis - p->millis;
    float t = min(age, p->fade);
    ts = age;
    if(p->fastsplash)
    {
        o.add(vec(d).mul(t / 500.0f));
        o.z -= t * t / 10000000.0f;
        ts = int(t);
    }
    else if(p->gravity)
    {
        o.add(vec(d).mul(t / 5000.0f));
        o.z -= t * t / (10000.0f * p->gravity);
        ts = int(t);
    }
    if(step && collide && o.z < p->val && collidefloor(p, o)) return 0;
    // Most lives are short enough for the share to be worked out in 32 bits.
    if(age >= 0 && age < p->fade && p->fade < (1 << 23)) return 255 - age * 256 / p->fade;
    long long fall = (long long)age * 256 / p->fade;
    return int(max(255 - fall, 0LL));
}

float grownsize(const particle *p)
{
    float rate = growthrate(p->grow);
    if(!rate || p->fade <= 5) return p->size;
    return p->size + rate * max(lastmillis - p->millis, 0) / GROWPERIOD;
}
