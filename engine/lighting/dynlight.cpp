// Dynamic lights: short-lived point lights over the static lightmaps. The
// game and the scripts add them each frame; they are kept by expiry, grow,
// peak and fade over their life, and each frame those near, in view and
// touching geometry are chosen, up to maxdynlights given to each vertex
// array and handed to the world shaders (or drawn in passes of their own
// on the fixed-function path).
#include "cube.h"
#include "gamehooks.h"
#include "environment.h"
#include "glcaps.h"
#include "lighting.h"
#include "localplayer.h"
#include "physics.h"
#include "pvsview.h"
#include "rendercull.h"
#include "shader.h"
#include "vtxarray.h"

#include <cmath>

// Turns timed light records into a short list sorted by distance and then into shader parameters
// for each vertex array. updatedynlights drops expired lights, takes in new ones and sets each
// light's current radius and colour. finddynlights then fills closedynlights with pointers into
// dynlights, so it has to run again after dynlights changes. calcdynlightmask packs indexes into
// that list in the vertex array's mask, and setdynlights unpacks them, so a mask is good just for
// the list it was made from.
VARP(ffdynlights, 0, 5, 63);
VARP(maxdynlights, 0, 3, 5);
VARP(dynlightdist, 0, 1024, 10000);

namespace
{
    struct dynlight
    {
        vec o, hud;
        float radius, initradius, curradius, dist;
        vec color, initcolor, curcolor;
        int fade, peak, expire, flags;
        physent *owner;
    };

    struct queuedlight
    {
        vec o;
        float radius;
        vec color;
        int fade, peak, flags;
        float initradius;
        vec initcolor;
        physent *owner;
    };

    // Kept in rising order of expire, which adddynlight sees to and cleardynlights depends on.
    vector<dynlight> dynlights;
    vector<dynlight *> closedynlights;
    vector<queuedlight> dynlightqueue;

    // calcdynlightmask stores a light's index plus one in six bits, so no more than 63 close
    // lights can be told apart.
    enum { MAXCLOSELIGHTS = 63, MAXQUEUEDLIGHTS = 256, MAXLIGHTTIME = 60 * 1000 };

    bool dynlightsenabled()
    {
        if(renderpath != R_FIXEDFUNCTION) return maxdynlights > 0;
        return ffdynlights > 0 && maxtmus > 2;
    }

    bool finite(const vec &v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
}

void adddynlight(const vec &o, float radius, const vec &color, int fade, int peak, int flags, float initradius,
                 const vec &initcolor, physent *owner)
{
    if(!dynlightsenabled() || !camera1 || !(radius > 0) || o.dist(camera1->o) > dynlightdist) return;
    int expire = lastmillis + fade + peak;
    int insert = 0;
    // Looks from the end for the last light that expires no later than the new one. With expiries
    // 100, 200 and 300, a new 200 goes in at index 2, after its equal.
    loopvrev(dynlights) if(dynlights[i].expire <= expire)
    {
        insert = i + 1;
        break;
    }
    dynlight d;
    d.o = d.hud = o;
    d.radius = radius;
    d.initradius = initradius;
    d.curradius = d.dist = 0;
    d.color = color;
    d.initcolor = initcolor;
    d.curcolor = vec(0, 0, 0);
    d.fade = fade;
    d.peak = peak;
    d.expire = expire;
    d.flags = flags;
    d.owner = owner;
    dynlights.insert(insert, d);
}

// Lights from scripts come from outside: a light that is not a number
// anywhere is refused, its times and radius are held to sane ranges, and a
// frame takes at most MAXQUEUEDLIGHTS of them.
void queuedynlight(const vec &o, float radius, const vec &color, int fade, int peak, int flags, float initradius,
                   const vec &initcolor, physent *owner)
{
    if(dynlightqueue.length() >= MAXQUEUEDLIGHTS) return;
    if(!finite(o) || !finite(color) || !finite(initcolor) || !std::isfinite(radius) || !std::isfinite(initradius)) return;
    float maxradius = float(max(worldsize, 1));
    queuedlight &q = dynlightqueue.add();
    q.o = o;
    q.radius = clamp(radius, 0.0f, maxradius);
    q.color = color;
    // With both times held to a minute, fade + peak comes to 120000 at most, and neither is
    // negative where the animation divides by it.
    q.fade = clamp(fade, 0, int(MAXLIGHTTIME));
    q.peak = clamp(peak, 0, int(MAXLIGHTTIME));
    q.flags = flags & (DL_SHRINK | DL_EXPAND | DL_FLASH);
    q.initradius = clamp(initradius, 0.0f, maxradius);
    q.initcolor = initcolor;
    // The pointer is kept for the light's whole life and handed to game::dynlighttrack at each
    // update, so the owner has to outlive the light.
    q.owner = owner;
}

void cleardynlights()
{
    // As the list is sorted, the first light still alive ends the run of expired ones. At
    // lastmillis 200, expiries 100, 200 and 300 give faded = 2, and the first two lights go.
    int faded = -1;
    loopv(dynlights) if(lastmillis < dynlights[i].expire)
    {
        faded = i;
        break;
    }
    if(faded < 0) dynlights.setsize(0);
    else if(faded > 0) dynlights.remove(0, faded);
}

namespace
{
    float animatedradius(const dynlight &d)
    {
        int life = d.fade + d.peak, remaining = d.expire - lastmillis;
        if(life <= 0) return d.radius;
        if(d.flags & DL_EXPAND) return d.initradius + (d.radius - d.initradius) * (1.0f - remaining / float(life));
        // The growing phase, while more than fade is left. With initradius 20, radius 100, fade
        // 200, peak 100 and 250 left, the result is 20 + 80 * 0.5 = 60. peak can't be zero here,
        // since remaining is at most fade + peak.
        if(!(d.flags & DL_FLASH) && remaining > d.fade)
            return d.initradius + (d.radius - d.initradius) * (1.0f - float(remaining - d.fade) / d.peak);
        // A light that shrinks without a fading phase keeps its radius.
        if(d.flags & DL_SHRINK && d.fade > 0) return remaining * d.radius / d.fade;
        return d.radius;
    }

