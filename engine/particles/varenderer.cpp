// Quads, tapes and trails: particles in a fixed array, four vertices each,
// moved once per frame and drawn with one call from the vertex array.
#include "particles.h"
#include "glcaps.h"
#include "localplayer.h"
#include "rendercull.h"
#include "renderer.h"
#include "effectpasses.h"
#include "texture.h"

namespace
{
    // Keeps particles in a fixed array and turns them into four vertices each. addpart fills a
    // slot, update drops the ended particles and rebuilds the vertices through genverts, and
    // render sends the result to GL, so update has to run between a change and the next render.
    // update does its work once per value of lastmillis; methods that change the particles set
    // lastupdate to -1 to make it run again. The soft variant also reports where its particles are
    // to the depth-effect pass.
    struct partvert
    {
        vec pos;
        float u, v;
        // The colour pointer in render reads four bytes from here, so alpha must stay directly
        // behind the three colour bytes.
        bvec color;
        uchar alpha;
    };

    // Four corners of a unit quad turned by k/32 of a full turn about z.
    struct rotations
    {
        vec corners[32][4];
        rotations()
        {
            static const vec base[4] = { vec(-1, 1, 0), vec(1, 1, 0), vec(1, -1, 0), vec(-1, -1, 0) };
            // Steps of 11.25 degrees. The corners run top left, top right, bottom right, bottom
            // left, the order that quad and texcoords also use.
            loopi(32) loopk(4) corners[i][k] = vec(base[k]).rotate_around_z(i * 2 * M_PI / 32);
        }
    };
    const rotations rotcoeffs;

    // Selects which random bits a new particle keeps in flags: bit 0 mirrors u, bit 1 mirrors v,
    // bits 2 to 6 hold one of 32 turns, and bits 5 and 6 choose a quarter of the texture. The
    // quarter shares its bits with the turn, so a type with both gets them linked. Bit 7 stays out
    // of the mask because it asks for a rebuild.
    int maskof(int type)
    {
        int mask = 0;
        if(type & PT_HFLIP) mask |= 0x01;
        if(type & PT_VFLIP) mask |= 0x02;
        if(type & PT_ROT) mask |= 0x7c;
        if(type & PT_RND4) mask |= 0x60;
        return mask;
    }

    // A strip of half-width size from o to d that faces the camera; one
    // that has no length or points at the camera draws nothing.
    void strip(partvert *vs, const vec &o, const vec &d, float size)
    {
        vec dir1 = vec(d).sub(o), dir2 = vec(d).sub(camera1 ? camera1->o : vec(0, 0, 0)), c;
        // The cross product is at right angles to both the strip and the line of sight, which is
        // what turns the flat side to the camera.
        c.cross(dir2, dir1);
        float len = c.magnitude();
        // Written as a negation so that a length that is not a number is caught too. All four
        // corners then coincide, which keeps the slot's four vertices valid but without area.
        if(!(len > 1e-6f))
        {
            loopi(4) vs[i].pos = o;
            return;
        }
        c.mul(size / len);
        vs[0].pos = vec(d).sub(c);
        vs[1].pos = vec(o).sub(c);
        vs[2].pos = vec(o).add(c);
        vs[3].pos = vec(d).add(c);
    }

    struct varenderer : partrenderer
    {
        partvert *verts = nullptr;
        particle *parts = nullptr;
        // Slots from 0 to numparts - 1 are in use, though some may already be marked as ended with
        // a negative fade until update removes them.
        int maxparts = 0, numparts = 0, lastupdate = -1, rndmask;

        varenderer(const char *texname, int type, int collide)
            : partrenderer(texname, 3, type, collide), rndmask(maskof(type)) {}

        void init(int n) override
        {
            delete[] parts;
            delete[] verts;
            parts = new particle[n]();
            verts = new partvert[4 * n]();
            maxparts = n;
            numparts = 0;
            lastupdate = -1;
        }

        void reset() override
        {
            numparts = 0;
            lastupdate = -1;
        }

        void resettracked(physent *owner) override
        {
            if(!(type & PT_TRACK)) return;
            // A null owner marks every particle of this renderer. The slots are not freed here;
            // the next update closes the gaps.
            loopi(numparts) if(!owner || parts[i].owner == owner) parts[i].fade = -1;
            lastupdate = -1;
        }

