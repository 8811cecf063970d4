// The entity overlays of edit mode: the boxes of the selected and hovered
// entities, where a dragged entity lies along each axis, and the extent of
// each kind: light, sound and environment-map radii as spheres, the facing
// of map models and player starts as arrows, a spotlight's cone from its
// light. Parts behind the world show in grey, the rest in their colours.
#include <cmath>
#include "cube.h"
#include "editdisplay.h"
#include "editor.h"
#include "entedit.h"
#include "entities.h"
#include "glcaps.h"
#include "octa.h"
#include "physics.h"
#include "texture.h"
#include "world.h"

VAR(entmovingshadow, 0, 1, 1);
VAR(showentradius, 0, 1, 1);

namespace
{
    const float TWOPI = 6.2831853f;
    enum { RINGPOINTS = 16, ARROWSIDES = 4, CONESIDES = 8 };
    const float ARROWLENGTH = 4;

    extentity *entityat(int id) { return entities::storage.inrange(id) ? entities::storage[id] : nullptr; }

    void cyan(bool color)
    {
        if(color) glColor3f(0, 1, 1);
    }

    // A perpendicular of the unit vector dir of the given length.
    vec spokeof(const vec &dir, float length) { return vec(0, 0, 0).orthogonal(dir).normalize().mul(length); }

    // The wire box of an entity's selection box; true when there is one.
    bool outlineentity(int id, vec &eo, vec &es)
    {
        extentity *e = entityat(id);
        if(!e) return false;
        efocus = id;
        entselectionbox(*e, eo, es);
        boxs3D(eo, es, 1);
        return true;
    }

    // Where a dragged entity lies along each axis: its box stretched over
    // the whole world along x, y and z in turn.
    void entityshadows(const vec &eo, const vec &es)
    {
        glColor3ub(20, 20, 20);
        loopk(3)
        {
            vec o(eo), s(es);
            o[k] = eo[k] - fmodf(eo[k], float(worldsize));
            s[k] = o[k] + worldsize;
            boxs3D(o, s, 1);
        }
    }

    // The radii of the selected entities, then of the hovered one.
    void entradii(bool color)
    {
        loopv(entgroup) if(extentity *e = entityat(entgroup[i]))
        {
            efocus = entgroup[i];
            renderentradius(*e, color);
        }
        if(extentity *e = entityat(enthover))
        {
            efocus = enthover;
            renderentradius(*e, color);
        }
    }

    void spotlightcone(extentity &e, bool color)
    {
        extentity *light = e.attached;
        if(!light || light->type != ET_LIGHT) return;
        cyan(color);
        renderentattachment(e);
        vec dir = vec(e.o).sub(light->o);
        float dist = dir.magnitude();
        // A spotlight on its light points nowhere.
        if(dist <= 0) return;
        dir.div(dist);
        float radius = light->attr1 ? float(light->attr1) : 2 * dist;
        renderentcone(*light, dir, radius, float(clamp(int(e.attr1), 1, 90)));
    }
}

void renderentselection(const vec &o, const vec &ray, bool entmoving)
{
    if(noentedit()) return;
    vec eo, es;
    glColor3ub(0, 40, 0);
    loopv(entgroup) outlineentity(entgroup[i], eo, es);
    if(outlineentity(enthover, eo, es))
    {
        if(entmoving && entmovingshadow == 1) entityshadows(eo, es);
        // The face the cursor is on; a hover without one shows none.
        if(entorient >= 0 && entorient < 6)
        {
            glColor3ub(150, 0, 0);
            glLineWidth(5);
            boxs(entorient, eo, es);
            glLineWidth(1);
        }
    }
    if(!showentradius || (entgroup.empty() && !entityat(enthover))) return;
    glDepthFunc(GL_GREATER);
    glColor3f(0.25f, 0.25f, 0.25f);
    entradii(false);
    glDepthFunc(GL_LESS);
    entradii(true);
}

void renderentradius(extentity &e, bool color)
{
    switch(e.type)
    {
        case ET_LIGHT:
            if(color) glColor3f(e.attr2 / 255.0f, e.attr3 / 255.0f, e.attr4 / 255.0f);
            renderentsphere(e, e.attr1);
            break;
        case ET_MAPMODEL:
        case ET_PLAYERSTART:
        {
            cyan(color);
            vec dir;
            vecfromyawpitch(e.attr1, 0, 1, 0, dir);
            renderentarrow(e, dir, ARROWLENGTH);
            break;
        }
        case ET_ENVMAP:
            cyan(color);
            renderentsphere(e, e.attr1 ? clamp(int(e.attr1), 0, 10000) : envmapradius);
            break;
        case ET_SOUND:
            cyan(color);
            renderentsphere(e, e.attr2);
            break;
        case ET_SPOTLIGHT: spotlightcone(e, color); break;
        default: break;
    }
}

void renderentattachment(const extentity &e)
{
    if(!e.attached) return;
    glBegin(GL_LINES);
    glVertex3fv(e.o.v);
    glVertex3fv(e.attached->o.v);
    glEnd();
}

void renderentring(const extentity &e, float radius, int axis)
{
    if(radius <= 0) return;
    // The two axes of the ring's plane.
    const int planes[3][2] = { { 0, 1 }, { 0, 2 }, { 1, 2 } };
    const int *p = planes[clamp(axis, 0, 2)];
    glBegin(GL_LINE_LOOP);
    loopi(RINGPOINTS)
    {
        float a = TWOPI * i / RINGPOINTS;
        vec v(e.o);
        v[p[0]] += radius * cosf(a);
        v[p[1]] += radius * sinf(a);
        glVertex3fv(v.v);
    }
    glEnd();
}

void renderentsphere(const extentity &e, float radius)
{
    if(radius <= 0) return;
    loopk(3) renderentring(e, radius, k);
}

void renderentarrow(const extentity &e, const vec &dir, float radius)
{
    if(radius <= 0) return;
    float head = min(radius / 8, 0.5f);
    vec tip = vec(dir).mul(radius).add(e.o), base = vec(dir).mul(radius - head).add(e.o);
    vec spoke = spokeof(dir, head);
    glBegin(GL_LINES);
    glVertex3fv(e.o.v);
    glVertex3fv(tip.v);
    glEnd();
    glBegin(GL_TRIANGLE_FAN);
    glVertex3fv(tip.v);
    loopi(ARROWSIDES + 1) glVertex3fv(vec(spoke).rotate(TWOPI * i / ARROWSIDES, dir).add(base).v);
    glEnd();
}

void renderentcone(const extentity &e, const vec &dir, float radius, float angle)
{
    if(radius <= 0) return;
    vec spot = vec(dir).mul(radius * cosf(angle * RAD)).add(e.o), spoke = spokeof(dir, radius * sinf(angle * RAD));
    vec rim[CONESIDES];
    loopi(CONESIDES) rim[i] = vec(spoke).rotate(TWOPI * i / CONESIDES, dir).add(spot);
    glBegin(GL_LINES);
    loopi(CONESIDES)
    {
        glVertex3fv(e.o.v);
        glVertex3fv(rim[i].v);
    }
    glEnd();
    glBegin(GL_LINE_LOOP);
    loopi(CONESIDES) glVertex3fv(rim[i].v);
    glEnd();
}
