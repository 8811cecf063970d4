// The light cache and the light queries: a table of 1024 world columns,
// each listing the lights whose reach overlaps it, through which the
// lightmapper finds the lights of a face, models and entities get the
// colour and direction of the light at a point, and the water and glass
// find their brightest light. Also the switch between lit and full-bright
// drawing.
#include "cube.h"
#include "blend.h"
#include "editor.h"
#include "entities.h"
#include "lighting.h"
#include "lightmap.h"
#include "lightmaptex.h"
#include "lightworker.h"
#include "logicentity.h"
#include "model.h"
#include "physics.h"
#include "texture.h"
#include "vaneeds.h"
#include "vslot.h"

// Answers which lights matter at a place and how bright a point is. checklightcache fills a
// column's list from entities::storage when first asked; findlights narrows it down for a face,
// while lightreaching and brightestlight trace shadow rays for a point. The lists are indexes into
// entities::storage, so clearlightcache has to follow a change to a light. The table is shared,
// and findlights guards it with lightlock when there is one. initlights and clearlights relight
// the entities and set brightengeom to match.
static void lightcachesizechanged() { clearlightcache(-1); }
static void fullbrightchanged()
{
    if(haslightmaptextures()) initlights();
}
static void fullbrightlevelchanged() { setfullbrightlevel(fullbrightlevel); }
// lightcachesize is a shift: 6 makes columns of 64 units a side. The keys in the table depend on
// it, so a change has to empty the cache.
VARFN(lightcachesize, 4, 6, 12, lightcachesizechanged, 0);
VARFN(fullbright, 0, 0, 1, fullbrightchanged, 0);
VARFN(fullbrightlevel, 0, 128, 255, fullbrightlevelchanged, 0);

// Until a map is lit there are no pages: the world is drawn full-bright.
bool brightengeom = true;

// ---------------------------------------------------------------------------
// The cache

namespace
{
    struct lightcacheentry
    {
        int x, y;
        vector<int> lights;
    };

    enum { LIGHTCACHEENTRIES = 1024 };
    lightcacheentry lightcache[LIGHTCACHEENTRIES];
    std::atomic<bool> usinglightcache(false);

    struct lightcachereset
    {
        // Static entries start zeroed, which would pass for a filled column 0, 0 without lights; x
        // = -1 marks them as empty.
        lightcachereset() { loopi(LIGHTCACHEENTRIES) lightcache[i].x = -1; }
    } lightcachereset;

    // Columns can share a slot: (1, 2) and (2, 1) both give 96, and the later one replaces the
    // other's list. The mask needs LIGHTCACHEENTRIES to be a power of two.
    inline int lightcachehash(int x, int y) { return (((x ^ y) >> 5) + ((x ^ y) << 5)) & (LIGHTCACHEENTRIES - 1); }

    bool islight(const extentity *e) { return e && e->type == ET_LIGHT; }
}

// Returns the column's list, refilling the slot first if it holds another column. The reference
// points into the table, so a later call or a clear may change what it shows.
const vector<int> &checklightcache(int x, int y)
{
    int s = lightcachesize;
    x >>= s;
    y >>= s;
    lightcacheentry &lce = lightcache[lightcachehash(x, y)];
    if(lce.x == x && lce.y == y) return lce.lights;
    lce.lights.setsize(0);
    int csize = 1 << s, cx = x << s, cy = y << s;
    const vector<extentity *> &ents = entities::storage;
    loopv(ents)
    {
        const extentity *light = ents[i];
        if(!islight(light)) continue;
        int radius = light->attr1;
        // A light of radius 0 has no limit and is listed in each column that is filled. With s =
        // 6, x = 100 falls in the column from 64 to 128; a light at x = 50 with radius 10 ends at
        // 60 and is left out.
        if(radius > 0 &&
           (light->o.x + radius < cx || light->o.x - radius > cx + csize || light->o.y + radius < cy ||
            light->o.y - radius > cy + csize))
            continue;
        lce.lights.add(i);
    }
    lce.x = x;
    lce.y = y;
    return lce.lights;
}

