// The lighting tests' world: a floor of 64-unit cells over the whole of a
// 1024 world (its top at z 64), a wall across its middle (x 448..512,
// y 256..768, up to z 256), a point light west of the wall, a spot light
// east of it pointing straight down, a sun low in the west and a sky
// brighter than the ambient light. The tests work out what each lumel must
// hold from the light formulas and this geometry, with shadow tests of
// their own against the wall's box.
#ifndef KORVEX_TEST_LIGHTFIXTURE_H
#define KORVEX_TEST_LIGHTFIXTURE_H

#include <gtest/gtest.h>

#include "entities.h"
#include "lighting.h"
#include "lightmap.h"
#include "octa.h"
#include "testworld.h"
#include "kx_vars.h"
#include "vafixture.h"
#include "vslot.h"

#include <cmath>
#include <string>

namespace lighttest
{
    const int FLOOR = 64, CELL = 64;
    const vec WALLMIN(448, 256, FLOOR), WALLMAX(512, 768, 256);
    const vec POINTLIGHT(320, 512, 200), SPOTLIGHT(768, 256, 224), SPOTTARGET(768, 256, 64);
    const int POINTRADIUS = 1024, SPOTANGLE = 30;
    const int POINTCOLOUR[3] = { 255, 200, 150 }, SPOTCOLOUR[3] = { 60, 120, 240 };
    const int SUNCOLOUR = 0x505050, SKYCOLOUR = 0x303030, AMBIENT = 0x191919;

    inline void setvar(const char *name, int v)
    {
        var::cvar *c = var::get(name);
        if(c && c->type == VAR_I) c->set(v, true, true);
    }

    inline extentity *addentity(int type, const vec &o, int a1 = 0, int a2 = 0, int a3 = 0, int a4 = 0)
    {
        extentity *e = new extentity;
        e->type = uchar(type);
        e->o = o;
        e->attr1 = short(a1);
        e->attr2 = short(a2);
        e->attr3 = short(a3);
        e->attr4 = short(a4);
        e->attr5 = 0;
        entities::storage.add(e);
        return e;
    }

    inline cube &solidcell(int x, int y, int z)
    {
        cube &c = testworld::cellat(x, y, z, CELL);
        solidfaces(c);
        loopi(6) c.texture[i] = DEFAULT_GEOM;
        return c;
    }

    inline void buildworld()
    {
        resetlightmaps(true);
        entities::clear();
        testworld::makeworld(10);
        for(int x = 0; x < 1024; x += CELL) for(int y = 0; y < 1024; y += CELL) solidcell(x, y, 0);
        for(int x = int(WALLMIN.x); x < WALLMAX.x; x += CELL)
            for(int y = int(WALLMIN.y); y < WALLMAX.y; y += CELL)
                for(int z = int(WALLMIN.z); z < WALLMAX.z; z += CELL) solidcell(x, y, z);
        addentity(ET_LIGHT, POINTLIGHT, POINTRADIUS, POINTCOLOUR[0], POINTCOLOUR[1], POINTCOLOUR[2]);
        extentity *spot = addentity(ET_LIGHT, SPOTLIGHT, 0, SPOTCOLOUR[0], SPOTCOLOUR[1], SPOTCOLOUR[2]);
        extentity *cone = addentity(ET_SPOTLIGHT, SPOTTARGET, SPOTANGLE);
        spot->attached = cone;
        cone->attached = spot;
        setvar("ambient", AMBIENT);
        setvar("skylight", SKYCOLOUR);
        setvar("sunlight", SUNCOLOUR);
        setvar("sunlightyaw", 90);
        setvar("sunlightpitch", 45);
        setvar("lightprecision", 32);
        setvar("lightthreads", 1);
    }

    inline void clearworld()
    {
        resetlightmaps(true);
        entities::clear();
        setvar("sunlight", 0);
        setvar("skylight", 0);
        setvar("sunlightpitch", 90);
        setvar("sunlightyaw", 0);
        setvar("lightthreads", 1);
        testworld::makeworld(10);
    }

    // Whether the segment from a to b passes through the wall's box (the
    // slab test).
    inline bool crosseswall(const vec &a, const vec &b)
    {
        float t0 = 0, t1 = 1;
        loopk(3)
        {
            float d = b[k] - a[k];
            if(fabsf(d) < 1e-9f)
            {
                if(a[k] < WALLMIN[k] || a[k] > WALLMAX[k]) return false;
                continue;
            }
            float ta = (WALLMIN[k] - a[k]) / d, tb = (WALLMAX[k] - a[k]) / d;
            if(ta > tb) std::swap(ta, tb);
            t0 = std::max(t0, ta);
            t1 = std::min(t1, tb);
            if(t0 > t1) return false;
        }
        return true;
    }

