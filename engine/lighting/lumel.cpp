// The lightmap of one face: the face unfolded into a flat frame, a lumel
// grid sized from its extent, every lumel lit by the light entities, the sun
// and the sky with shadow rays, refined by anti-aliasing sub-samples that
// neighbouring lumels share, then averaged, encoded and, when uniform,
// flattened to one lumel or to no lightmap at all. Also the sun's set-up
// from its variables.
#include "cube.h"
#include "blend.h"
#include "lighting.h"
#include "lightmap.h"
#include "lightworker.h"
#include "octa.h"
#include "physics.h"
#include "texture.h"
#include "vslot.h"
#include "vtxarray.h"

// ---------------------------------------------------------------------------
// The sun

bvec sunlightcolor(0, 0, 0);
vec sunlightdir(0, 0, 1);
extentity sunlightent;

// The setters are declared ahead because each variable below takes one as its change handler,
// while their bodies read those same variables.
static void setupsunlight();
static void setsunlightdir();
static void sunlightchanged();
VARFN(sunlight, 0, 0, 0xFFFFFF, sunlightchanged, VAR_OVERRIDE | VAR_HEX);
FVARFN(sunlightscale, 0, 1, 16, setupsunlight, VAR_OVERRIDE);
VARFN(sunlightyaw, 0, 0, 360, setsunlightdir, VAR_OVERRIDE);
VARFN(sunlightpitch, -90, 90, 90, setsunlightdir, VAR_OVERRIDE);
VARR(skytexturelight, 0, 1, 1);

static void setupsunlight()
{
    // Only the entity part is cleared, so the fields that extentity adds keep their values.
    memset((void *)static_cast<entity *>(&sunlightent), 0, sizeof(entity));
    sunlightent.type = ET_LIGHT;
    // A radius of 0 means no falloff, as in generatelumel.
    sunlightent.attr1 = 0;
    sunlightent.attr2 = short(sunlightscale * sunlightcolor.x);
    sunlightent.attr3 = short(sunlightscale * sunlightcolor.y);
    sunlightent.attr4 = short(sunlightscale * sunlightcolor.z);
    float dist = 1e16f;
    // The smallest reciprocal belongs to the longest component, so after scaling that axis is
    // exactly worldsize away from the map's centre. With the sun straight up, dist is 1 and the
    // entity sits at 1.5 times worldsize in z, above the map. Zero components are skipped to avoid
    // dividing by them.
    loopi(3) if(sunlightdir[i]) dist = min(dist, 1 / fabsf(sunlightdir[i]));
    sunlightent.o = vec(sunlightdir).mul(dist * worldsize).add(vec(worldsize / 2, worldsize / 2, worldsize / 2));
}

static void setsunlightdir()
{
    float yaw = sunlightyaw * RAD, pitch = sunlightpitch * RAD;
    // The vector points towards the sun, not along its light: yaw 0 at pitch 0 gives +y, yaw 90
    // gives -x, pitch 90 gives straight up. The entity is placed from this direction, so it has to
    // be rebuilt afterwards.
    sunlightdir = vec(-sinf(yaw) * cosf(pitch), cosf(yaw) * cosf(pitch), sinf(pitch));
    setupsunlight();
}

static void sunlightchanged()
{
    // A value of one byte is taken as a grey and copied to all three channels: 0x80 becomes
    // 0x808080. A pure blue of up to 0xFF therefore turns into a grey as well. 0 stays 0, which
    // generatelumel reads as no sun.
    if(sunlight <= 255) sunlight |= (sunlight << 8) | (sunlight << 16);
    sunlightcolor = bvec((sunlight >> 16) & 0xFF, (sunlight >> 8) & 0xFF, sunlight & 0xFF);
    setupsunlight();
}

static struct sunsetup
{
    // Gives the direction for the default yaw 0 and pitch 90 at start-up by the formula of
    // setsunlightdir, without touching the variables or the entity. It has to stay below the
    // definition of sunlightdir, since statics of one file are initialised in order.
    sunsetup() { sunlightdir = vec(-sinf(0) * cosf(90 * RAD), cosf(0) * cosf(90 * RAD), sinf(90 * RAD)); }
} sunsetup;

bool hasskylight()
{
    // One channel above ambient is enough. When none is, the sky could add nothing and its rays
    // are not cast.
    return skylightcolor.x > ambientcolor.x || skylightcolor.y > ambientcolor.y || skylightcolor.z > ambientcolor.z;
}

// ---------------------------------------------------------------------------
// Shared light formulas

namespace
{
    // Positions of the sub-samples in lumel steps; 4..7 are the rotated
    // grid of the highest level.
    const vec2 aacoords[8] =
    {
        vec2(0, 0), vec2(-0.5f, -0.5f), vec2(0, -0.5f), vec2(-0.5f, 0),
        vec2(0.3f, -0.6f), vec2(0.6f, 0.3f), vec2(-0.3f, 0.6f), vec2(-0.6f, -0.3f)
    };

    // Samples stored per lumel, centre included: 1, 2, 4 and 4 for levels 0 to 3. Level 3 takes
    // four more, but subsamples folds them into the centre instead of storing them.
    int aasamples() { return min(1 << lmaa, 4); }

    int shadowflags()
    {
        // Only shadow levels above 1 pay for testing the alpha of textures.
        return RAY_SHADOW | (lmshadows > 1 ? RAY_ALPHAPOLY : 0);
    }
}

