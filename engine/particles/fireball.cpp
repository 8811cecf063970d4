// Explosions: a fire-textured ball that grows from its start size by its
// growth over its life and spins slowly. On the shader path it is a sphere
// whose rim fade comes from a modulation texture laid across it facing the
// camera; on the fixed-function path (and with explosion2d) it is a
// hemisphere turned to face the camera, the same fade on a second texture
// unit, so the ball looks round from every side. From inside it is drawn
// twice, the second time at half strength behind what is nearer.
#include "listrenderer.h"
#include "fireballshape.h"
#include "glcaps.h"
#include "localplayer.h"
#include "physics.h"
#include "effectpasses.h"
#include "environment.h"
#include "rendercull.h"
#include "renderer.h"
#include "renderframe.h"
#include "shader.h"
#include "texture.h"

VARP(explosion2d, 0, 0, 1);

// Soft fireballs blend against the depth-effect target: only when depth
// effects are on, the target holds its texture and at least one ball got a
// depth range this frame; says whether the target is a rectangle texture
// and whether it holds 16-bit depths, which pick the soft program.
bool softfireballs(bool &rect, bool &highprecision)
{
    rect = depthfxrectangle();
    highprecision = depthfxhighprecision();
    return depthfx && depthfxhastexture() && numdepthfxranges >= 1;
}

namespace
{
    const float WOBBLE = 1.25f;

    struct expvert
    {
        vec pos;
        float u, v;              // the fire
        float s, t;              // the rim's fade
    };

    const hemisphere &shape()
    {
        static const hemisphere h;
        return h;
    }

    const sphere &ball()
    {
        static const sphere s;
        return s;
    }

