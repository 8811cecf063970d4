// Collision with the two other kinds of obstacle: map models linked into the
// octree nodes a body reaches, and the other moving bodies, found through a
// cache of vertical columns that lists them; and the turning of a box by a
// yaw snapped to 15 degrees.
#include "cube.h"
#include "entities.h"
#include "gamehooks.h"
#include "logicentity.h"
#include "mpr.h"
#include "octa.h"
#include "physics.h"
#include "movement.h"

namespace
{
    // One slot of a direct-mapped table. Its list counts only while x, y and frame all match the
    // column asked for and the current dynentframe; otherwise the slot is stale and gets refilled.
    struct dynentcacheentry
    {
        int x, y;
        uint frame;
        vector<physent *> dynents;
    };

    const int DYNENTCACHESIZE = 1024;
    dynentcacheentry *dynentcache = nullptr;
    // Starts at 1 because frame 0 marks a slot that was never filled.
    uint dynentframe = 1;

    dynentcacheentry *cacheentries()
    {
        if(!dynentcache)
        {
            dynentcache = new dynentcacheentry[DYNENTCACHESIZE];
            loopi(DYNENTCACHESIZE)
            {
                dynentcache[i].x = dynentcache[i].y = 0;
                dynentcache[i].frame = 0;
            }
        }
        return dynentcache;
    }

    struct cachefree
    {
        ~cachefree()
        {
            delete[] dynentcache;
            dynentcache = nullptr;
        }
    } freecache;

    dynentcacheentry &entryfor(int x, int y)
    {
        // Column (3, 5) gives k = 6 and slot 192, and so does (5, 3). Columns that share a slot
        // evict each other, which costs a refill but never a wrong list, since validentry compares
        // x and y.
        int k = x ^ y;
        return cacheentries()[((k << 5) + (k >> 5)) & (DYNENTCACHESIZE - 1)];
    }

    bool validentry(const dynentcacheentry &e, int x, int y) { return e.x == x && e.y == y && e.frame == dynentframe; }

    // Whether a body's horizontal box reaches into column (x, y).
    bool incolumn(const physent *b, int x, int y)
    {
        float x0 = float(x << dynentsize), x1 = x0 + float(1 << dynentsize),
              y0 = float(y << dynentsize), y1 = y0 + float(1 << dynentsize);
        // Touching a border is not enough: with dynentsize 7, column 1 spans 128 to 256, and a
        // body at x 120 with radius 8 stays out of it.
        return !(x0 >= b->o.x + b->radius || x1 <= b->o.x - b->radius || y0 >= b->o.y + b->radius ||
                 y1 <= b->o.y - b->radius);
    }

    // The columns under a position and radius, x outer and y inner.
    template<class F>
    void loopcolumns(const vec &o, float r, F f)
    {
        // Infinite or NaN values would make the integer conversions below undefined, so such a
        // body visits no column.
        if(!std::isfinite(o.x) || !std::isfinite(o.y) || !std::isfinite(r)) return;
        int ws = worldsize - 1;
        int x0 = max(int(clamp(o.x - r, -1.0f, float(ws))), 0) >> dynentsize,
            x1 = min(int(clamp(o.x + r, 0.0f, float(ws))), ws) >> dynentsize,
            y0 = max(int(clamp(o.y - r, -1.0f, float(ws))), 0) >> dynentsize,
            y1 = min(int(clamp(o.y + r, 0.0f, float(ws))), ws) >> dynentsize;
        // A false from f ends the whole walk, not just the inner loop.
        for(int x = x0; x <= x1; x++)
            for(int y = y0; y <= y1; y++)
                if(!f(x, y)) return;
    }

    // The collision outcome of a portal-refinement contact: blocked on the
    // face the motion presses into, else an overlap that blocks nothing.
    template<class A, class B>
    bool contactcollide(const A &a, const B &b, const vec &dir)
    {
        vec cp;
        if(!mpr::collide(a, b, nullptr, nullptr, &cp)) return true;
        // The contact is taken relative to b's centre. A body at rest is treated as pressing
        // straight toward that centre, so that a face can still be found.
        vec wn = vec(cp).sub(b.center()), wdir = dir.iszero() ? vec(wn).neg() : dir;
        wall = b.contactface(wn, wdir);
        if(!wall.iszero()) return false;
        inside = true;
        return true;
    }

    // The same decision as contactcollide, but wall and inside keep their values, so a caller can
    // probe without disturbing the last collision.
    template<class A, class B>
    bool contactfree(const A &a, const B &b, const vec &dir)
    {
        vec cp;
        if(!mpr::collide(a, b, nullptr, nullptr, &cp)) return true;
        vec wn = vec(cp).sub(b.center()), wdir = dir.iszero() ? vec(wn).neg() : dir;
        return b.contactface(wn, wdir).iszero();
    }