// The spot-light factor of a light for a unit ray leaving it; 1 for a point
// light, 0 or less outside the cone.
float spotattenuation(const extentity &light, const vec &ray)
{
    // The attached spotlight entity gives the cone's axis by its position and the cone's half
    // angle by attr1. The result falls linearly with the cosine: at 60 degrees maxatten is 0.5, so
    // a ray with cosine 1 gets 1, 0.75 gets 0.5, and 0.5 gets 0. The lower clamp of 1 degree keeps
    // maxatten above zero.
    if(!light.attached || light.attached->type != ET_SPOTLIGHT) return 1;
    vec spot = vec(light.attached->o).sub(light.o).normalize();
    float maxatten = 1 - cosf(clamp(int(light.attached->attr1), 1, 90) * RAD);
    return 1 - (1 - ray.dot(spot)) / maxatten;
}

// The sky rays: four at each of four elevations, and one straight up.
static const vec *skyrays()
{
    static vec rays[17];
    static bool made = false;
    if(made) return rays;
    static const struct { float elevation, azimuth; } dirs[17] =
    {
        { 50, 21 }, { 50, 111 }, { 50, 201 }, { 50, 291 }, { 70, 66 }, { 70, 156 }, { 70, 246 }, { 70, 336 },
        { 90, 0 }, { 60, 43 }, { 60, 133 }, { 60, 223 }, { 60, 313 }, { 80, 88 }, { 80, 178 }, { 80, 268 },
        { 80, 358 }
    };
    loopi(17)
    {
        // Set outright, so that the vertical ray has exact zeros in x and y. A vertical wall then
        // gets a dot product of exactly 0 and still counts this ray.
        if(dirs[i].elevation >= 90) rays[i] = vec(0, 0, 1);
        else
        {
            float e = dirs[i].elevation * RAD, a = dirs[i].azimuth * RAD;
            rays[i] = vec(cosf(e) * cosf(a), cosf(e) * sinf(a), sinf(e));
        }
    }
    made = true;
    return rays;
}

// Writes the sky's share of light at a point into three bytes of skylight, between ambient and the
// sky colour. With a null w the rays go through the shadowray variant that takes no cache.
void calcskylight(lightmapworker *w, const vec &o, const vec &normal, float tolerance, uchar *skylight, int flags,
                  extentity *t)
{
    flags |= RAY_SHADOW;
    if(skytexturelight) flags |= RAY_SKIPSKY;
    const vec *rays = skyrays();
    int hit = 0;
    loopi(17)
    {
        // Rays from behind the surface are not cast, yet the sum below still divides by 17. A
        // floor can reach the full sky colour, while a wall facing +x keeps 9 of the 17 rays at
        // best.
        if(normal.dot(rays[i]) < 0) continue;
        // Starting a little way along the ray keeps the surface itself from blocking it.
        vec start = vec(rays[i]).mul(tolerance).add(o);
        float dist = w ? shadowray(w->shadowraycache, start, rays[i], 1e16f, flags, t)
                       : shadowray(start, rays[i], 1e16f, flags, t);
        // The ray may run to 1e16, so a distance above 1e15 means that nothing stopped it.
        if(dist > 1e15f) hit++;
    }
    loopk(3)
    {
        int a = ambientcolor[k];
        // Taking the larger of sky and ambient keeps the added part from going negative. With
        // ambient 20, sky 122 and 9 open rays this gives 20 + 102 * 9 / 17 = 74.
        skylight[k] = uchar(a + (max(int(skylightcolor[k]), a) - a) * hit / 17);
    }
}

// ---------------------------------------------------------------------------
// One sample point

namespace
{
    // The working state of one face while it is lit. Arrays of two are indexed by plane, one for
    // each triangle of a folded face; a flat face uses plane 0 throughout.
    struct facelight
    {
        lightmapworker *w;
        int w_, h_;
        float tolerance;
        // A set bit makes generatelumel skip the lights with that index modulo 32; 0 tests them
        // all.
        uint lightmask;
        vec offsets[2][8];
        vec origin[2], xstep[2], ystep[2];
        // The x where row 0 passes from plane 0 to plane 1, and how far that x moves per row;
        // filled by planesides.
        float side0, sidestep;
        int aasample, stride;
        lerpvert lv[4];
        int numv;

        int planeof(int x, int y) const { return x < side0 + y * sidestep ? 0 : 1; }
        vec position(int x, int y, int plane) const
        {
            return vec(origin[plane]).add(vec(xstep[plane]).mul(x)).add(vec(ystep[plane]).mul(y));
        }
        // Rows are w + 1 lumels wide and there is one row more than h, because averaging reads
        // sub-samples from the right and lower neighbours. colordata thus needs room for (w + 1) *
        // (h + 1) * aasample entries.
        vec &sample(int x, int y, int k) const { return w->colordata[y * stride + x * aasample + k]; }
    };

    // Adds the light direction of one sample, in the frame of the face's texture, to the lumel's
    // sum. Each sample adds a normalised direction whatever its brightness, and encodedirection
    // normalises the total later. avgray must not be zero.
    void adddirection(lightmapworker *w, const vec &normal, const vec &avgray, int x, int y)
    {
        vec S = orientation_tangent[w->rotate][w->orient >> 1], T = orientation_binormal[w->rotate][w->orient >> 1];
        // The texture axes belong to the cube side, so the part along the interpolated normal is
        // taken out before projecting on them.
        S.sub(vec(normal).mul(normal.dot(S)));
        T.sub(vec(normal).mul(normal.dot(T)));
        T.sub(vec(S).mul(S.dot(T)));
        vec a = vec(avgray).normalize();
        w->raydata[y * w->w + x].add(vec(S.dot(a) / S.magnitude(), T.dot(a) / T.magnitude(), normal.dot(a)));
    }
}

