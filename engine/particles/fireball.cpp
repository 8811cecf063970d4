// Explosions: a fire-textured ball that grows from its start size by its
// growth over its life and spins slowly. It is drawn as a hemisphere turned
// to face the camera, whose surface wobbles and whose rim fades out, so the
// ball looks round from every side; from inside it is drawn twice, the
// second time at half strength behind what is nearer.
#include "listrenderer.h"
#include "fireballshape.h"
#include "glcaps.h"
#include "localplayer.h"
#include "environmentseam.h"
#include "rendercull.h"
#include "rendererseam.h"

VARP(explosion2d, 0, 0, 1);

namespace
{
    const float WOBBLE = 1.25f;

    struct expvert
    {
        vec pos;
        float u, v;
        uchar alpha[2];          // the rim's fade seen from outside and from inside
    };

    const hemisphere &shape()
    {
        static const hemisphere h;
        return h;
    }

    // The wobbling surface and its scrolling fire, made once per frame.
    expvert *animated()
    {
        static expvert verts[hemisphere::NUMVERTS];
        static int lastanim = -1;
        if(lastanim == lastmillis) return verts;
        lastanim = lastmillis;
        const hemisphere &h = shape();
        loopi(hemisphere::NUMVERTS)
        {
            const vec &v = h.verts[i];
            expvert &e = verts[i];
            e.u = 0.5f * v.x + 0.0004f * lastmillis;
            e.v = 0.5f * v.y + 0.0004f * lastmillis;
            float w = 13 * v.x + 2.3f * v.y + 7.1f * v.z + 0.002f * lastmillis;
            w -= floorf(w);
            e.pos = vec(v).mul(1 + fabs(w - 0.5f) * 0.5f);
            loopk(2) e.alpha[k] = explosionfade(0.5f * v.x + 0.5f, 0.5f * v.y + 0.5f, k);
        }
        return verts;
    }

    void drawhemisphere(const bvec &color, int alpha, bool inside)
    {
        const expvert *verts = animated();
        const hemisphere &h = shape();
        glBegin(GL_TRIANGLES);
        loopi(hemisphere::NUMINDICES)
        {
            const expvert &e = verts[h.indices[i]];
            glColor4ub(color.x, color.y, color.z, (alpha * e.alpha[inside ? 1 : 0]) / 255);
            glTexCoord2f(e.u, e.v);
            glVertex3fv(e.pos.v);
        }
        glEnd();
        xtraverts += hemisphere::NUMINDICES;
    }

    void drawexplosion(bool inside, const bvec &color, int blend)
    {
        int passes = inside && !reflecting && !refracting ? 2 : 1;
        loopi(passes)
        {
            if(i)
            {
                glScalef(1, 1, -1);
                glDepthFunc(GL_GEQUAL);
            }
            if(inside && passes == 2 && !i)
            {
                glCullFace(GL_FRONT);
                drawhemisphere(color, blend, inside);
                glCullFace(GL_BACK);
                glScalef(1, 1, -1);
            }
            drawhemisphere(color, i ? blend / 2 : blend, inside);
            if(i) glDepthFunc(GL_LESS);
        }
    }

    struct fireballrenderer : listrenderer
    {
        fireballrenderer(const char *texname) : listrenderer(texname, 0, PT_FIREBALL | PT_GLARE) {}

        void seedemitter(particleemitter &pe, const vec &o, const vec &d, int fade, float size, int gravity) override
        {
            pe.maxfade = max(pe.maxfade, fade);
            pe.extendbb(o, max(size + 1 + pe.ent->attr2, 0.0f) * WOBBLE);
        }

        void renderpart(listparticle *p, const vec &o, const vec &d, int blend, int ts, const bvec &color) override
        {
            float pmax = p->val, f = p->fade ? min(float(ts) / p->fade, 1.0f) : 1, psize = p->size + pmax * f;
            if(isfoggedsphere(psize * WOBBLE, p->o) || !camera1) return;
            glPushMatrix();
            glTranslatef(o.x, o.y, o.z);
            bool inside = o.dist(camera1->o) <= psize * WOBBLE;
            vec oc = vec(o).sub(camera1->o);
            if(reflecting) oc.z = o.z - reflectz;
            float len = oc.magnitude(), yaw = inside || !len ? camera1->yaw : atan2f(oc.y, oc.x) / RAD - 90,
                  pitch = (inside || !len ? camera1->pitch : asinf(clamp(oc.z / len, -1.0f, 1.0f)) / RAD) - 90;
            glRotatef(yaw, 0, 0, 1);
            glRotatef(pitch, 1, 0, 0);
            glRotatef(lastmillis / 7.0f, 0, 0, -1);
            glScalef(-psize, psize, -psize);
            drawexplosion(inside, color, blend);
            glPopMatrix();
        }
    };
}

partrenderer *newfireballrenderer(const char *texname) { return new fireballrenderer(texname); }