    vec animatedcolour(const dynlight &d)
    {
        int remaining = d.expire - lastmillis, peaking = remaining - d.fade;
        vec c = d.color;
        if(!(d.flags & DL_FLASH) && d.peak > 0 && peaking > 0)
            c = vec(d.color).sub(d.initcolor).mul(1.0f - float(peaking) / d.peak).add(d.initcolor);
        // The blend above belongs to the peak phase and this to the fade phase, so a light gets
        // one or the other. With 50 of a fade of 200 left, the colour is a quarter of its full
        // value.
        if(d.fade > 0 && remaining < d.fade) c.mul(remaining / float(d.fade));
        // A channel that is an exact multiple of 1/256 is raised a little, so
        // that the shaders never see a light of exactly nothing.
        loopk(3) if(fmodf(c[k], 1.0f / 256) < 0.001f) c[k] += 0.001f;
        return c;
    }
}

void updatedynlights()
{
    cleardynlights();
    game::adddynlights();
    loopv(dynlightqueue)
    {
        const queuedlight &q = dynlightqueue[i];
        adddynlight(q.o, q.radius, q.color, q.fade, q.peak, q.flags, q.initradius, q.initcolor, q.owner);
    }
    dynlightqueue.setsize(0);
    loopv(dynlights)
    {
        dynlight &d = dynlights[i];
        if(d.owner) game::dynlighttrack(d.owner, d.o, d.hud);
        d.curradius = animatedradius(d);
        d.curcolor = animatedcolour(d);
    }
}

// ---------------------------------------------------------------------------
// This frame's lights

namespace
{
    bool touchesgeometry(const dynlight &d)
    {
        physent probe;
        probe.type = ENT_CAMERA;
        probe.collidetype = COLLIDE_AABB;
        probe.o = d.o;
        probe.radius = probe.xradius = probe.yradius = probe.eyeheight = probe.aboveeye = d.curradius;
        return !collide(&probe, vec(0, 0, 0), 0, false);
    }

