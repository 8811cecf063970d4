// The collision shapes of cells, cached, and the rays cast through the
// octree cell by cell: picking, line of sight, floors and shadows.
#include "cube.h"
#include "entities.h"
#include "octa.h"
#include "physics.h"
#include "movement.h"
#include "world.h"

#include <cstdint>
#include <cstring>

// ---------------------------------------------------------------------------
// Clip-plane cache

// The shared cache serves every body and ray of the main thread: a step of
// many bodies over a detailed world touches thousands of cells, which a
// cache of a thousand slots keeps remaking. A lighting worker's own cache
// follows one ray at a time and stays small.
enum { MAXCLIPPLANES = 1024, DEFAULTCLIPSLOTS = 1 << 14 };

namespace
{
    struct sharedclipcache
    {
        clipplanes *slots = nullptr;
        size_t count = 0;

        explicit sharedclipcache(size_t n) { resize(n); }
        ~sharedclipcache() { delete[] slots; }

        void resize(size_t n)
        {
            delete[] slots;
            slots = new clipplanes[n];
            memset((void *)slots, 0, sizeof(clipplanes) * n);
            count = n;
        }
    };
    sharedclipcache clipcache(DEFAULTCLIPSLOTS);
}
static int clipcacheversion = 0;

struct ShadowRayCache
{
    clipplanes clipcache[MAXCLIPPLANES];
    int version;
};

// A cell's slot: its distance from the root array in cells.
static inline size_t cacheslot(const cube &c, size_t slots = MAXCLIPPLANES)
{
    return (size_t(uintptr_t(&c) - uintptr_t(worldroot)) / sizeof(cube)) & (slots - 1);
}

static inline clipplanes &cachedplanes(clipplanes *cache, size_t slots, int version, const cube &c, const ivec &o, int size)
{
    clipplanes &p = cache[cacheslot(c, slots)];
    if(p.owner != &c || p.version != version)
    {
        genclipplanes(c, o.x, o.y, o.z, size, p);
        p.owner = &c;
        p.version = version;
    }
    return p;
}

template<class T>
static void resetcache(T *cache, size_t slots, int &version)
{
    if(!version++) memset((void *)cache, 0, sizeof(T) * slots);
}

clipplanes &getclipplanes(const cube &c, const ivec &o, int size)
{
    return cachedplanes(clipcache.slots, clipcache.count, clipcacheversion, c, o, size);
}

void resetclipplanes() { resetcache(clipcache.slots, clipcache.count, clipcacheversion); }

int setclipcacheslots(int slots)
{
    int old = int(clipcache.count);
    size_t n = 1;
    while(n < size_t(max(slots, 1)) && n < (size_t(1) << 24)) n <<= 1;
    clipcache.resize(n);
    return old;
}

// Until the renderer has marked a solid cell's visible faces, they are
// worked out from its neighbours, once per cell and cache generation.
namespace
{
    struct visibilityslot
    {
        const cube *owner;
        int version;
        uchar visible;
    };
    // Much cheaper per cell than a shape, so it holds many more cells.
    enum { MAXVISIBILITIES = 1 << 15 };
    visibilityslot visibilitycache[MAXVISIBILITIES];

    uchar uncoveredfaces(const cube &c, const ivec &o, int size)
    {
        int saveddepth = neighbourdepth;
        neighbourdepth = -1;
        uchar vis = 0;
        loopi(6)
        {
            // A whole solid neighbour at least as large covers the face; any
            // other neighbour gets the full test.
            ivec ro;
            int rsize;
            const cube &n = neighbourcube(c, i, o.x, o.y, o.z, size, ro, rsize);
            if(&n != &c && !n.children && rsize >= size && isentirelysolid(n) && !(n.material & MATF_CLIP)) continue;
            if(visibleface(c, i, o.x, o.y, o.z, size)) vis |= 1 << i;
        }
        neighbourdepth = saveddepth;
        return vis;
    }
}

uchar getsolidvisibility(const cube &c, const ivec &o, int size)
{
    if(c.visible & 0x3F) return c.visible;
    visibilityslot &slot = visibilitycache[cacheslot(c, MAXVISIBILITIES)];
    if(slot.owner != &c || slot.version != clipcacheversion)
    {
        slot.owner = &c;
        slot.version = clipcacheversion;
        slot.visible = uncoveredfaces(c, o, size);
    }
    return slot.visible;
}