void clearlightcache(int id)
{
    const vector<extentity *> &ents = entities::storage;
    // Clears the columns under the light as it stands now, so a light that moves has to be cleared
    // at its old place and its new one. A radius of 0 or an id out of range empties the whole
    // table.
    if(id >= 0 && ents.inrange(id) && ents[id] && ents[id]->attr1)
    {
        const extentity &light = *ents[id];
        int radius = light.attr1, s = lightcachesize;
        int x0 = light.o.x - radius > 0 ? int(light.o.x - radius) >> s : 0,
            y0 = light.o.y - radius > 0 ? int(light.o.y - radius) >> s : 0,
            x1 = int(min(float(worldsize - 1), light.o.x + radius)) >> s,
            y1 = int(min(float(worldsize - 1), light.o.y + radius)) >> s;
        for(int x = x0; x <= x1; x++) for(int y = y0; y <= y1; y++)
        {
            lightcacheentry &lce = lightcache[lightcachehash(x, y)];
            if(lce.x != x || lce.y != y) continue;
            lce.x = -1;
            lce.lights.setsize(0);
        }
        return;
    }
    loopi(LIGHTCACHEENTRIES)
    {
        lightcache[i].x = -1;
        lightcache[i].lights.setsize(0);
    }
}

// ---------------------------------------------------------------------------
// The lights of a face

namespace
{
    bool reachescube(const extentity &light, int cx, int cy, int cz, int size)
    {
        int radius = light.attr1;
        if(radius < 1) return true;
        return light.o.x + radius >= cx && light.o.x - radius <= cx + size && light.o.y + radius >= cy &&
               light.o.y - radius <= cy + size && light.o.z + radius >= cz && light.o.z - radius <= cz + size;
    }

    bool facesacorner(const extentity &light, const vec *v, const vec *n)
    {
        int radius = light.attr1;
        if(radius < 0) return false;
        loopj(4)
        {
            // The light's height over the corner along its normal, below 0 when it is behind the
            // surface. One corner with the light in front and within the radius is enough.
            float d = vec(light.o).sub(v[j]).dot(n[j]);
            if(d >= 0 && (!radius || d < radius)) return true;
        }
        return false;
    }

    void addcandidate(lightmapworker *w, const extentity *light, int cx, int cy, int cz, int size, const vec *v,
                      const vec *n)
    {
        if(!islight(light) || !reachescube(*light, cx, cy, cz, size) || !facesacorner(*light, v, n)) return;
        w->lights.add(light);
    }
}

bool findlights(lightmapworker *w, int cx, int cy, int cz, int size, const vec *v, const vec *n, const Slot &slot,
                const VSlot &vslot)
{
    w->lights.setsize(0);
    const vector<extentity *> &ents = entities::storage;
    // One column's list can't serve a cell larger than a column. While another thread is using the
    // cache, the lights are scanned directly instead of waiting; the flag is just a hint, and the
    // mutex does the guarding.
    bool scan = size > (1 << lightcachesize) || (lightlock && usinglightcache);
    if(scan) loopv(ents) addcandidate(w, ents[i], cx, cy, cz, size, v, n);
    else
    {
        if(lightlock)
        {
            SDL_LockMutex(lightlock);
            usinglightcache = true;
        }
        // The lock is held until the list has been read, as another thread could refill the same
        // slot.
        const vector<int> &lights = checklightcache(cx, cy);
        loopv(lights) addcandidate(w, ents[lights[i]], cx, cy, cz, size, v, n);
        if(lightlock)
        {
            usinglightcache = false;
            SDL_UnlockMutex(lightlock);
        }
    }
    // A layered slot with a blend map here or a layer mask returns true even when no light was
    // found.
    if(vslot.layer && (setblendmaporigin(w->blendmapcache, ivec(cx, cy, cz), size) || slot.layermask)) return true;
    return w->lights.length() || hasskylight() || sunlight;
}

// ---------------------------------------------------------------------------
// The light at a point

namespace
{
    bool unlit() { return !lightsenabled() || (fullbright && editmode) || lightmaps.empty(); }