// Lights one point and writes its colour to sample, returning a bit for each light that reached
// it. For bump lightmaps it also adds to raydata at x, y, which must be a real lumel even when the
// sample comes from the extra column or row.
static uint generatelumel(lightmapworker *w, float tolerance, uint lightmask, const vector<const extentity *> &lights,
                   const vec &target, const vec &normal, vec &sample, int x, int y)
{
    vec avgray(0, 0, 0);
    float r = 0, g = 0, b = 0;
    uint lightused = 0;
    bool bump = (w->type & LM_TYPE) == LM_BUMPMAP0;
    loopv(lights)
    {
        // Lights 32 apart share a bit. That is harmless for the adaptive mask: a bit is set there
        // only if none of the lights sharing it reached a centre sample.
        if(lightmask & (1u << (i & 31))) continue;
        const extentity &light = *lights[i];
        vec ray = vec(target).sub(light.o);
        float mag = ray.magnitude();
        // A light exactly at the point has no direction, and dividing by its distance would fail.
        if(!mag) continue;
        float attenuation = 1;
        if(light.attr1)
        {
            // Linear falloff: with radius 100, a point 25 away gets 0.75. A radius of 0 skips this
            // and the light reaches any distance undimmed.
            attenuation -= mag / float(light.attr1);
            if(attenuation <= 0) continue;
        }
        ray.mul(1 / mag);
        // The ray runs from the light to the point, hence the minus sign; the result is the cosine
        // to the normal, and 0 or less means the light is behind the face.
        float angle = -ray.dot(normal);
        if(angle <= 0) continue;
        float spot = spotattenuation(light, ray);
        if(spot <= 0) continue;
        attenuation *= spot;
        // Comes last because it is the costly test. The ray stops tolerance short of the point so
        // that the face being lit does not shadow itself.
        if(lmshadows && shadowray(w->shadowraycache, light.o, ray, mag - tolerance, shadowflags()) < mag - tolerance)
            continue;
        lightused |= 1u << (i & 31);
        float s;
        if(bump)
        {
            // A bump lightmap keeps the full strength and stores the direction instead, so the
            // cosine is left out of its colour. The ray is negated to point at the light and
            // weighted by attenuation, letting stronger lights pull the direction.
            avgray.add(vec(ray).mul(-attenuation));
            s = attenuation;
        }
        else s = attenuation * angle;
        r += s * light.attr2;
        g += s * light.attr3;
        b += s * light.attr4;
    }
    if(sunlight)
    {
        float angle = sunlightdir.dot(normal);
        // The sun has no distance, so the ray starts at the face and must get past 1e15 unblocked.
        // The start is moved by tolerance towards the sun to clear the face itself.
        if(angle > 0 && (!lmshadows || shadowray(w->shadowraycache, vec(sunlightdir).mul(tolerance).add(target), sunlightdir,
                                                 1e16f, shadowflags() | (skytexturelight ? RAY_SKIPSKY : 0)) > 1e15f))
        {
            float s;
            if(bump)
            {
                avgray.add(sunlightdir);
                s = 1;
            }
            else s = angle;
            r += s * sunlightscale * sunlightcolor.x;
            g += s * sunlightscale * sunlightcolor.y;
            b += s * sunlightscale * sunlightcolor.z;
        }
    }
    if(bump && !avgray.iszero()) adddirection(w, normal, avgray, x, y);
    // Clamping happens per sample, before averaging, so an overbright sample cannot outweigh its
    // shaded neighbours. The lower bound of ambient is what lumelsample compares against.
    sample.x = min(255.0f, max(r, float(ambientcolor.x)));
    sample.y = min(255.0f, max(g, float(ambientcolor.y)));
    sample.z = min(255.0f, max(b, float(ambientcolor.z)));
    return lightused;
}

// ---------------------------------------------------------------------------
// Blend alpha

static const int sdim[3] = { 1, 0, 0 }, tdim[3] = { 2, 2, 1 };