    // The sun's direction for the yaw and pitch above.
    inline vec sundirection()
    {
        float yaw = 90 * RAD, pitch = 45 * RAD;
        return vec(-sinf(yaw) * cosf(pitch), cosf(yaw) * cosf(pitch), sinf(pitch));
    }

    // What a floor lumel at p holds with shadows from opaque geometry and no
    // anti-aliasing (quality -1): each light's fall-off times the cosine at
    // the floor, the spot's cone, the sun's cosine, all over the ambient
    // floor or the sky's share, whichever is brighter.
    struct floorlumel
    {
        float direct[3];
        int sky[3];
        int value[3];
    };

    inline int channel(int colour, int k) { return (colour >> (16 - 8 * k)) & 0xFF; }

    inline floorlumel expectedlumel(const vec &p, float tolerance, bool shadows = true)
    {
        floorlumel l;
        loopk(3) l.direct[k] = 0;
        struct { vec o; int radius; const int *colour; bool spot; } lights[2] =
        {
            { POINTLIGHT, POINTRADIUS, POINTCOLOUR, false }, { SPOTLIGHT, 0, SPOTCOLOUR, true }
        };
        for(const auto &light : lights)
        {
            vec ray = vec(p).sub(light.o);
            float mag = ray.magnitude(), atten = light.radius ? 1 - mag / light.radius : 1;
            if(atten <= 0) continue;
            ray.div(mag);
            float angle = -ray.z;
            if(angle <= 0) continue;
            if(light.spot)
            {
                vec axis = vec(SPOTTARGET).sub(SPOTLIGHT).normalize();
                float spot = 1 - (1 - ray.dot(axis)) / (1 - cosf(SPOTANGLE * RAD));
                if(spot <= 0) continue;
                atten *= spot;
            }
            if(shadows && crosseswall(light.o, vec(ray).mul(mag - tolerance).add(light.o))) continue;
            loopk(3) l.direct[k] += atten * angle * light.colour[k];
        }
        vec sun = sundirection();
        if(!shadows || !crosseswall(vec(sun).mul(tolerance).add(p), vec(sun).mul(4096).add(p)))
            loopk(3) l.direct[k] += sun.z * channel(SUNCOLOUR, k);
        // The sky's seventeen rays.
        static const float rays[17][2] =
        {
            { 50, 21 }, { 50, 111 }, { 50, 201 }, { 50, 291 }, { 70, 66 }, { 70, 156 }, { 70, 246 }, { 70, 336 },
            { 90, 0 }, { 60, 43 }, { 60, 133 }, { 60, 223 }, { 60, 313 }, { 80, 88 }, { 80, 178 }, { 80, 268 },
            { 80, 358 }
        };
        int hits = 0;
        for(const auto &r : rays)
        {
            float e = r[0] * RAD, a = r[1] * RAD;
            vec d(cosf(e) * cosf(a), cosf(e) * sinf(a), sinf(e));
            if(!crosseswall(vec(d).mul(tolerance).add(p), vec(d).mul(4096).add(p))) hits++;
        }
        loopk(3)
        {
            int a = channel(AMBIENT, k), s = channel(SKYCOLOUR, k);
            l.sky[k] = a + (std::max(s, a) - a) * hits / 17;
            float centre = std::min(255.0f, std::max(l.direct[k], float(a)));
            l.value[k] = std::max(int(centre), l.sky[k]);
        }
        return l;
    }

    // A floor lumel as lit: the page texel of the floor cell's top surface
    // nearest to a world point, and that lumel's world position.
    struct litlumel
    {
        bool found;
        int lmid, w, h;
        vec pos;
        int colour[3];
    };

    // The world corners of a floor cell's top face as the lightmapper took
    // them: a merged face's own, else the cell's in its drawing order.
    inline void topcorners(const cube &c, const ivec &o, int size, vec *corners)
    {
        if(c.merged & (1 << O_TOP) && c.ext && c.ext->merges && !c.ext->merges[O_TOP].empty())
        {
            genmergedverts(c, O_TOP, o, size, c.ext->merges[O_TOP], corners);
            return;
        }
        int vis = visibletris(c, O_TOP, o.x, o.y, o.z, size);
        int order = (vis & 4) || faceconvexity(c, O_TOP) < 0 ? 1 : 0;
        loopk(4) calcvert(c, o.x, o.y, o.z, size, corners[k], fv[O_TOP][(order + k) & 3]);
    }