    // A yaw snapped to the multiple of 15 degrees toward which the map-model
    // collision turns a box (remainders keep the dividend's sign).
    int snapyaw(int yaw) { return (yaw + 7) - (yaw + 7) % 15; }

    bool modelcollide(physent *d, const vec &dir, const extentity &e, model *m, CLogicEntity *entity)
    {
        vec center, radius;
        // The centre is an offset from the entity's origin in the model's unturned frame; each
        // branch below applies the yaw itself.
        m->collisionbox(0, center, radius, entity);
        switch(d->collidetype)
        {
            case COLLIDE_OBB:
            {
                mpr::EntOBB a(d);
                int yaw = snapyaw(e.attr1);
                if(m->ellipsecollide) return contactcollide(a, mpr::ModelEllipse(e.o, center, radius, yaw), dir);
                return contactcollide(a, mpr::ModelOBB(e.o, center, radius, yaw), dir);
            }
            case COLLIDE_ELLIPSE:
            {
                int yaw = snapyaw(e.attr1);
                if(m->ellipsecollide)
                    return ellipsecollide(d, dir, e.o, center, float(yaw), radius.x, radius.y, radius.z, radius.z);
                return ellipserectcollide(d, dir, e.o, center, float(yaw), radius.x, radius.y, radius.z, radius.z);
            }
            default:
                // An axis-aligned body meets the upright box around the turned one, which can be
                // larger than the model's own box. The offset must be turned before the entity's
                // position is added.
                rotatebb(center, radius, e.attr1);
                center.add(e.o);
                return rectcollide(d, dir, center, radius.x, radius.y, radius.z, radius.z, 0xFF);
        }
    }

    bool bodycollide(physent *d, const vec &dir, physent *o)
    {
        switch(d->collidetype)
        {
            case COLLIDE_OBB:
            {
                mpr::EntOBB a(d);
                if(o->collidetype == COLLIDE_ELLIPSE) return contactcollide(a, mpr::EntCylinder(o), dir);
                return contactcollide(a, mpr::EntOBB(o), dir);
            }
            case COLLIDE_ELLIPSE:
                // A body's origin is at its eyes, so aboveeye and eyeheight serve as the upper and
                // lower extents and the centre offset is zero.
                if(o->collidetype == COLLIDE_ELLIPSE)
                    return ellipsecollide(d, dir, o->o, vec(0, 0, 0), o->yaw, o->xradius, o->yradius, o->aboveeye, o->eyeheight);
                return ellipserectcollide(d, dir, o->o, vec(0, 0, 0), o->yaw, o->xradius, o->yradius, o->aboveeye, o->eyeheight);
            default:
            {
                bool aabb = o->collidetype == COLLIDE_AABB;
                return rectcollide(d, dir, o->o, aabb ? o->xradius : o->radius, aabb ? o->yradius : o->radius,
                                   o->aboveeye, o->eyeheight, 0xFF);
            }
        }
    }
}

static void var_dynentsize();
int &dynentsize = *var::regivar("dynentsize", 4, 7, 12, nullptr, var_dynentsize, 0);
// Column coordinates depend on the size, so entries filled under the old size would describe other
// areas and must be dropped.
static void var_dynentsize() { cleardynentcache(); }

bool mmcollide(physent *d, const vec &dir, const octaentities &oc)
{
    const vector<extentity *> &ents = entities::storage;
    loopv(oc.mapmodels)
    {
        int id = oc.mapmodels[i];
        if(!ents.inrange(id)) continue;
        extentity &e = *ents[id];
        if(e.flags & F_NOCOLLIDE) continue;
        CLogicEntity *entity = LogicSystem::getLogicEntity(e);
        model *m = entity ? entity->getModel() : nullptr;
        if(!m || !m->collide) continue;
        // The first blocking model ends the search, which leaves its face in wall.
        if(!modelcollide(d, dir, e, m, entity)) return false;
    }
    return true;
}

// The returned list lives in the cache slot. A later call for another column with the same slot
// overwrites it, so finish with one list before asking for the next.
const vector<physent *> &checkdynentcache(int x, int y)
{
    dynentcacheentry &e = entryfor(x, y);
    if(validentry(e, x, y))
    {
        // A body that left the column, or died, is not kept in it.
        for(int i = e.dynents.length() - 1; i >= 0; i--)
        {
            physent *b = e.dynents[i];
            if(b->state != CS_ALIVE || !incolumn(b, x, y)) e.dynents.remove(i);
        }
        return e.dynents;
    }
    e.x = x;
    e.y = y;
    // Stamping the slot makes it valid until cleardynentcache moves on to another frame.
    e.frame = dynentframe;
    e.dynents.shrink(0);
    int numdyns = game::numdynents();
    loopi(numdyns)
    {
        dynent *b = game::iterdynents(i);
        if(!b || b->state != CS_ALIVE || !incolumn(b, x, y)) continue;
        e.dynents.add(b);
    }
    return e.dynents;
}