    // The strength of a light at target (0 when it does not reach it), with
    // the unit ray from the light and its length.
    float lightstrength(const extentity &light, const vec &target, vec &ray, float &mag, extentity *t)
    {
        ray = vec(target).sub(light.o);
        mag = ray.magnitude();
        if(light.attr1 && mag >= light.attr1) return 0;
        // A target exactly at the light is lit at full strength from above.
        if(mag < 1e-6f)
        {
            ray = vec(0, 0, -1);
            return 1;
        }
        ray.mul(1 / mag);
        // Traced from the light, so a hit short of the target puts it in shadow. Past that,
        // strength falls off linearly: radius 200 at distance 50 gives 0.75 before the spot
        // factor.
        if(shadowray(light.o, ray, mag, RAY_SHADOW | RAY_POLY, t) < mag) return 0;
        float s = light.attr1 ? 1 - mag / light.attr1 : 1;
        float spot = spotattenuation(light, ray);
        return spot > 0 ? s * spot : 0;
    }

    int sunflags() { return RAY_SHADOW | RAY_POLY | (skytexturelight ? RAY_SKIPSKY : 0); }

    bool sunreaches(const vec &target, extentity *t)
    {
        return sunlight && shadowray(target, sunlightdir, 1e16f, sunflags(), t) > 1e15f;
    }

    void skyfloor(const vec &target, bool fast, extentity *t, uchar *f)
    {
        if(!hasskylight())
        {
            loopk(3) f[k] = ambientcolor[k];
            return;
        }
        if(t)
        {
            calcskylight(nullptr, target, vec(0, 0, 0), 0.5f, f, RAY_POLY, t);
            return;
        }
        if(fast)
        {
            bool sky = shadowray(vec(target).add(vec(0, 0, 0.5f)), vec(0, 0, 1), 1e16f, sunflags()) > 1e15f;
            loopk(3) f[k] = sky ? skylightcolor[k] : ambientcolor[k];
            return;
        }
        // Four rays at 65 degrees of elevation, a quarter turn apart, and one straight up sample
        // the sky.
        static const vec rays[5] =
        {
            vec(cosf(65 * RAD) * cosf(66 * RAD), cosf(65 * RAD) * sinf(66 * RAD), sinf(65 * RAD)),
            vec(cosf(65 * RAD) * cosf(156 * RAD), cosf(65 * RAD) * sinf(156 * RAD), sinf(65 * RAD)),
            vec(cosf(65 * RAD) * cosf(246 * RAD), cosf(65 * RAD) * sinf(246 * RAD), sinf(65 * RAD)),
            vec(cosf(65 * RAD) * cosf(336 * RAD), cosf(65 * RAD) * sinf(336 * RAD), sinf(65 * RAD)),
            vec(0, 0, 1)
        };
        int hits = 0;
        loopi(5) if(shadowray(vec(rays[i]).mul(0.5f).add(target), rays[i], 1e16f, sunflags()) > 1e15f) hits++;
        loopk(3)
        {
            // The hits blend from ambient to sky light: ambient 20, sky 120 and three hits give 20
            // + 100 * 3 / 5 = 80. The max keeps a darker sky from lowering the ambient.
            int a = ambientcolor[k];
            f[k] = uchar(a + (max(int(skylightcolor[k]), a) - a) * hits / 5);
        }
    }
}

