// Lens flares: a chain of sprites along the line from a bright light
// through the centre of the view, rebuilt every frame.
#include "particles.h"
#include "glcaps.h"
#include "editor.h"
#include "entities.h"
#include "environment.h"
#include "localplayer.h"
#include "physics.h"
#include "rendercull.h"
#include "renderer.h"
#include "renderdata.h"
#include "vtxarray.h"
#include "shader.h"

// Flares are collected into a fixed array once a frame and later drawn as one batch of quads.
// makelightflares empties the array and adds the map's lights, and addflare may append further
// ones afterwards, so it has to run second. Both project the light onto the view axis to find the
// centre of the chain and hand the result to newflare, which drops flares whose light is hidden.
// The renderer then strings the sprites along the line through light and centre.
VAR(flarelights, 0, 0, 1);
VARP(flarecutoff, 0, 1000, 10000);
VARP(flaresize, 20, 100, 500);

namespace
{
    struct flaretype
    {
        // From 0 up this is a cell of the 4 x 4 sprite sheet; a negative value marks a sparkle
        // sprite that shows one colour channel and an animated cell.
        int type;
        // loc is the place on the line: 1 at the light, 0 at the centre of the view, -1 as far
        // beyond it. scale multiplies the flare's size.
        float loc, scale;
        uchar alpha;
    };

    // The three sparkle sprites must stay last, as drawflare leaves them out by stopping after
    // nine entries.
    const flaretype flaretypes[12] =
    {
        { 2, 1.3f, 0.04f, 153 }, { 3, 1.0f, 0.1f, 102 }, { 1, 0.5f, 0.2f, 77 }, { 3, 0.2f, 0.05f, 77 },
        { 0, 0.0f, 0.04f, 77 }, { 5, -0.25f, 0.07f, 127 }, { 5, -0.4f, 0.02f, 153 }, { 5, -0.6f, 0.04f, 102 },
        { 5, -1.0f, 0.03f, 51 }, { -1, 1.0f, 0.3f, 255 }, { -2, 1.0f, 0.2f, 255 }, { -3, 1.0f, 0.25f, 255 },
    };

    struct flare
    {
        vec o, center;
        float size;
        bvec color;
        bool sparkle;
    };

    struct flarerenderer : partrenderer
    {
        int maxflares, numflares = 0;
        uint shinetime = 0;
        flare *flares;

        flarerenderer(const char *texname, int maxflares)
            : partrenderer(texname, 0, PT_FLARE), maxflares(maxflares), flares(new flare[maxflares]) {}

        void reset() override { numflares = 0; }
        // Flares enter through newflare alone; newparticle turns this null into its scratch
        // particle.
        particle *addpart(const vec &o, const vec &d, int fade, int color, float size, int gravity, int grow) override { return nullptr; }
        bool haswork() override { return numflares && !glaring && !reflecting && !refracting; }
        int count() override { return numflares; }

        void newflare(const vec &o, const vec &center, uchar r, uchar g, uchar b, float mod, float size, bool sun, bool sparkle)
        {
            // A full array drops the flare silently, so lights added first win.
            if(numflares >= maxflares || !camera1) return;
            vec hit;
            // The whole chain hangs on the light itself being in sight, so this one ray decides
            // for all its sprites.
            if(!raycubelos(o, camera1->o, hit)) return;
            flare &f = flares[numflares++];
            f.o = o;
            f.center = center;
            f.size = size;
            // mod has to lie in 0..1, which both callers see to, or the bytes would overflow.
            f.color = bvec(uchar(r * mod), uchar(g * mod), uchar(b * mod));
            f.sparkle = sparkle;
        }

        void render() override
        {
            glDisable(GL_FOG);
            if(defaultshader) defaultshader->set();
            // The sprites lie at points in the world that walls may cover, so the depth test would
            // cut holes into the chain. Sight was already settled in newflare.
            glDisable(GL_DEPTH_TEST);
            bindtex();
            glBegin(GL_QUADS);
            loopi(numflares) drawflare(flares[i]);
            glEnd();
            glEnable(GL_DEPTH_TEST);
            glEnable(GL_FOG);
        }

