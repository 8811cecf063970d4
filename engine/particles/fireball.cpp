// Explosions: a textured sphere that grows from its start size by its
// growth over its life and spins slowly.
#include "listrenderer.h"
#include "glcaps.h"
#include "localplayer.h"
#include "rendercull.h"

VARP(explosion2d, 0, 0, 1);

namespace
{
    const float WOBBLE = 1.25f;
    const int SLICES = 12, STACKS = 6;

    struct spherevert
    {
        vec pos;
        float s, t;
    };

    // The unit sphere in rings of latitude, each closed by a repeated seam.
    struct sphere
    {
        spherevert verts[(STACKS + 1) * (SLICES + 1)];
        ushort indices[STACKS * SLICES * 6];

        sphere()
        {
            loopi(STACKS + 1)
            {
                float t = 1 - float(i) / STACKS, rho = M_PI * (1 - t);
                loopj(SLICES + 1)
                {
                    float s = float(j) / SLICES, theta = j == SLICES ? 0 : 2 * M_PI * s;
                    spherevert &v = verts[i * (SLICES + 1) + j];
                    v.pos = vec(-sinf(theta) * sinf(rho), cosf(theta) * sinf(rho), cosf(rho));
                    v.s = s;
                    v.t = t;
                }
            }
            ushort *idx = indices;
            loopi(STACKS) loopk(SLICES)
            {
                int j = i % 2 ? SLICES - 1 - k : k, a = i * (SLICES + 1) + j, b = (i + 1) * (SLICES + 1) + j;
                *idx++ = a; *idx++ = b; *idx++ = a + 1;
                *idx++ = a + 1; *idx++ = b; *idx++ = b + 1;
            }
        }

        void draw() const
        {
            glBegin(GL_TRIANGLES);
            for(ushort i : indices)
            {
                glTexCoord2f(verts[i].s, verts[i].t);
                glVertex3fv(verts[i].pos.v);
            }
            glEnd();
        }
    };
    const sphere ball;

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
            float pmax = p->val, f = p->fade ? float(ts) / p->fade : 1, psize = p->size + pmax * f;
            if(isfoggedsphere(psize * WOBBLE, p->o)) return;
            vec cam = camera1 ? camera1->o : vec(0, 0, 0);
            bool inside = o.dist(cam) <= psize * WOBBLE;
            glPushMatrix();
            glTranslatef(o.x, o.y, o.z);
            glRotatef(lastmillis / 7.0f, 1, -1, 1);
            glScalef(-psize, psize, -psize);
            glColor4ub(color.x, color.y, color.z, blend);
            if(inside) glDisable(GL_CULL_FACE);
            ball.draw();
            if(inside) glEnable(GL_CULL_FACE);
            glPopMatrix();
        }
    };
}

partrenderer *newfireballrenderer(const char *texname) { return new fireballrenderer(texname); }