    bool inview(const dynlight &d)
    {
        if(isfoggedsphere(d.curradius, d.o)) return false;
        int r = int(d.curradius + 1);
        ivec bo(int(d.o.x) - r, int(d.o.y) - r, int(d.o.z) - r), bs(2 * r, 2 * r, 2 * r);
        if(pvsoccluded(bo, bs)) return false;
        // A reflection, or a pass with refracting above 0, drops lights that lie wholly below
        // reflectz; a pass with refracting below 0 drops those wholly above it.
        if((reflecting || refracting > 0) && d.o.z + d.curradius < reflectz) return false;
        if(refracting < 0 && d.o.z - d.curradius > reflectz) return false;
        return true;
    }
}

int finddynlights()
{
    // Emptied before the early return, so that no pointers from an earlier call stay behind.
    closedynlights.setsize(0);
    if(!dynlightsenabled() || !camera1) return 0;
    loopv(dynlights)
    {
        dynlight &d = dynlights[i];
        if(d.curradius <= 0) continue;
        d.dist = camera1->o.dist(d.o) - d.curradius;
        if(d.dist > dynlightdist || !inview(d) || !touchesgeometry(d)) continue;
        int insert = 0;
        loopvrev(closedynlights) if(closedynlights[i]->dist <= d.dist)
        {
            insert = i + 1;
            break;
        }
        closedynlights.insert(insert, &d);
        if(closedynlights.length() >= MAXCLOSELIGHTS) break;
    }
    // The list is sorted by distance, so cutting its tail keeps the nearest lights.
    if(renderpath == R_FIXEDFUNCTION && closedynlights.length() > ffdynlights) closedynlights.setsize(ffdynlights);
    return closedynlights.length();
}

bool getdynlight(int n, vec &o, float &radius, vec &color)
{
    if(!closedynlights.inrange(n)) return false;
    const dynlight &d = *closedynlights[n];
    o = d.o;
    radius = d.curradius;
    color = d.curcolor;
    return true;
}

void calcdynlightmask(vtxarray *va)
{
    uint mask = 0;
    int offset = 0;
    loopv(closedynlights)
    {
        const dynlight &d = *closedynlights[i];
        // The gap between light and box on each axis, 0 where the centre lies between the box's
        // sides. Its length is the distance to the nearest point of the box.
        vec p(max(max(va->geommin.x - d.o.x, d.o.x - va->geommax.x), 0.0f),
              max(max(va->geommin.y - d.o.y, d.o.y - va->geommax.y), 0.0f),
              max(max(va->geommin.z - d.o.z, d.o.z - va->geommax.z), 0.0f));
        if(p.magnitude() >= d.curradius) continue;
        // The index is stored plus one so that 0 can mark the end. Lights 0 and 2 give 1 | 3 << 6
        // = 193, and five slots at most take 30 bits of the mask.
        mask |= uint(i + 1) << offset;
        offset += 6;
        if(offset >= maxdynlights * 6) break;
    }
    va->dynlightmask = mask;
}

int setdynlights(vtxarray *va)
{
    if(closedynlights.empty() || !va->dynlightmask) return 0;
    static string posnames[5], colornames[5], offsetnames[5];
    static bool named = false;
    if(!named)
    {
        loopi(5)
        {
            formatstring(posnames[i])("dynlight%dpos", i);
            formatstring(colornames[i])("dynlight%dcolor", i);
            formatstring(offsetnames[i])("dynlight%doffset", i);
        }
        named = true;
    }
    vec4 first;
    int slots = 0;
    for(uint mask = va->dynlightmask; mask && slots < 5; mask >>= 6, slots++)
    {
        int index = int(mask & 0x3F) - 1;
        if(!closedynlights.inrange(index)) break;
        const dynlight &d = *closedynlights[index];
        float scale = 1.0f / d.curradius;
        // Scaled so that a world position p gives (p - o) / curradius as p * pos.w + pos.xyz. The
        // division is defined because finddynlights leaves out lights without a radius.
        vec4 pos(-d.o.x * scale, -d.o.y * scale, -d.o.z * scale, scale);
        setenvparamf(posnames[slots], SHPARAM_VERTEX, 10 + slots, pos.x, pos.y, pos.z, pos.w);
        if(!slots) first = pos;
        else
        {
            // Later lights are given relative to the first: their scaled vector is g times the
            // first light's plus this offset. For radii of 100 and then 50, g is 2.
            float g = pos.w / first.w;
            setenvparamf(offsetnames[slots], SHPARAM_PIXEL, slots - 1, pos.x - g * first.x, pos.y - g * first.y,
                         pos.z - g * first.z, g);
        }
        setenvparamf(colornames[slots], SHPARAM_PIXEL, 10 + slots, d.curcolor.x, d.curcolor.y, d.curcolor.z, 0);
    }
    return slots;
}

void dynlightreaching(const vec &target, vec &color, vec &dir, bool hud)
{
    vec sum(0, 0, 0);
    loopv(dynlights)
    {
        const dynlight &d = dynlights[i];
        if(d.curradius <= 0) continue;
        vec ray = vec(hud ? d.hud : d.o).sub(target);
        float mag = ray.squaredlen();
        if(mag >= d.curradius * d.curradius) continue;
        // Strength falls off linearly, to half at half the radius. The loop goes through dynlights
        // and not closedynlights, so lights out of view count too.
        sum.add(vec(d.curcolor).mul(1 - sqrtf(mag) / d.curradius));
    }
    color.add(sum);
}