ShadowRayCache *newshadowraycache()
{
    ShadowRayCache *cache = new ShadowRayCache;
    cache->version = 0;
    return cache;
}

void freeshadowraycache(ShadowRayCache *&cache)
{
    delete cache;
    cache = nullptr;
}

void resetshadowraycache(ShadowRayCache *cache) { resetcache(cache->clipcache, MAXCLIPPLANES, cache->version); }

// ---------------------------------------------------------------------------
// The walk through the cells

vec hitsurface(0, 0, 1);
float hitentdist = 1e16f;
int hitent = -1, hitorient = 0;

namespace
{
    // The deepest octree the walk follows: the levels it remembers are sized
    // from the largest world a map may hold, never from a fixed guess.
    enum { MAXRAYLEVELS = 32 };

    bool finitevec(const vec &v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

    struct raywalk
    {
        vec o, ray, v, invray;
        ivec stepmask, cell;         // step sign per axis; the current cell's origin
        int x, y, z, lshift, closest;
        float dist;
        const cube *levels[MAXRAYLEVELS + 1];

        raywalk(const vec &o, const vec &ray) : o(o), ray(ray), v(o), closest(-1), dist(0)
        {
            loopi(3)
            {
                invray[i] = ray[i] ? 1 / ray[i] : 1e16f;
                stepmask[i] = invray[i] > 0 ? 1 : 0;
            }
        }

        // Moves the start onto the world when it lies outside; false when
        // the ray misses the world (or the world is deeper than the walk).
        bool enter()
        {
            if(!finitevec(o) || !finitevec(ray) || worldscale > MAXRAYLEVELS) return false;
            float ws = float(worldsize);
            bool outside = false;
            float enterdist = -1e16f, exitdist = 1e16f;
            loopi(3)
            {
                if(v[i] < 0 || v[i] >= ws)
                {
                    float d = ((invray[i] > 0 ? 0 : ws) - v[i]) * invray[i];
                    if(d < 0) return false;
                    enterdist = max(enterdist, d + 0.1f);
                    outside = true;
                }
                exitdist = min(exitdist, ((invray[i] > 0 ? ws : 0) - v[i]) * invray[i]);
            }
            if(outside)
            {
                if(enterdist > exitdist) return false;
                v.add(vec(ray).mul(enterdist));
                dist = enterdist;
            }
            x = int(v.x);
            y = int(v.y);
            z = int(v.z);
            if(uint(x) >= uint(worldsize) || uint(y) >= uint(worldsize) || uint(z) >= uint(worldsize)) return false;
            lshift = worldscale;
            levels[lshift] = worldroot;
            return true;
        }

        // Down to the leaf at (x, y, z); onnode sees every cell on the way
        // and may end the walk by returning false.
        template<class F>
        const cube *descend(F onnode)
        {
            for(;;)
            {
                lshift--;
                const cube &c = levels[lshift + 1][octastep(x, y, z, lshift)];
                if(!onnode(c)) return nullptr;
                if(!c.children)
                {
                    int mask = ~((1 << lshift) - 1);
                    cell = ivec(x & mask, y & mask, z & mask);
                    return &c;
                }
                levels[lshift] = c.children;
            }
        }

        int cellsize() const { return 1 << lshift; }

        // To the next cell across the nearest boundary of this one.
        float advance()
        {
            vec t;
            loopi(3) t[i] = ((stepmask[i] << lshift) + cell[i] - v[i]) * invray[i];
            int axis = t.x <= t.y ? (t.x <= t.z ? 0 : 2) : (t.y <= t.z ? 1 : 2);
            float step = t[axis] + 0.1f;
            v.add(vec(ray).mul(step));
            // A ray lying on a cell boundary with a direction all but
            // parallel to it moves too little to leave its cell; it is put
            // just across the boundary it stepped over, so that the walk
            // goes on into the cell beyond instead of ending as a miss.
            float boundary = float(cell[axis] + (stepmask[axis] << lshift));
            if(stepmask[axis] && v[axis] < boundary) v[axis] = boundary;
            else if(!stepmask[axis] && v[axis] >= boundary) v[axis] = nextafterf(boundary, -1e30f);
            dist += step;
            closest = axis;
            return step;
        }

        // Up to the smallest level that holds both cells; false when the ray
        // left the world or did not leave its cell.
        bool ascend()
        {
            if(!finitevec(v)) return false;
            int ox = cell.x, oy = cell.y, oz = cell.z;
            x = int(v.x);
            y = int(v.y);
            z = int(v.z);
            uint diff = uint(ox ^ x) | uint(oy ^ y) | uint(oz ^ z);
            if(diff >= uint(worldsize)) return false;
            diff >>= lshift;
            if(!diff) return false;
            while(diff)
            {
                lshift++;
                diff >>= 1;
            }
            return true;
        }

        // The axis vector of the last boundary crossed, against the ray.
        vec crossednormal() const
        {
            vec n(0, 0, 0);
            n[closest] = ray[closest] > 0 ? -1.0f : 1.0f;
            return n;
        }
    };

    // Where a ray from v enters a cell's shape: the distance, and whether a
    // box side (side 2 axis + 1 - step sign) or a plane (its side) set it.
    struct shapehit
    {
        float dist;
        int boxaxis, plane;
    };

    bool intersectshape(const clipplanes &p, const raywalk &w, shapehit &hit)
    {
        float enterdist = -1e16f, exitdist = 1e16f;
        hit.boxaxis = hit.plane = -1;
        loopi(p.size)
        {
            float pdist = p.p[i].dist(w.v), facing = w.ray.dot(p.p[i]);
            if(facing < 0)
            {
                float d = pdist / -facing;
                if(d > enterdist)
                {
                    if(d > exitdist) return false;
                    enterdist = d;
                    hit.plane = i;
                    hit.boxaxis = -1;
                }
            }
            else if(facing > 0)
            {
                float d = pdist / -facing;
                if(d < exitdist)
                {
                    if(d < enterdist) return false;
                    exitdist = d;
                }
            }
            else if(pdist > 0) return false;
        }
        loopi(3)
        {
            if(w.ray[i])
            {
                float prad = fabsf(p.r[i] * w.invray[i]), pdist = (p.o[i] - w.v[i]) * w.invray[i];
                float enter = pdist - prad, exit = pdist + prad;
                if(enter > enterdist)
                {
                    if(enter > exitdist) return false;
                    enterdist = enter;
                    hit.boxaxis = i;
                    hit.plane = -1;
                }
                if(exit < exitdist)
                {
                    if(exit < enterdist) return false;
                    exitdist = exit;
                }
            }
            else if(w.v[i] < p.o[i] - p.r[i] || w.v[i] > p.o[i] + p.r[i]) return false;
        }
        if(exitdist < 0) return false;
        hit.dist = max(enterdist + 0.1f, 0.0f);
        return true;
    }

    void sethitsurface(const clipplanes &p, const raywalk &w, const shapehit &hit)
    {
        if(hit.boxaxis >= 0)
        {
            hitsurface = vec(0, 0, 0);
            hitsurface[hit.boxaxis] = w.ray[hit.boxaxis] > 0 ? -1.0f : 1.0f;
        }
        else if(hit.plane >= 0) hitsurface = p.p[hit.plane];
    }

    bool inlist(const vector<int> *list, int id) { return list && list->find(id) >= 0; }

    // The entities of one visited cell, against the entities of the cell
    // tested last: the distance of the nearest hit, 1e16 for none.
    float entlistdist(const octaentities &ents, const octaentities *last, const vec &o, const vec &ray, float radius,
                      int mode, extentity *t)
    {
        const vector<extentity *> &storage = entities::storage;
        float best = 1e16f;
        auto usable = [&](int id, const vector<int> *lastlist) {
            if(!storage.inrange(id) || inlist(lastlist, id)) return false;
            extentity &e = *storage[id];
            return e.inoctanode && &e != t;
        };
        auto take = [&](int id, float f, int orient) {
            if(f > 0 && f < best)
            {
                best = f;
                hitentdist = f;
                hitent = id;
                hitorient = orient;
            }
        };
        if((mode & RAY_POLY) == RAY_POLY) loopv(ents.mapmodels)
        {
            int id = ents.mapmodels[i];
            float f;
            if(usable(id, last ? &last->mapmodels : nullptr) && mmintersect(*storage[id], o, ray, radius, mode, f))
                take(id, f, 0);
        }
        if((mode & RAY_ENTS) == RAY_ENTS)
        {
            auto boxes = [&](const vector<int> &list, const vector<int> *lastlist) {
                loopv(list)
                {
                    int id = list[i], orient;
                    if(!usable(id, lastlist)) continue;
                    vec eo, es;
                    float f;
                    entselectionbox(*storage[id], eo, es);
                    if(rayrectintersect(eo, es, o, ray, f, orient)) take(id, f, orient);
                }
            };
            boxes(ents.other, last ? &last->other : nullptr);
            boxes(ents.mapmodels, last ? &last->mapmodels : nullptr);
        }
        return best;
    }

    float missdist(float radius) { return radius > 0 ? radius : -1; }
}

float raycube(const vec &o, const vec &ray, float radius, int mode, int size, extentity *t)
{
    if(ray.iszero()) return 0;
    raywalk w(o, ray);
    if(!w.enter()) return missdist(radius);
    float dent = mode & RAY_BB ? 1e16f : 1e14f, shadowhit = -1;
    const octaentities *oclast = nullptr;
    auto onnode = [&](const cube &c) {
        if(!c.ext || !c.ext->ents || dent <= 1e15f) return true;
        if(c.ext->ents == oclast)
        {
            dent = 1e16f;
            return true;
        }
        dent = entlistdist(*c.ext->ents, oclast, o, ray, radius, mode, t);
        if(dent < 1e15f && mode & RAY_SHADOW)
        {
            shadowhit = min(dent, w.dist);
            return false;
        }
        oclast = c.ext->ents;
        return true;
    };
    for(;;)
    {
        const cube *c = w.descend(onnode);
        if(!c) return shadowhit;
        if(w.dist > 0 || !(mode & RAY_SKIPFIRST))
        {
            if(((mode & RAY_CLIPMAT) && (c->material & MATF_VOLUME) == MAT_GLASS) ||
               ((mode & RAY_EDITMAT) && c->material != MAT_AIR) ||
               (!(mode & RAY_PASS) && w.cellsize() == size && !isempty(*c)) || isentirelysolid(*c) || dent < w.dist)
            {
                if(w.closest >= 0) hitsurface = w.crossednormal();
                return min(dent, w.dist);
            }
        }
        if(!isempty(*c))
        {
            const clipplanes &p = getclipplanes(*c, w.cell, w.cellsize());
            shapehit hit;
            if(intersectshape(p, w, hit))
            {
                sethitsurface(p, w, hit);
                if(w.dist + hit.dist > 0 || !(mode & RAY_SKIPFIRST)) return min(dent, w.dist + hit.dist);
            }
        }
        w.advance();
        if(radius > 0 && w.dist >= radius) return min(dent, w.dist);
        if(!w.ascend()) return min(dent, radius > 0 ? radius : w.dist);
    }
}

float raycubepos(const vec &o, const vec &ray, vec &hitpos, float radius, int mode, int size)
{
    float dist = raycube(o, ray, radius, mode, size);
    if(radius > 0 && dist >= radius) dist = radius;
    hitpos = vec(ray).mul(dist).add(o);
    return dist;
}

bool raycubelos(const vec &o, const vec &dest, vec &hitpos)
{
    vec ray(dest);
    ray.sub(o);
    float mag = ray.magnitude();
    if(mag > 0) ray.mul(1 / mag);
    float distance = raycubepos(o, ray, hitpos, mag, RAY_CLIPMAT | RAY_POLY);
    return distance >= mag;
}

float rayfloor(const vec &o, vec &floor, int mode, float radius)
{
    if(!(o.z > 0)) return -1;
    hitsurface = vec(0, 0, 1);
    float dist = raycube(o, vec(0, 0, -1), radius, mode);
    if(dist < 0 || (radius > 0 && dist >= radius)) return dist;
    floor = hitsurface;
    return dist;
}

float rayent(const vec &o, const vec &ray, float radius, int mode, int size, int &orient, int &ent)
{
    hitent = -1;
    hitentdist = radius;
    float dist = raycube(o, ray, radius, mode, size);
    if((mode & RAY_ENTS) == RAY_ENTS)
    {
        const vector<extentity *> &storage = entities::storage;
        float best = 1e16f;
        loopv(outsideents)
        {
            int id = outsideents[i], eorient;
            if(!storage.inrange(id) || !storage[id]->inoctanode) continue;
            vec eo, es;
            float f;
            entselectionbox(*storage[id], eo, es);
            if(rayrectintersect(eo, es, o, ray, f, eorient) && f > 0 && f < best)
            {
                best = f;
                hitentdist = f;
                hitent = id;
                hitorient = eorient;
            }
        }
        if(best < 1e15f && (dist < 0 || dist > best)) dist = best;
    }
    if(dist == hitentdist)
    {
        orient = hitorient;
        ent = hitent;
    }
    else ent = -1;
    return dist;
}

// ---------------------------------------------------------------------------
// Shadow rays

namespace
{
    // The map models of one cell that block a shadow ray, skipping those of
    // the cell tested last: the nearest distance, 1e16 for none.
    float shadowent(const octaentities &oc, const octaentities *last, const vec &o, const vec &ray, float radius,
                    int mode, extentity *t)
    {
        if(&oc == last || oc.mapmodels.empty()) return 1e16f;
        const vector<extentity *> &storage = entities::storage;
        float best = 1e16f;
        loopv(oc.mapmodels)
        {
            int id = oc.mapmodels[i];
            if(!storage.inrange(id) || (last && last->mapmodels.find(id) >= 0)) continue;
            extentity &e = *storage[id];
            float f;
            if(!e.inoctanode || &e == t) continue;
            if(mmintersect(e, o, ray, radius, mode, f) && f > 0 && f < best) best = f;
        }
        return best;
    }