void lightreaching(const vec &target, vec &color, vec &dir, bool fast, extentity *t, float ambient)
{
    if(unlit())
    {
        color = vec(1, 1, 1);
        dir = vec(0, 0, 1);
        return;
    }
    color = dir = vec(0, 0, 0);
    const vector<extentity *> &ents = entities::storage;
    const vector<int> &lights = checklightcache(int(target.x), int(target.y));
    loopv(lights)
    {
        const extentity *light = ents.inrange(lights[i]) ? ents[lights[i]] : nullptr;
        if(!islight(light)) continue;
        vec ray;
        float mag;
        float s = lightstrength(*light, target, ray, mag, t);
        if(s <= 0) continue;
        color.add(vec(light->attr2, light->attr3, light->attr4).mul(s / 255));
        // Dividing by mag makes the offset a unit vector, which is then weighted by strength and
        // the product of the colour channels, so brighter lights pull the direction harder. Next
        // to the light the division is avoided and straight up is used.
        if(fabsf(mag) >= 0.001f)
            dir.add(vec(light->o).sub(target).mul(s * light->attr2 * light->attr3 * light->attr4 / mag));
        else dir.add(vec(0, 0, 1));
    }
    if(sunreaches(target, t))
    {
        color.add(vec(sunlightcolor.x, sunlightcolor.y, sunlightcolor.z).mul(sunlightscale / 255));
        dir.add(sunlightdir);
    }
    uchar f[3];
    skyfloor(target, fast, t, f);
    // The sky or ambient light is a floor under each channel of the sum, not an addition to it,
    // and 1.5 is the ceiling.
    loopk(3) color[k] = min(1.5f, max(color[k], max(f[k] / 255.0f, ambient)));
    if(dir.iszero() || !(dir.squaredlen() < 1e30f)) dir = vec(0, 0, 1);
    else dir.normalize();
}

const extentity *brightestlight(const vec &target, const vec &dir)
{
    // The sun wins whenever it is in front and reaches the target, however strong the other lights
    // are.
    if(sunlight && sunlightdir.dot(dir) > 0 && sunreaches(target, nullptr)) return &sunlightent;
    const vector<extentity *> &ents = entities::storage;
    const vector<int> &lights = checklightcache(int(target.x), int(target.y));
    const extentity *best = nullptr;
    float bestdist = 0;
    loopv(lights)
    {
        const extentity *light = ents.inrange(lights[i]) ? ents[lights[i]] : nullptr;
        if(!islight(light) || vec(light->o).sub(target).dot(dir) < 0) continue;
        vec ray;
        float mag;
        float s = lightstrength(*light, target, ray, mag, nullptr);
        // bestdist holds a strength, not a distance. Colour isn't weighed, and on a tie the
        // earlier light stays.
        if(s <= 0 || (best && s <= bestdist)) continue;
        best = light;
        bestdist = s;
    }
    return best;
}

// ---------------------------------------------------------------------------
// Entities

void lightent(extentity &e, float height)
{
    if(e.type == ET_LIGHT) return;
    if(e.type == ET_MAPMODEL)
    {
        CLogicEntity *le = LogicSystem::getLogicEntity(e);
        model *m = le ? le->getModel() : nullptr;
        if(m)
        {
            // The height below comes from the model's box and replaces the caller's, so the box
            // has to be worked out first if its radius is still zero.
            if(m->bbradius.iszero()) m->calcbb(0, m->bbcenter, m->bbradius);
            height = (m->bbradius.z + m->bbextend.z + m->bbcenter.z) * 0.75f;
        }
    }
    lightreaching(vec(e.o).add(vec(0, 0, height)), e.light.color, e.light.dir, false, &e, 0);
}

void updateentlighting()
{
    const vector<extentity *> &ents = entities::storage;
    loopv(ents) if(ents[i]) lightent(*ents[i]);
}

// ---------------------------------------------------------------------------
// Lit and full-bright drawing

void clearlights()
{
    clearlightcache(-1);
    const vector<extentity *> &ents = entities::storage;
    loopv(ents) if(ents[i])
    {
        ents[i]->light.color = vec(1, 1, 1);
        ents[i]->light.dir = vec(0, 0, 1);
    }
    if(!lightsenabled()) return;
    genlightmaptexs(LM_ALPHA, 0);
    genlightmaptexs(LM_ALPHA, LM_ALPHA);
    brightengeom = true;
}

void initlights()
{
    if(unlit())
    {
        clearlights();
        return;
    }
    // The cache is emptied first, because updateentlighting reads the light lists through it.
    clearlightcache(-1);
    updateentlighting();
    genlightmaptexs(LM_ALPHA, 0);
    genlightmaptexs(LM_ALPHA, LM_ALPHA);
    brightengeom = false;
}