// The blend map gives the alpha; a layer mask on the slot, if loaded, is then sampled at the same
// point and combined with it by layermaskmode.
static uchar generatealpha(lightmapworker *w, const vec &pos)
{
    int alpha = lookupblendmap(w->blendmapcache, pos);
    const Slot *slot = w->slot;
    if(!slot || !slot->layermask || !slot->layermask->data || slot->layermask->w <= 0 || slot->layermask->h <= 0)
        return uchar(alpha);
    const ImageData &mask = *slot->layermask;
    const VSlot &vslot = *w->vslot;
    int dim = w->orient >> 1;
    // Mask texels per world unit: 8 at scale 1, 4 at scale 2. A zero scale counts as 1. On
    // vertical faces (dim 0 and 1) t runs downwards, hence the negative factor.
    float k = 8.0f / (vslot.scale ? vslot.scale : 1), kt = dim < 2 ? -k : k;
    float scale = slot->layermaskscale ? slot->layermaskscale : 1;
    float s = (pos[sdim[dim]] * k - vslot.xoffset) / scale, t = (pos[tdim[dim]] * kt - vslot.yoffset) / scale;
    // The swap has to come before the flips, which act on the rotated axes.
    if(w->rotate == 1 || w->rotate == 3) swap(s, t);
    if(w->rotate == 2 || w->rotate == 3 || w->rotate == 4) s = -s;
    if(w->rotate == 1 || w->rotate == 2 || w->rotate == 5) t = -t;
    // floorf before the cast keeps negative coordinates from rounding towards zero, and the
    // remainder of a negative number is negative, so it is moved up: -1.5 gives -2, which in a
    // mask 64 wide becomes 62.
    int mx = int(floorf(s)) % mask.w, my = int(floorf(t)) % mask.h;
    if(mx < 0) mx += mask.w;
    if(my < 0) my += mask.h;
    // Reads the last byte of the texel: with 4 bytes per texel and mx 2 that is byte 11 of the
    // row.
    int maskval = mask.data[my * mask.pitch + (mx + 1) * mask.bpp - 1];
    switch(slot->layermaskmode)
    {
        case 2: return uchar(min(alpha, maskval));
        case 3: return uchar(max(alpha, maskval));
        case 4: return uchar(min(alpha, 255 - maskval));
        case 5: return uchar(max(alpha, 255 - maskval));
        default: return uchar(maskval);
    }
}

// ---------------------------------------------------------------------------
// The two sampling passes

namespace
{
    // Whether any of the nine centre samples around a lumel got direct light.
    bool lumelsample(const facelight &f, int x, int y)
    {
        // Reads the neighbours on all sides, so x and y must not be on the border; subsamples
        // checks that first. Unlit samples sit at ambient, and a full step above it is needed to
        // count as lit.
        for(int dy = -1; dy <= 1; dy++) for(int dx = -1; dx <= 1; dx++)
        {
            const vec &c = f.sample(x + dx, y + dy, 0);
            if(c.x >= ambientcolor.x + 1 || c.y >= ambientcolor.y + 1 || c.z >= ambientcolor.z + 1) return true;
        }
        return false;
    }

    // Fills the lumel's lower bound of light, which averagelumels later applies with max. The
    // centre sample must already be there, as it may decide whether sky rays are needed.
    void floorcolour(facelight &f, const vec &u, const vec &n, int x, int y)
    {
        lightmapworker *w = f.w;
        uchar *floor = &w->ambient[(y * w->w + x) * w->bpp];
        if(!hasskylight()) loopk(3) floor[k] = ambientcolor[k];
        else
        {
            const vec &c = f.sample(x, y, 0);
            // Direct light that already reaches the sky colour would win the later max anyway, so
            // the 17 rays are saved. Bump lightmaps are excluded because encodedirection weighs
            // direct light against the true floor.
            if((w->type & LM_TYPE) != LM_BUMPMAP0 && adaptivesample && c.x >= skylightcolor.x && c.y >= skylightcolor.y &&
               c.z >= skylightcolor.z)
                loopk(3) floor[k] = max(skylightcolor[k], ambientcolor[k]);
            else calcskylight(w, u, n, f.tolerance, floor, lmshadows > 1 ? RAY_ALPHAPOLY : 0);
        }
        if(w->type & LM_ALPHA) floor[3] = generatealpha(w, u);
    }

    // Walks the lumel grid row by row, the normal interpolated across the
    // face: lumel(u, n, x, y) for each lumel at u with unit normal n, then
    // rowend(normal, y) with the normal advanced past the last lumel.
    template<class L, class R>
    void walklumels(facelight &f, lerpbounds &start, lerpbounds &end, L lumel, R rowend)
    {
        lightmapworker *w = f.w;
        // The bounds belong to the caller, so that extrarow can continue from them one row
        // further.
        initlerpbounds(f.lv, f.numv, start, end);
        loop(y, w->h)
        {
            vec normal, nstep;
            lerpnormal(y, f.lv, f.numv, start, end, normal, nstep);
            loop(x, w->w)
            {
                // Only a copy is normalised; the running normal must stay unscaled for the steps
                // to add up linearly.
                lumel(f.position(x, y, f.planeof(x, y)), vec(normal).normalize(), x, y);
                normal.add(nstep);
            }
            rowend(normal, y);
        }
    }

    void centrepass(facelight &f)
    {
        lightmapworker *w = f.w;
        // The directions are summed over the samples, so the sums of an earlier face must be
        // cleared.
        if((w->type & LM_TYPE) == LM_BUMPMAP0) memset((void *)w->raydata, 0, sizeof(vec) * w->w * w->h);
        uint lightused = 0;
        lerpbounds start, end;
        walklumels(f, start, end,
                   [&](const vec &u, const vec &n, int x, int y) {
                       lightused |= generatelumel(w, f.tolerance, 0, w->lights, u, n, f.sample(x, y, 0), x, y);
                       floorcolour(f, u, n, x, y);
                   },
                   [](const vec &, int) {});
        // From adaptive level 2, lights that reached no centre sample are skipped for the
        // sub-samples, which saves their shadow rays. A light that would reach only points between
        // the centres is then left out.
        f.lightmask = adaptivesample > 1 && w->w > 1 && w->h > 1 ? ~lightused : 0;
    }

    bool offgrid(const facelight &f, int x, int y, int k)
    {
        const vec2 &a = aacoords[k];
        // Tells whether sub-sample k of a border lumel lies beyond the grid. At x 0, sample 1 with
        // its offset of -0.5 does. Such points can fall outside the face, so the callers widen the
        // tolerance by edgetolerance.
        return (x == 0 && a.x < 0) || (x == f.w->w - 1 && a.x > 0) || (y == 0 && a.y < 0) || (y == f.w->h - 1 && a.y > 0);
    }