    template<class P>
    float shadowwalk(P planes, const vec &o, const vec &ray, float radius, int mode, extentity *t)
    {
        raywalk w(o, ray);
        if(!w.enter()) return missdist(radius);
        float dent = mode & RAY_BB ? 1e16f : 1e14f, early = -1;
        const octaentities *oclast = nullptr;
        int side = O_BOTTOM;
        auto onnode = [&](const cube &c) {
            if(!c.ext || !c.ext->ents || dent <= 1e15f) return true;
            dent = shadowent(*c.ext->ents, oclast, o, ray, radius, mode, t);
            if(dent < 1e15f)
            {
                early = min(dent, w.dist);
                return false;
            }
            oclast = c.ext->ents;
            return true;
        };
        auto sky = [&](const cube &c) { return (mode & RAY_SKIPSKY) && c.texture[side] == DEFAULT_SKY; };
        for(;;)
        {
            const cube *c = w.descend(onnode);
            if(!c) return early;
            if(!isempty(*c) && !(c->material & MAT_ALPHA))
            {
                if(isentirelysolid(*c)) return sky(*c) ? radius : w.dist;
                const clipplanes &p = planes(*c, w.cell, w.cellsize());
                shapehit hit;
                if(intersectshape(p, w, hit))
                {
                    if(hit.plane >= 0) side = p.side[hit.plane];
                    else if(hit.boxaxis >= 0) side = 2 * hit.boxaxis + 1 - w.stepmask[hit.boxaxis];
                    return sky(*c) ? radius : w.dist + hit.dist;
                }
            }
            w.advance();
            side = O_RIGHT + 2 * w.closest - w.stepmask[w.closest];
            if(w.dist >= radius) return w.dist;
            if(!w.ascend()) return radius;
        }
    }
}

float shadowray(const vec &o, const vec &ray, float radius, int mode, extentity *t)
{
    return shadowwalk([](const cube &c, const ivec &co, int size) -> const clipplanes & { return getclipplanes(c, co, size); },
                      o, ray, radius, mode, t);
}

float shadowray(ShadowRayCache *cache, const vec &o, const vec &ray, float radius, int mode, extentity *t)
{
    return shadowwalk([cache](const cube &c, const ivec &co, int size) -> const clipplanes & {
                          return cachedplanes(cache->clipcache, MAXCLIPPLANES, cache->version, c, co, size);
                      },
                      o, ray, radius, mode, t);
}