    inline bool covers(const vec *corners, float x, float y)
    {
        float x0 = 1e16f, x1 = -1e16f, y0 = 1e16f, y1 = -1e16f;
        loopk(4)
        {
            x0 = std::min(x0, corners[k].x);
            x1 = std::max(x1, corners[k].x);
            y0 = std::min(y0, corners[k].y);
            y1 = std::max(y1, corners[k].y);
        }
        return x >= x0 && x <= x1 && y >= y0 && y <= y1;
    }

    // The floor's top at floorz, its cells (of at least cell units) in the
    // world's first 1024 units; the fixture's floor unless told otherwise.
    inline litlumel floorlumelat(float x, float y, int floorz = FLOOR, int cell = CELL)
    {
        litlumel l;
        l.found = false;
        for(int cx = 0; cx < 1024 && !l.found; cx += cell) for(int cy = 0; cy < 1024 && !l.found; cy += cell)
        {
            ivec o;
            int size;
            cube &c = lookupcube(cx, cy, floorz - cell / 2, 0, o, size);
            // A face merged into another holds nothing of its own; the
            // face it was merged into, lit or not, speaks for it. A shown
            // face without a surface record is drawn unlit.
            bool mergeowner = c.ext && c.ext->merges && !c.ext->merges[O_TOP].empty();
            surfaceinfo unlit = surfaceinfo();
            unlit.lmid = LMID_AMBIENT;
            if(!c.ext || !c.ext->surfaces)
            {
                bool shown = o.z + size == floorz && visibletris(c, O_TOP, o.x, o.y, o.z, size);
                if(!shown || ((c.merged & (1 << O_TOP)) && !mergeowner)) continue;
            }
            const surfaceinfo &s = c.ext && c.ext->surfaces ? c.ext->surfaces[O_TOP] : unlit;
            if(s.lmid < LMID_RESERVED && (c.merged & (1 << O_TOP)) && !mergeowner) continue;
            vec corners[4];
            topcorners(c, o, size, corners);
            if(!covers(corners, x, y)) continue;
            l.found = true;
            l.lmid = s.lmid;
            l.w = s.w;
            l.h = s.h;
            if(s.lmid < LMID_RESERVED)
            {
                loopk(3) l.colour[k] = ambientcolor[k];
                l.pos = vec(x, y, floorz);
                return l;
            }
            const LightMap &lm = lightmaps[s.lmid - LMID_RESERVED];
            vec2 lumels[4];
            loopk(4)
                lumels[k] = vec2(roundf(s.texcoords[2 * k] * (s.w - 1) / 255.0f), roundf(s.texcoords[2 * k + 1] * (s.h - 1) / 255.0f));
            // The lumel grid maps onto the face by the affine map through
            // the first three corners.
            vec2 du = vec2(lumels[1]).sub(lumels[0]), dv = vec2(lumels[2]).sub(lumels[0]);
            vec eu = vec(corners[1]).sub(corners[0]), ev = vec(corners[2]).sub(corners[0]);
            float det = du.x * dv.y - du.y * dv.x;
            float best = 1e16f;
            loop(ly, s.h) loop(lx, s.w)
            {
                float a = ((lx - lumels[0].x) * dv.y - (ly - lumels[0].y) * dv.x) / det,
                      b = (du.x * (ly - lumels[0].y) - du.y * (lx - lumels[0].x)) / det;
                vec p = vec(corners[0]).add(vec(eu).mul(a)).add(vec(ev).mul(b));
                float d = vec(p).sub(vec(x, y, floorz)).magnitude();
                if(d >= best) continue;
                best = d;
                l.pos = p;
                const uchar *t = &lm.data[lm.bpp * ((s.y + ly) * LM_PACKW + s.x + lx)];
                loopk(3) l.colour[k] = t[k];
            }
        }
        return l;
    }

    // The pages' texels and types, for comparing runs.
    inline std::string pagebytes()
    {
        std::string out;
        loopv(lightmaps)
        {
            out += char(lightmaps[i].type);
            out.append((const char *)lightmaps[i].data, lightmaps[i].datasize());
        }
        return out;
    }

    // Texture slots 0..n-1 of one variant each, as a map's texture
    // commands make them.
    inline void makevslots(int n) { vaworlds::vatest::makeslots(n); }

    struct lightworld : ::testing::Test
    {
        void SetUp() override { buildworld(); }
        void TearDown() override { clearworld(); }
    };
}

#endif