    // Adds the sub-samples of one lumel after centrepass has filled the centres. Offsets follow
    // the lumel's own plane, and the lumel's normal serves for all of them.
    void subsamples(facelight &f, const vec &u, const vec &n, int x, int y)
    {
        lightmapworker *w = f.w;
        int plane = f.planeof(x, y);
        vec &centre = f.sample(x, y, 0);
        // An inner lumel with no direct light around it gets copies of its centre. They must be
        // written, since the averaging of this lumel and its neighbours reads them. Border lumels
        // are always sampled in full.
        if(adaptivesample && x > 0 && x < w->w - 1 && y > 0 && y < w->h - 1 && !lumelsample(f, x, y))
        {
            for(int k = 1; k < f.aasample; k++) f.sample(x, y, k) = centre;
            return;
        }
        for(int k = 1; k < f.aasample; k++)
        {
            float tol = f.tolerance * (offgrid(f, x, y, k) ? edgetolerance : 1);
            generatelumel(w, tol, f.lightmask, w->lights, vec(u).add(f.offsets[plane][k]), n, f.sample(x, y, k), x, y);
        }
        if(lmaa < 3) return;
        for(int k = 4; k < 8; k++)
        {
            float tol = f.tolerance * (offgrid(f, x, y, k) ? edgetolerance : 1);
            vec extra;
            generatelumel(w, tol, f.lightmask, w->lights, vec(u).add(f.offsets[plane][k]), n, extra, x, y);
            centre.add(extra);
        }
        // The centre becomes the mean of five samples, on the same scale as an untouched one;
        // averagelumels gives it the weight of five to match.
        centre.div(5);
    }

    // The sub-samples that the last column needs from beyond it.
    void extracolumn(facelight &f, const vec &n, int y)
    {
        lightmapworker *w = f.w;
        int x = w->w, plane = f.planeof(x, y);
        vec u = f.position(x, y, plane);
        // Sample 1 of column w lies half a lumel back, at the right edge of the last lumel. Its
        // direction goes to column w - 1, as raydata has no further column.
        generatelumel(w, f.tolerance, f.lightmask, w->lights, vec(u).add(f.offsets[plane][1]), n, f.sample(x, y, 1),
                      w->w - 1, y);
        if(f.aasample == 4)
            generatelumel(w, f.tolerance * edgetolerance, f.lightmask, w->lights, vec(u).add(f.offsets[plane][3]), n,
                          f.sample(x, y, 3), w->w - 1, y);
    }

    // ... and those that the last row needs from below it.
    void extrarow(facelight &f, lerpbounds &start, lerpbounds &end)
    {
        lightmapworker *w = f.w;
        int y = w->h;
        vec normal, nstep;
        lerpnormal(y, f.lv, f.numv, start, end, normal, nstep);
        float tol = f.tolerance * edgetolerance;
        // Runs to w inclusive, because the last lumel of the last row also needs the corner sample
        // at w, h. Directions are again credited to the nearest real lumel, through lx and y - 1.
        for(int x = 0; x <= w->w; x++, normal.add(nstep))
        {
            int plane = f.planeof(x, y);
            vec u = f.position(x, y, plane), n = vec(normal).normalize();
            int lx = min(x, w->w - 1);
            generatelumel(w, tol, f.lightmask, w->lights, vec(u).add(f.offsets[plane][1]), n, f.sample(x, y, 1), lx, y - 1);
            if(f.aasample == 4)
                generatelumel(w, tol, f.lightmask, w->lights, vec(u).add(f.offsets[plane][2]), n, f.sample(x, y, 2), lx,
                              y - 1);
        }
    }

    void subsamplepass(facelight &f)
    {
        lerpbounds start, end;
        walklumels(f, start, end, [&](const vec &u, const vec &n, int x, int y) { subsamples(f, u, n, x, y); },
                   [&](const vec &normal, int y) { extracolumn(f, vec(normal).normalize(), y); });
        // Has to follow the walk, whose start and end bounds it carries on from.
        extrarow(f, start, end);
    }
}

// ---------------------------------------------------------------------------
// Averaging, encoding, flattening

namespace
{
    struct lumelrange
    {
        // The alpha entries stay at 255 and 0 when the lightmap has no alpha. finishlightmap
        // relies on this: such a face passes as uniform in alpha and as fully opaque, hence a top
        // surface.
        int mincolor[4], maxcolor[4], minray[3], maxray[3];

        lumelrange()
        {
            loopk(4)
            {
                mincolor[k] = 255;
                maxcolor[k] = 0;
            }
            loopk(3)
            {
                minray[k] = 255;
                maxray[k] = 0;
            }
        }
    };

    // The sum of the sub-samples within half a lumel of lumel x, y.
    vec subsamplesum(const facelight &f, int x, int y)
    {
        vec l(0, 0, 0);
        // The sum has 4 terms with two samples per lumel and 8 with four: the lumel's own, plus
        // those its right and lower neighbours hold on the shared edges and corners.
        for(int k = 1; k < f.aasample; k++) l.add(f.sample(x, y, k));
        if(f.aasample <= 1) return l;
        l.add(f.sample(x + 1, y, 1)).add(f.sample(x + 1, y + 1, 1));
        if(f.aasample == 2) l.add(f.sample(x, y + 1, 1));
        else l.add(f.sample(x + 1, y, 3)).add(f.sample(x, y + 1, 1)).add(f.sample(x, y + 1, 2));
        return l;
    }