        particle *addpart(const vec &o, const vec &d, int fade, int color, float size, int gravity, int grow) override
        {
            if(maxparts <= 0) return nullptr;
            // When the array is full a random slot is overwritten, so a new particle gets in at
            // the cost of an older one.
            particle *p = parts + (numparts < maxparts ? numparts++ : rnd(maxparts));
            p->o = o;
            p->d = d;
            p->gravity = gravity;
            p->fade = fade;
            p->millis = lastmillis + emitoffset;
            p->grow = grow;
            // The colour is packed as 0xRRGGBB: 0xFF8000 becomes 255, 128, 0.
            p->color = bvec(color >> 16, (color >> 8) & 0xff, color & 0xff);
            p->size = size;
            p->fastsplash = false;
            // The slot may hold an older particle, so fields that are not parameters are reset as
            // well; the caller can set them through the returned pointer.
            p->owner = nullptr;
            p->flags = 0x80 | (randomMT() & rndmask);
            lastupdate = -1;
            return p;
        }

        // Grows the emitter's box over the places the particle can reach: its start, the far end
        // of a tape or trail, and the end and peak of its fall.
        void seedemitter(particleemitter &pe, const vec &o, const vec &d, int fade, float size, int gravity) override
        {
            pe.maxfade = max(pe.maxfade, fade);
            // The corner of a square lies 1.414 times its half side from the centre, so the box
            // holds the quad at any turn.
            size *= 1.4142135f;
            pe.extendbb(o, size);
            if(kind() == PT_TAPE) pe.extendbb(d, size);
            else if(kind() == PT_TRAIL)
            {
                vec e = d;
                if(gravity) e.z -= float(fade) / gravity;
                e.div(-200).add(o);
                pe.extendbb(e, size);
            }
            // Also keeps the division by gravity below from dividing by zero.
            if(!gravity) return;
            vec end = vec(o).add(vec(d).mul(fade / 5000.0f));
            // A larger gravity value means a slower fall: with fade 1000 the drop is 5 for gravity
            // 20 and 2.5 for gravity 40.
            end.z -= float(fade) * fade / (10000.0f * gravity);
            pe.extendbb(end, size);
            // The time at which the curve above stops rising: d.z 20 and gravity 20 give 400. A
            // peak outside the lifetime needs no extra room, as the start and end points then
            // bound the height.
            float tpeak = d.z * gravity;
            if(tpeak > 0 && tpeak < fade) pe.extendbb(o.z + 1.5f * d.z * tpeak / 5000.0f, size);
        }

        void texcoords(const particle &p, partvert *vs)
        {
            float u1 = 0, u2 = 1, v1 = 0, v2 = 1;
            if(type & PT_RND4)
            {
                // Bit 5 picks the column and bit 6 the row of a two by two texture: with only bit
                // 6 set, u covers 0 to 0.5 and v 0.5 to 1. The flips below mirror within that
                // quarter.
                u1 = 0.5f * ((p.flags >> 5) & 1);
                v1 = 0.5f * ((p.flags >> 6) & 1);
                u2 = u1 + 0.5f;
                v2 = v1 + 0.5f;
            }
            if(p.flags & 1) swap(u1, u2);
            if(p.flags & 2) swap(v1, v2);
            vs[0].u = u1; vs[0].v = v1;
            vs[1].u = u2; vs[1].v = v1;
            vs[2].u = u2; vs[2].v = v2;
            vs[3].u = u1; vs[3].v = v2;
        }

        void colours(const particle &p, partvert *vs, int blend, bool regen)
        {
            loopi(4)
            {
                // Here the fade goes into the colour itself, which must therefore be written on
                // each pass: 200 at blend 128 becomes 100. In the other case only alpha changes,
                // and the colour is copied just on a rebuild.
                if(type & PT_MOD)
                {
                    vs[i].color = bvec((p.color.x * blend) >> 8, (p.color.y * blend) >> 8, (p.color.z * blend) >> 8);
                    vs[i].alpha = 255;
                }
                else
                {
                    if(regen) vs[i].color = p.color;
                    vs[i].alpha = blend;
                }
            }
        }

        // The camera's axes scaled once per particle; an unturned quad's
        // corners are then sums and differences of the two.
        void quad(const particle &p, partvert *vs, const vec &o, float s)
        {
            const vec right = vec(camright).mul(s), up = vec(camup).mul(s);
            if(!(type & PT_ROT))
            {
                const vec a = vec(right).add(up), b = vec(right).sub(up);
                vs[0].pos = vec(o).sub(b);
                vs[1].pos = vec(o).add(a);
                vs[2].pos = vec(o).add(b);
                vs[3].pos = vec(o).sub(a);
                return;
            }
            const vec *c = rotcoeffs.corners[(p.flags >> 2) & 31];
            loopi(4) vs[i].pos = vec(o).add(vec(right).mul(c[i].x)).add(vec(up).mul(c[i].y));
        }