        // Runs between glBegin and glEnd, so it may only issue vertices, colours and texture
        // coordinates.
        void drawflare(const flare &f)
        {
            vec axis = vec(f.o).sub(f.center);
            loopj(f.sparkle ? 12 : 9)
            {
                const flaretype &ft = flaretypes[j];
                vec p = vec(axis).mul(ft.loc).add(f.center);
                float s = ft.scale * f.size;
                int cell = ft.type;
                bvec color = f.color;
                if(cell < 0)
                {
                    // Type -1 keeps red, -2 green and -3 blue, the other two channels going to 0.
                    int keep = -cell - 1;
                    loopk(3) if(k != keep) color.v[k] = 0;
                    shinetime = (shinetime + 1) % 10;
                    // shinetime is 0..9 here, which picks cells 6 to 15, and it moves on with each
                    // sparkle sprite so that neighbours differ.
                    cell = 6 + shinetime;
                }
                glColor4ub(color.x, color.y, color.z, ft.alpha);
                // Column and row of the cell: cell 6 is column 2, row 1, so tx is 0.5 and ty 0.25.
                float tx = 0.25f * (cell & 3), ty = 0.25f * ((cell >> 2) & 3);
                vec ur = vec(camup).add(camright), ul = vec(camup).sub(camright);
                glTexCoord2f(tx, ty + 0.25f); glVertex3fv(vec(p).add(vec(ul).mul(s)).v);
                glTexCoord2f(tx + 0.25f, ty + 0.25f); glVertex3fv(vec(p).add(vec(ur).mul(s)).v);
                glTexCoord2f(tx + 0.25f, ty); glVertex3fv(vec(p).sub(vec(ul).mul(s)).v);
                glTexCoord2f(tx, ty); glVertex3fv(vec(p).sub(vec(ur).mul(s)).v);
            }
        }
    };

    // The cast holds only while the table in parts keeps a flare renderer at PART_LENS_FLARE.
    flarerenderer *flarer() { return static_cast<flarerenderer *>(parts[PART_LENS_FLARE]); }

    vec viewdir()
    {
        vec dir;
        vecfromyawpitch(camera1->yaw, camera1->pitch, 1, 0, dir);
        return dir;
    }
}

partrenderer *newflarerenderer(const char *texname, int maxflares) { return new flarerenderer(texname, maxflares); }

// Every light entity of the map is looked at, as a frame rarely has more
// than a few lights in reach and each far one costs one distance test.
void makelightflares()
{
    flarerenderer *r = flarer();
    // Emptied before the early return, so that switching flares off or entering edit mode also
    // clears the last frame's.
    r->numflares = 0;
    r->shinetime = lastmillis / 10;
    if(editmode || !flarelights || !camera1) return;
    vec dir = viewdir();
    loopv(entities::storage)
    {
        extentity *e = entities::storage[i];
        if(!e || e->type != ET_LIGHT) continue;
        // A light with radius 0 counts as a sun: no reach limit, full brightness and a sparkle.
        bool sun = e->attr1 == 0;
        float radius = e->attr1;
        vec flaredir = vec(e->o).sub(camera1->o);
        float len = flaredir.magnitude();
        if(!sun && len > radius) continue;
        if(isvisiblesphere(0, e->o) > (sun ? VFC_FOGGED : VFC_FULL_VISIBLE)) continue;
        // The foot of the perpendicular from the light to the view axis.
        vec center = vec(dir).mul(flaredir.dot(dir)).add(camera1->o);
        // Brightness falls linearly to 0 at the radius: with radius 200 and distance 50 it is
        // 0.75. A sun's size grows with its distance, so it looks equally large from anywhere.
        float mod = sun ? 1 : (radius - len) / radius, size = sun ? len * flaresize / 100.0f : flaresize / 5.0f;
        r->newflare(e->o, center, e->attr2, e->attr3, e->attr4, mod, size, sun, sun);
    }
}

// A flare is no particle: seeding and replaying an emitter make none.
void addflare(const vec &o, uchar red, uchar green, uchar blue, bool sun, bool sparkle)
{
    if(!camera1 || seedemitter || emitoffset) return;
    if(isvisiblesphere(0, o) > (sun ? VFC_FOGGED : VFC_FULL_VISIBLE)) return;
    vec dir = viewdir(), flaredir = vec(o).sub(camera1->o);
    vec center = vec(dir).mul(flaredir.dot(dir)).add(camera1->o);
    float mod = 1, size = flaresize / 5.0f;
    if(sun) size = flaredir.magnitude() * flaresize / 100.0f;
    else
    {
        // Fades with the squared distance from the view axis: at a cutoff of 1000, a light 10
        // units off it gets (1000 - 100) / 1000 = 0.9, and past about 31.6 units there is no
        // flare.
        mod = (flarecutoff - vec(o).sub(center).squaredlen()) / max(flarecutoff, 1);
        if(mod < 0) return;
    }
    flarer()->newflare(o, center, red, green, blue, mod, size, sun, sparkle);
}