    void encodedirection(lightmapworker *w, int i, const float *avg, const uchar *floor, lumelrange &r)
    {
        bvec &ray = w->raybuf[i];
        vec &sum = w->raydata[i];
        // With no direct light the direction is straight along the normal.
        if(sum.iszero()) ray = bvec(128, 128, 255);
        else
        {
            int floormax = max(floor[0], max(floor[1], floor[2]));
            // Only the light above the floor has a direction; the floor itself is counted along
            // the normal. With average 150, floor 50 and direction (0.6, 0, 0.8), the vector is
            // (60, 0, 80 + 50), which is normalised and stored as (180, 127, 243).
            float e = max(0.0f, max(avg[0], max(avg[1], avg[2])) - floormax);
            vec d = vec(sum).normalize().mul(e);
            d.z += floormax;
            d.normalize();
            loopk(3) ray[k] = uchar((d[k] + 1) * 127.5f);
        }
        loopk(3)
        {
            r.minray[k] = min(r.minray[k], int(ray[k]));
            r.maxray[k] = max(r.maxray[k], int(ray[k]));
        }
    }

    void averagelumels(facelight &f, lumelrange &r)
    {
        lightmapworker *w = f.w;
        // The weights add up to 1: level 1 has 4 shared samples and the centre (1/5), level 2 has
        // 8 and the centre (1/9), level 3 has 8 and a centre that stands for five (1/13).
        float weight = 1.0f / (4 * lmaa + 1), cweight = lmaa == 3 ? weight * 5 : weight;
        bool bump = (w->type & LM_TYPE) == LM_BUMPMAP0, alpha = (w->type & LM_ALPHA) != 0;
        loop(y, w->h) loop(x, w->w)
        {
            int i = y * w->w + x;
            const uchar *floor = &w->ambient[i * w->bpp];
            uchar *out = &w->colorbuf[i * w->bpp];
            vec l = subsamplesum(f, x, y);
            const vec &centre = f.sample(x, y, 0);
            float avg[3];
            loopk(3)
            {
                avg[k] = l[k] * weight + centre[k] * cweight;
                // The floor is a lower bound and is not added: each sample already includes
                // ambient.
                out[k] = uchar(max(int(avg[k]), int(floor[k])));
                r.mincolor[k] = min(r.mincolor[k], int(out[k]));
                r.maxcolor[k] = max(r.maxcolor[k], int(out[k]));
            }
            if(alpha)
            {
                out[3] = floor[3];
                r.mincolor[3] = min(r.mincolor[3], int(out[3]));
                r.maxcolor[3] = max(r.maxcolor[3], int(out[3]));
            }
            if(bump) encodedirection(w, i, avg, floor, r);
        }
    }

    // Turns the samples into the final texels and picks the surface type. It may shrink w->w and
    // w->h to 1, so later code must read the size again.
    int finishlightmap(facelight &f)
    {
        lightmapworker *w = f.w;
        if(hasskylight() && blurskylight && (w->w > 1 || w->h > 1))
        {
            // Comes before averaging, which reads the floor. The two buffers trade places, so
            // neither pointer may be assumed to keep its memory.
            blurimage(blurskylight, w->bpp, w->w, w->h, w->blur, w->ambient, w->w * w->bpp);
            swap(w->ambient, w->blur);
        }
        lumelrange r;
        averagelumels(f, r);
        bool bump = (w->type & LM_TYPE) == LM_BUMPMAP0;
        // Alpha must be exactly constant, while the colours may differ by up to lighterror.
        bool uniform = r.maxcolor[3] <= r.mincolor[3];
        loopk(3) if(r.maxcolor[k] - r.mincolor[k] > lighterror) uniform = false;
        if(uniform)
        {
            int mid[3];
            bool ambientonly = true;
            loopk(3)
            {
                mid[k] = (r.mincolor[k] + r.maxcolor[k]) >> 1;
                if(mid[k] > ambientcolor[k] + lighterror) ambientonly = false;
            }
            // A uniform face at ambient needs no lightmap if its alpha is fully on or off. With an
            // alpha in between it goes on and keeps a lightmap of one lumel.
            if(ambientonly && r.mincolor[3] >= 255) return SURFACE_AMBIENT_TOP;
            if(ambientonly && r.maxcolor[3] <= 0) return SURFACE_AMBIENT_BOTTOM;
            bool flatrays = true;
            // The colour may be uniform while the directions vary; the bump lightmap then keeps
            // its full size.
            if(bump) loopk(3) if(r.maxray[k] - r.minray[k] > bumperror) flatrays = false;
            if(flatrays)
            {
                loopk(3) w->colorbuf[k] = uchar(mid[k]);
                if(w->type & LM_ALPHA) w->colorbuf[3] = uchar(r.mincolor[3]);
                if(bump) loopk(3) w->raybuf[0][k] = uchar((r.minray[k] + r.maxray[k]) >> 1);
                w->w = w->h = 1;
            }
        }
        if(blurlms && (w->w > 1 || w->h > 1))
        {
            blurimage(blurlms, w->bpp, w->w, w->h, w->blur, w->colorbuf, w->w * w->bpp);
            // Copied back rather than swapped, so colorbuf keeps its address. The directions were
            // encoded before and stay unblurred.
            memcpy(w->colorbuf, w->blur, w->w * w->h * w->bpp);
        }
        if(r.mincolor[3] >= 255) return SURFACE_LIGHTMAP_TOP;
        if(r.maxcolor[3] <= 0) return SURFACE_LIGHTMAP_BOTTOM;
        return SURFACE_LIGHTMAP_BLEND;
    }