    bool shaderpath() { return renderpath != R_FIXEDFUNCTION; }
    bool drawsphere() { return shaderpath() && !explosion2d; }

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
            e.s = 0.5f * v.x + 0.5f;
            e.t = 0.5f * v.y + 0.5f;
        }
        return verts;
    }

    // A shape's triangles, from buffer objects when the driver has them.
    struct mesh
    {
        GLuint vbuf = 0, ebuf = 0;
        const void *verts;
        const ushort *indices;
        int numverts, numindices, stride;

        template<class V> mesh(const V *verts, int numverts, const ushort *indices, int numindices)
            : verts(verts), indices(indices), numverts(numverts), numindices(numindices), stride(sizeof(V)) {}

        void upload()
        {
            if(!hasVBO || vbuf) return;
            glGenBuffers_(1, &vbuf);
            glGenBuffers_(1, &ebuf);
            glBindBuffer_(GL_ARRAY_BUFFER_ARB, vbuf);
            glBufferData_(GL_ARRAY_BUFFER_ARB, size_t(stride) * numverts, verts, GL_STATIC_DRAW_ARB);
            glBindBuffer_(GL_ELEMENT_ARRAY_BUFFER_ARB, ebuf);
            glBufferData_(GL_ELEMENT_ARRAY_BUFFER_ARB, sizeof(ushort) * numindices, indices, GL_STATIC_DRAW_ARB);
        }

        // Binds the buffers and returns where the records start: an
        // offset into the buffer, or the memory copy without buffers.
        uintptr_t bind()
        {
            upload();
            if(!vbuf) return uintptr_t(verts);
            glBindBuffer_(GL_ARRAY_BUFFER_ARB, vbuf);
            glBindBuffer_(GL_ELEMENT_ARRAY_BUFFER_ARB, ebuf);
            return 0;
        }

        void draw() const
        {
            const ushort *idx = ebuf ? nullptr : indices;
            if(hasDRE) glDrawRangeElements_(GL_TRIANGLES, 0, numverts - 1, numindices, GL_UNSIGNED_SHORT, idx);
            else glDrawElements(GL_TRIANGLES, numindices, GL_UNSIGNED_SHORT, idx);
            xtraverts += numindices;
            glde++;
        }

        void cleanup()
        {
            if(vbuf) glDeleteBuffers_(1, &vbuf);
            if(ebuf) glDeleteBuffers_(1, &ebuf);
            vbuf = ebuf = 0;
        }
    };

    mesh &spheremesh()
    {
        static mesh m(ball().verts, sphere::NUMVERTS, ball().indices, sphere::NUMINDICES);
        return m;
    }

    mesh &hemimesh()
    {
        static mesh m(shape().verts, hemisphere::NUMVERTS, shape().indices, hemisphere::NUMINDICES);
        return m;
    }

    // The rim fades, seen from outside (0) and inside (1), on texture unit 1;
    // rebound only when the choice changes between balls. The fixed-function
    // path needs a second unit for them.
    GLuint expmodtex[2] = { 0, 0 }, lastexpmodtex = 0;

    bool usemodtex() { return shaderpath() || maxtmus >= 2; }

    void makeexpmodtex()
    {
        loopi(2) if(!expmodtex[i])
        {
            uchar image[EXPLOSIONFADESIZE * EXPLOSIONFADESIZE];
            explosionfadeimage(image, i != 0);
            glGenTextures(1, &expmodtex[i]);
            createtexture(expmodtex[i], EXPLOSIONFADESIZE, EXPLOSIONFADESIZE, image, 3, 2, GL_ALPHA);
        }
        lastexpmodtex = 0;
    }

    void bindexpmodtex(bool inside)
    {
        if(!usemodtex() || expmodtex[inside] == lastexpmodtex) return;
        lastexpmodtex = expmodtex[inside];
        glActiveTexture_(GL_TEXTURE1_ARB);
        glBindTexture(GL_TEXTURE_2D, lastexpmodtex);
        glActiveTexture_(GL_TEXTURE0_ARB);
    }

    // The glare pass has its own programs; the soft ones blend against the
    // depth-effect target; a missing program leaves the last one in place.
    void setexplosionshader()
    {
        bool rect, highprecision;
        string name;
        const char *dims = explosion2d ? "2d" : "3d";
        if(glaring) formatstring(name)("explosion%sglare", dims);
        else if(!reflecting && !refracting && softfireballs(rect, highprecision))
            formatstring(name)("explosion%ssoft%s%s", dims, highprecision ? "" : "8", rect ? "rect" : "");
        else formatstring(name)("explosion%s", dims);
        Shader *s = lookupshaderbyname(name);
        if(s) s->set();
    }

    void hemispherepass(const bvec &color, int alpha)
    {
        glColor4ub(color.x, color.y, color.z, alpha);
        hemimesh().draw();
    }

    void drawexplosion(bool inside, const bvec &color, int blend)
    {
        bindexpmodtex(inside);
        int passes = inside && !reflecting && !refracting ? 2 : 1;
        if(drawsphere())
        {
            if(inside) glScalef(1, 1, -1);
            loopi(passes)
            {
                glColor4ub(color.x, color.y, color.z, i ? blend / 2 : blend);
                if(i) glDepthFunc(GL_GEQUAL);
                spheremesh().draw();
                if(i) glDepthFunc(GL_LESS);
            }
            return;
        }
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
                hemispherepass(color, blend);
                glCullFace(GL_BACK);
                glScalef(1, 1, -1);
            }
            hemispherepass(color, i ? blend / 2 : blend);
            if(i) glDepthFunc(GL_LESS);
        }
    }

    // The modulation texture's axes across the sphere: the screen's axes at
    // the ball, turned back by the ball's spin so they stay on the camera.
    void settexgen(float yaw, float pitch, const vec &spin)
    {
        vec axes[2] = { vec(1, 0, 0), vec(0, 1, 0) };
        for(vec &v : axes) v.rotate(pitch * RAD, vec(-1, 0, 0)).rotate(yaw * RAD, vec(0, 0, -1)).rotate(-lastmillis / 7.0f * RAD, spin);
        const vec &s = axes[0], &t = axes[1];
        setlocalparamf("texgenS", SHPARAM_VERTEX, 2, 0.5f * s.x, 0.5f * s.y, 0.5f * s.z, 0.5f);
        setlocalparamf("texgenT", SHPARAM_VERTEX, 3, 0.5f * t.x, 0.5f * t.y, 0.5f * t.z, 0.5f);
    }

    struct fireballrenderer : listrenderer
    {
        fireballrenderer(const char *texname) : listrenderer(texname, 0, PT_FIREBALL | PT_GLARE) {}

        void seedemitter(particleemitter &pe, const vec &o, const vec &d, int fade, float size, int gravity) override
        {
            pe.maxfade = max(pe.maxfade, fade);
            pe.extendbb(o, max(size + 1 + pe.ent->attr2, 0.0f) * WOBBLE);
        }

        void cleanup() override
        {
            loopi(2) if(expmodtex[i]) glDeleteTextures(1, &expmodtex[i]);
            expmodtex[0] = expmodtex[1] = lastexpmodtex = 0;
            spheremesh().cleanup();
            hemimesh().cleanup();
        }

        // The fixed-function path: the wobbling hemisphere from memory, the
        // fire on unit 0 in the particle's colour and strength, the fade on
        // unit 1 scaling both up by four, so the middle of the ball burns
        // bright and its rim fades to nothing.
        void startfixed()
        {
            const expvert *verts = animated();
            if(hasVBO) glBindBuffer_(GL_ELEMENT_ARRAY_BUFFER_ARB, hemimesh().ebuf);
            glEnableClientState(GL_VERTEX_ARRAY);
            glVertexPointer(3, GL_FLOAT, sizeof(expvert), &verts->pos);
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
            glTexCoordPointer(2, GL_FLOAT, sizeof(expvert), &verts->u);
            if(!usemodtex()) return;
            setuptmu(0, "C * T", "= Ca");
            glActiveTexture_(GL_TEXTURE1_ARB);
            glClientActiveTexture_(GL_TEXTURE1_ARB);
            glEnable(GL_TEXTURE_2D);
            setuptmu(1, "P * Ta x 4", "Pa * Ta x 4");
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
            glTexCoordPointer(2, GL_FLOAT, sizeof(expvert), &verts->s);
            glActiveTexture_(GL_TEXTURE0_ARB);
            glClientActiveTexture_(GL_TEXTURE0_ARB);
        }

        void endfixed()
        {
            glDisableClientState(GL_VERTEX_ARRAY);
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
            if(usemodtex())
            {
                resettmu(0);
                glActiveTexture_(GL_TEXTURE1_ARB);
                glClientActiveTexture_(GL_TEXTURE1_ARB);
                resettmu(1);
                glDisable(GL_TEXTURE_2D);
                glDisableClientState(GL_TEXTURE_COORD_ARRAY);
                glActiveTexture_(GL_TEXTURE0_ARB);
                glClientActiveTexture_(GL_TEXTURE0_ARB);
            }
            if(hasVBO) glBindBuffer_(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
        }

        void startrender() override
        {
            if(usemodtex()) makeexpmodtex();
            if(!shaderpath())
            {
                startfixed();
                return;
            }
            setexplosionshader();
            mesh &m = drawsphere() ? spheremesh() : hemimesh();
            uintptr_t base = m.bind();
            glEnableClientState(GL_VERTEX_ARRAY);
            glVertexPointer(3, GL_FLOAT, m.stride, (const void *)base);
            if(!drawsphere()) return;
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
            glTexCoordPointer(2, GL_FLOAT, m.stride, (const void *)(base + offsetof(spherevert, s)));
        }

        void endrender() override
        {
            if(!shaderpath())
            {
                endfixed();
                return;
            }
            glDisableClientState(GL_VERTEX_ARRAY);
            if(drawsphere()) glDisableClientState(GL_TEXTURE_COORD_ARRAY);
            if(hasVBO)
            {
                glBindBuffer_(GL_ARRAY_BUFFER_ARB, 0);
                glBindBuffer_(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
            }
            if(particleshader) particleshader->set();
        }

        // The balls that cut through geometry, nearest first: only those
        // need the scene's depth to blend softly where they meet it.
        int finddepthfxranges(void **owners, float *ranges, int numranges, int maxranges, vec &bbmin,
                              vec &bbmax) override
        {
            if(!camera1) return numranges;
            for(listparticle *p = list; p; p = p->next)
            {
                float psize = grownsize(p) * WOBBLE;
                if(!needsdepth(p, psize)) continue;
                loopk(3)
                {
                    bbmin[k] = min(bbmin[k], p->o[k] - psize);
                    bbmax[k] = max(bbmax[k], p->o[k] + psize);
                }
                vec nearest = vec(camera1->o).sub(p->o);
                float dist = nearest.magnitude();
                if(dist > 0) nearest.mul(psize / dist);
                float depth = max(depthfxeyedepth(nearest.add(p->o)), 0.0f);
                numranges = insertrange(owners, ranges, numranges, maxranges, p, depth);
            }
            return numranges;
        }

        static float grownsize(const listparticle *p)
        {
            int ts = p->fade <= 5 ? 1 : lastmillis - p->millis;
            float f = p->fade ? min(float(ts) / p->fade, 1.0f) : 1;
            return p->size + p->val * f;
        }

        // A ball too small to soften, too big for 8-bit depth ranges, out
        // of sight or touching nothing gets no range.
        static bool needsdepth(const listparticle *p, float psize)
        {
            if(2 * (p->size + p->val) * WOBBLE < depthfxblend) return false;
            if(!depthfxhighprecision() && !depthfxemulateprecision() && psize > depthfxscale - depthfxbias) return false;
            if(isfoggedsphere(psize, p->o)) return false;
            static physent probe;
            probe.type = ENT_CAMERA;
            probe.collidetype = COLLIDE_AABB;
            probe.o = p->o;
            probe.radius = probe.xradius = probe.yradius = probe.eyeheight = probe.aboveeye = psize;
            if(::collide(&probe, vec(0, 0, 0))) return false;
            return depthfxscissor != 2 || depthfxaddscissor(p->o, psize);
        }

        static int insertrange(void **owners, float *ranges, int numranges, int maxranges, void *owner, float depth)
        {
            int pos = 0;
            while(pos < numranges && ranges[pos] <= depth) pos++;
            if(pos >= maxranges) return numranges;
            int last = min(numranges, maxranges - 1);
            for(int i = last; i > pos; i--)
            {
                owners[i] = owners[i - 1];
                ranges[i] = ranges[i - 1];
            }
            owners[pos] = owner;
            ranges[pos] = depth;
            return min(numranges + 1, maxranges);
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
            vec spin(0, 0, 1);
            if(drawsphere())
            {
                spin = vec(-1, 1, -1).normalize();
                settexgen(yaw, pitch, spin);
            }
            else
            {
                glRotatef(yaw, 0, 0, 1);
                glRotatef(pitch, 1, 0, 0);
            }
            if(shaderpath())
            {
                setlocalparamf("center", SHPARAM_VERTEX, 0, o.x, o.y, o.z);
                setlocalparamf("animstate", SHPARAM_VERTEX, 1, f, psize, pmax, float(lastmillis));
                binddepthfxparams(depthfxblend, inside ? blend / (2 * 255.0f) : 0,
                                  2 * (pmax + p->size) * WOBBLE >= depthfxblend, p);
            }
            glRotatef(lastmillis / 7.0f, -spin.x, spin.y, -spin.z);
            glScalef(-psize, psize, -psize);
            drawexplosion(inside, color, blend);
            glPopMatrix();
        }
    };
}

partrenderer *newfireballrenderer(const char *texname) { return new fireballrenderer(texname); }