// Adds a moved body to the columns it now reaches. Leaving is handled by checkdynentcache, which
// prunes when it reads a list.
void updatedynentcache(physent *d)
{
    loopcolumns(d->o, d->radius, [&](int x, int y) {
        dynentcacheentry &e = entryfor(x, y);
        // Stale slots are skipped, as the next lookup rebuilds them from all bodies. The find
        // keeps a body from being listed twice.
        if(validentry(e, x, y) && e.dynents.find(d) < 0) e.dynents.add(d);
        return true;
    });
}

void cleardynentcache()
{
    // Advancing the counter makes every filled slot stale at once, without touching the lists.
    dynentframe++;
    // After the unsigned counter wraps, old stamps could match again, so all are reset to 0 and
    // the counter is kept off that value.
    if(dynentframe <= 1)
    {
        dynentcacheentry *entries = cacheentries();
        loopi(DYNENTCACHESIZE) entries[i].frame = 0;
        if(!dynentframe) dynentframe = 1;
    }
}

bool plcollide(physent *d, const vec &dir)
{
    if(d->type == ENT_CAMERA || d->state != CS_ALIVE) return true;
    bool free = true;
    loopcolumns(d->o, d->radius, [&](int x, int y) {
        const vector<physent *> &bodies = checkdynentcache(x, y);
        loopv(bodies)
        {
            physent *o = bodies[i];
            // This skips the body itself and, by a cheap square test on the radii, those too far
            // away for the full shape test.
            if(o == d || fabsf(d->o.x - o->o.x) > d->radius + o->radius || fabsf(d->o.y - o->o.y) > d->radius + o->radius)
                continue;
            if(bodycollide(d, dir, o)) continue;
            hitplayer = o;
            // An upward normal means the body rests on the other one.
            if((d->type == ENT_AI || d->type == ENT_INANIMATE) && wall.z > 0) d->onplayer = o;
            free = false;
            return false;
        }
        return true;
    });
    return free;
}

// Tests d against o with o's lower end extended by margin. The ellipse branches may write wall and
// inside, while the others go through contactfree and leave both alone.
bool platformcollide(physent *d, physent *o, const vec &dir, float margin)
{
    if(d->collidetype == COLLIDE_ELLIPSE)
    {
        if(o->collidetype == COLLIDE_ELLIPSE)
            return ellipsecollide(d, dir, o->o, vec(0, 0, 0), o->yaw, o->xradius, o->yradius, o->aboveeye, o->eyeheight + margin);
        return ellipserectcollide(d, dir, o->o, vec(0, 0, 0), o->yaw, o->xradius, o->yradius, o->aboveeye, o->eyeheight + margin);
    }
    mpr::EntOBB a(d);
    if(o->collidetype == COLLIDE_ELLIPSE) return contactfree(a, mpr::EntCylinder(o, margin), dir);
    return contactfree(a, mpr::EntOBB(o, margin), dir);
}

bool overlapsdynent(const vec &o, float radius)
{
    bool overlaps = false;
    loopcolumns(o, radius, [&](int x, int y) {
        const vector<physent *> &bodies = checkdynentcache(x, y);
        // This compares spheres around the two origins: at distance 10, a body of radius 4
        // overlaps a sphere of radius 7, because 10 - 4 < 7.
        loopv(bodies) if(o.dist(bodies[i]->o) - bodies[i]->radius < radius)
        {
            overlaps = true;
            return false;
        }
        return true;
    });
    return overlaps;
}

void rotatebb(vec &center, vec &radius, int yaw)
{
    // Brings the yaw into table range: -90 becomes 270 and 370 becomes 10, but -360 becomes 360,
    // so mmrots is read up to index 367.
    if(yaw < 0) yaw = 360 + yaw % 360;
    else if(yaw >= 360) yaw %= 360;
    const vec2 &rot = mmrots[yaw + 7];
    float c = rot.x, s = rot.y;
    center = vec(center.x * c - center.y * s, center.y * c + center.x * s, center.z);
    // These are the half sizes of the upright box around the turned one: 4 by 2 turned by 90
    // degrees becomes 2 by 4.
    radius = vec(fabsf(radius.x * c) + fabsf(radius.y * s), fabsf(radius.y * c) + fabsf(radius.x * s), radius.z);
}