    // Shows only the blending: a constant grey of fullbrightlevel with the real alpha, and no
    // light sampled. The texel stride is fixed at 4, so the worker's type must have an alpha
    // channel.
    int previewlightmapalpha(facelight &f)
    {
        lightmapworker *w = f.w;
        int minalpha = 255, maxalpha = 0;
        loop(y, w->h) loop(x, w->w)
        {
            uchar *out = &w->colorbuf[4 * (y * w->w + x)];
            out[0] = out[1] = out[2] = uchar(fullbrightlevel);
            out[3] = generatealpha(w, f.position(x, y, f.planeof(x, y)));
            minalpha = min(minalpha, int(out[3]));
            maxalpha = max(maxalpha, int(out[3]));
        }
        if(minalpha >= 255) return SURFACE_AMBIENT_TOP;
        if(maxalpha <= 0) return SURFACE_AMBIENT_BOTTOM;
        // The first texel already holds the shared grey and alpha. Shrinking first also leaves
        // just one direction to fill.
        if(minalpha == maxalpha) w->w = w->h = 1;
        if((w->type & LM_TYPE) == LM_BUMPMAP0) loopi(w->w * w->h) w->raybuf[i] = bvec(128, 128, 255);
        return SURFACE_LIGHTMAP_BLEND;
    }
}

// ---------------------------------------------------------------------------
// The face frame

namespace
{
    // The face laid flat: its corners c, and the chosen rectangle with unit axes cx and cy, origin
    // co, and bounds cmin and cmax measured from co.
    struct faceframe
    {
        vec2 c[4];
        vec2 cx, cy, co, cmin, cmax;
    };

    // The smallest rectangle around the unfolded corners that has one side
    // along an edge.
    void boundingrect(faceframe &ff, int numplanes)
    {
        float carea = 1e16f;
        loopi(4)
        {
            vec2 px = vec2(ff.c[(i + 1) & 3]).sub(ff.c[i]);
            float len = px.magnitude();
            // Two corners may coincide, as in a triangle; such an edge gives no axis.
            if(!len) continue;
            px.mul(1 / len);
            vec2 py(-px.y, px.x);
            // The diagonal lies on the flat x axis, with corner 1 on or below it and corner 3 on
            // or above. Turning edges 0 and 3 round leaves px.y at 0 or more for all four edges,
            // so walking along a row goes from plane 0 to plane 1, as planeof expects. py keeps
            // its direction.
            if(numplanes >= 2 && (i == 0 || i == 3)) px.neg();
            vec2 pmin(0, 0), pmax(0, 0);
            loopj(4)
            {
                vec2 rj = vec2(ff.c[j]).sub(ff.c[i]);
                vec2 p(rj.dot(px), rj.dot(py));
                pmin.x = min(pmin.x, p.x);
                pmin.y = min(pmin.y, p.y);
                pmax.x = max(pmax.x, p.x);
                pmax.y = max(pmax.y, p.y);
            }
            float area = (pmax.x - pmin.x) * (pmax.y - pmin.y);
            if(area >= carea) continue;
            carea = area;
            ff.cx = px;
            ff.cy = py;
            ff.co = ff.c[i];
            ff.cmin = pmin;
            ff.cmax = pmax;
        }
    }

    // Lumels per world unit; a small face gets twice the density, except
    // where halving the precision leaves none (precision 1).
    float lumelsperunit(float scale)
    {
        int precision = lightprecision;
        if(scale < (1 << lightlod)) precision = max(precision / 2, 1);
        // Precision 32 gives 0.5 lumels per unit, and a small face, halved to 16, gets 1.
        return 16.0f / precision;
    }

    // Where the two triangles of a face meet in each row of lumels.
    void planesides(facelight &f, const faceframe &ff, const vec2 &comin, const vec2 &cscale, int numplanes)
    {
        if(numplanes < 2)
        {
            // Greater than any lumel x, the extra column included, so planeof always answers 0.
            f.side0 = MAXLUMELS + 1;
            f.sidestep = 0;
        }
        else if(ff.cx.y)
        {
            // Solves for the x where the flat y coordinate is 0, the diagonal: comin.y + x *
            // cscale.x * cx.y + y * cscale.y * cy.y = 0.
            f.side0 = comin.y / -(ff.cx.y * cscale.x);
            f.sidestep = cscale.y * ff.cy.y / -(ff.cx.y * cscale.x);
        }
        else if(ff.cy.y)
        {
            // Rows run parallel to the diagonal, so whole rows change plane, at row k. With cy.y
            // above 0 and k 3, row 2 gets a side of 129 and is all plane 0, row 3 gets 0 and is
            // all plane 1. With cy.y below 0 the order is reversed.
            float k = ceilf(comin.y / -(ff.cy.y * cscale.y));
            f.side0 = ff.cy.y > 0 ? (MAXLUMELS + 1) * k : (MAXLUMELS + 1) - (MAXLUMELS + 1) * k;
            f.sidestep = ff.cy.y > 0 ? -(MAXLUMELS + 1) : MAXLUMELS + 1;
        }
        else
        {
            f.sidestep = 0;
            f.side0 = comin.y > 0 ? -1 : MAXLUMELS + 1;
        }
    }
}