        void positions(const particle &p, partvert *vs, const vec &o, const vec &d, int t, float s)
        {
            switch(kind())
            {
                case PT_TAPE: strip(vs, o, d, s); break;
                case PT_TRAIL:
                {
                    vec e = d;
                    // Lowers the velocity by the speed gained in falling, so that the trail tilts
                    // with the path: d.z 20 with gravity 20 is level at t 400.
                    if(p.gravity) e.z -= float(t) / p.gravity;
                    e.div(p.gravity == 201 ? -200 : 100).add(o);
                    strip(vs, o, e, s);
                    break;
                }
                default: quad(p, vs, o, s); break;
            }
        }

        void genverts(particle &p, partvert *vs, bool regen)
        {
            vec o, d;
            int ts, blend = motion(&p, o, d, ts, true);
            float s = grownsize(&p);
            // Marks the particle as ended but still builds its vertices, so even one with a very
            // short fade is drawn until the next update.
            if(p.fade <= 5) p.fade = -1;
            else if(blend <= 1) p.fade = -1;
            // Keeps these particles at full strength until late in their fade: a blend of 64 or
            // more gives 255, and 40 gives 160.
            if(kind() != PT_TAPE) blend = min(blend << 2, 255);
            if(regen)
            {
                p.flags &= ~0x80;
                texcoords(p, vs);
            }
            colours(p, vs, blend, regen);
            positions(p, vs, o, d, min(ts, max(p.fade, 0)), s);
        }

        void update() override
        {
            if(lastupdate == lastmillis) return;
            lastupdate = lastmillis;
            loopi(numparts)
            {
                bool moved = false;
                if(parts[i].fade < 0)
                {
                    // Fills the gap with the last live particle. With A live, B ended, C live and
                    // D ended, the count drops from 4 to 2 and C moves into B's slot. The order of
                    // the particles is not kept.
                    do numparts--;
                    while(numparts > i && parts[numparts].fade < 0);
                    if(numparts <= i) break;
                    parts[i] = parts[numparts];
                    // The vertices of this slot still carry the texture corners and colour of the
                    // particle that was here before.
                    moved = true;
                }
                genverts(parts[i], &verts[4 * i], moved || parts[i].flags & 0x80);
            }
        }

        void render() override
        {
            bindtex();
            // One draw call covers the whole array, so the first particle decides the depth test
            // for all of them. This reads parts[0], so init must have run and there should be work
            // to draw.
            bool nodepth = texname && !strcmp(texname, "<grey>data/textures/particles/glow.png") && parts[0].size != 5.1f;
            if(nodepth) glDisable(GL_DEPTH_TEST);
            glVertexPointer(3, GL_FLOAT, sizeof(partvert), &verts->pos);
            glTexCoordPointer(2, GL_FLOAT, sizeof(partvert), &verts->u);
            glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(partvert), &verts->color);
            glDrawArrays(GL_QUADS, 0, numparts * 4);
            if(nodepth) glEnable(GL_DEPTH_TEST);
        }

        const particle *particleat(int i) override { return i >= 0 && i < numparts ? &parts[i] : nullptr; }
        bool haswork() override { return numparts > 0; }
        int count() override { return numparts; }
        bool usesvertexarray() override { return true; }
    };

    // Soft smoke: quads that tell the depth-effect pass where they are, so
    // that they fade where they cut into the world.
    struct softquadrenderer : varenderer
    {
        using varenderer::varenderer;

        int adddepthfx(vec &bbmin, vec &bbmax) override
        {
            // Returns how many particles want scene depth and widens the caller's box around just
            // those; ended, fogged and scissored-out ones are skipped.
            if((!depthfxhighprecision() && !depthfxemulateprecision()) || numparts <= 0) return 0;
            int n = 0;
            loopi(numparts)
            {
                particle &p = parts[i];
                if(p.fade < 0) continue;
                vec o, d;
                int ts;
                motion(&p, o, d, ts, false);
                float radius = grownsize(&p) * 1.4142135f;
                if(isfoggedsphere(radius, o)) continue;
                if(depthfxscissor == 2 && !depthfxaddscissor(o, radius)) continue;
                n++;
                loopk(3)
                {
                    bbmin[k] = min(bbmin[k], o[k] - radius);
                    bbmax[k] = max(bbmax[k], o[k] + radius);
                }
            }
            return n;
        }
    };
}

// Quads, tapes and trails share one class; the kind within type, not the function called, decides
// the shape in positions.
partrenderer *newquadrenderer(const char *texname, int type, int collide) { return new varenderer(texname, type, collide); }
partrenderer *newtaperenderer(const char *texname, int type, int collide) { return new varenderer(texname, type, collide); }
partrenderer *newtrailrenderer(const char *texname, int type, int collide) { return new varenderer(texname, type, collide); }
partrenderer *newsoftquadrenderer(const char *texname, int type, int collide) { return new softquadrenderer(texname, type, collide); }