// Lights one face and returns its surface type, or NO_SURFACE when no room could be had. The steps
// depend on their order: unfold, choose the size, allocate, set up the frame, sample, and last the
// texture coordinates, which need the final size.
int setupsurface(lightmapworker *w, plane planes[2], int numplanes, const vec p[4], const vec n[4], uchar texcoords[8],
                 bool preview)
{
    // u runs along the diagonal from corner 0 to corner 2, where the two triangles meet; v and t
    // are at right angles to it within each triangle's plane.
    vec u = vec(p[2]).sub(p[0]).normalize(), v = vec().cross(planes[0], u),
        t = numplanes >= 2 ? vec().cross(planes[1], u) : v;
    faceframe ff;
    vec r1 = vec(p[1]).sub(p[0]), r2 = vec(p[2]).sub(p[0]), r3 = vec(p[3]).sub(p[0]);
    ff.c[0] = vec2(0, 0);
    // The clamps here and for corner 3 hold the two triangles on opposite sides of the diagonal,
    // which planesides depends on.
    ff.c[1] = vec2(u.dot(r1), min(v.dot(r1), 0.0f));
    ff.c[2] = vec2(u.dot(r2), 0);
    ff.c[3] = vec2(u.dot(r3), max(t.dot(r3), 0.0f));
    // Defaults that remain if boundingrect finds no edge with any length.
    ff.cx = vec2(1, 0);
    ff.cy = vec2(0, 1);
    ff.co = ff.cmin = ff.cmax = vec2(0, 0);
    boundingrect(ff, numplanes);
    float ex = ff.cmax.x - ff.cmin.x, ey = ff.cmax.y - ff.cmin.y;
    float lpu = lumelsperunit(int(min(ex, ey)));
    // An extent of 63 at 0.5 lumels per unit gives 32 lumels. The minimum of 2 keeps the divisions
    // by w - 1 and h - 1 below valid. alloclightmap takes its size from these fields, so they are
    // set first.
    w->w = clamp(int(ceilf((ex + 1) * lpu)), 2, int(MAXLUMELS));
    w->h = clamp(int(ceilf((ey + 1) * lpu)), 2, int(MAXLUMELS));
    if(!alloclightmap(w)) return NO_SURFACE;

    facelight f;
    f.w = w;
    // Half a lumel in world units: 1 at 0.5 lumels per unit.
    f.tolerance = 0.5f / lpu;
    f.lightmask = 0;
    f.aasample = aasamples();
    f.stride = (w->w + 1) * f.aasample;
    // A face without extent along an axis keeps all its lumels at 0 there.
    vec2 cscale(ex > 0 ? ex / (w->w - 1) : 1, ey > 0 ? ey / (w->h - 1) : 1);
    // The rectangle's minimum corner in flat coordinates, where lumel 0, 0 lies.
    vec2 comin = vec2(ff.co).add(vec2(ff.cx).mul(ff.cmin.x)).add(vec2(ff.cy).mul(ff.cmin.y));
    vec2 lc[4];
    loopi(4)
    {
        vec2 rel = vec2(ff.c[i]).sub(comin);
        // Corners in lumel units, from 0 to w - 1 and h - 1; used both for interpolating the
        // normals and for the texture coordinates.
        lc[i] = vec2(rel.dot(ff.cx) / cscale.x, rel.dot(ff.cy) / cscale.y);
    }
    const vec *planev[2] = { &v, &t };
    loopi(2)
    {
        const vec &pv = *planev[i];
        // One step in the flat frame, folded back into the world: the x part follows the shared
        // diagonal, the y part the axis of that plane.
        f.xstep[i] = vec(u).mul(ff.cx.x).add(vec(pv).mul(ff.cx.y)).mul(cscale.x);
        f.ystep[i] = vec(u).mul(ff.cy.x).add(vec(pv).mul(ff.cy.y)).mul(cscale.y);
        f.origin[i] = vec(p[0]).add(vec(u).mul(comin.x)).add(vec(pv).mul(comin.y));
        loopk(8) f.offsets[i][k] = vec(f.xstep[i]).mul(aacoords[k].x).add(vec(f.ystep[i]).mul(aacoords[k].y));
    }
    planesides(f, ff, comin, cscale, numplanes);

    int type;
    if(preview) type = previewlightmapalpha(f);
    else
    {
        f.numv = 4;
        calclerpverts(lc, n, f.lv, f.numv);
        centrepass(f);
        if(f.aasample > 1) subsamplepass(f);
        type = finishlightmap(f);
    }
    // No lightmap is used here, and texcoords is left unwritten.
    if(type == SURFACE_AMBIENT_BOTTOM || type == SURFACE_AMBIENT_TOP) return type;
    // Tested on the final size, since a flattened face has w - 1 of 0 and would divide by it.
    if(w->w <= 1 || w->h <= 1) memset(texcoords, 0, 8);
    else loopk(4)
    {
        // The grid is mapped to 0 to 255: in a lightmap 32 wide, a corner at 15.5 becomes 127.
        texcoords[2 * k] = uchar(int(lc[k].x * 255 / (w->w - 1)));
        texcoords[2 * k + 1] = uchar(int(lc[k].y * 255 / (w->h - 1)));
    }
    return type;
}
