// Whether a body fits where it stands: the search of the octree cells and
// the map models its box reaches, the clip materials, the tests of a body's
// volume against one cell, and finally the other bodies.
#include "cube.h"
#include "editor.h"
#include "mpr.h"
#include "octa.h"
#include "physics.h"

namespace
{
    // The plane of a candidate face that the body reaches into least, among
    // those its motion meets head-on enough; fuzzy tests give up as soon as
    // one candidate separates the body from the cell.
    template<class E>
    struct faceselection
    {
        physent *d;
        // dir and volume are references, so both must outlive the selection; callers keep it on
        // the stack beside them.
        const vec &dir;
        float cutoff;
        const E &volume;
        bool fuzzy;
        bool strict; // fuzzy: free above 0 (solid cells) or at 0 too (planes)
        // Signed distance of the best face so far, negative when the body reaches in. The very low
        // start lets the first admissible face win.
        float bestdist;

        faceselection(physent *d, const vec &dir, float cutoff, const E &volume, bool fuzzy, bool strict)
            : d(d), dir(dir), cutoff(cutoff), volume(volume), fuzzy(fuzzy), strict(strict), bestdist(-1e10f)
        {
            // wall is the shared result that callers of collide read. Zero means that no face has
            // been chosen, and result() depends on that.
            wall = vec(0, 0, 0);
        }

        // The deepest reach at which a face may still stop the motion. With eyeheight + aboveeye
        // 16 and zmargin 0, a falling body gets -16 / 3 = -5.33 against a floor, a rising one -4
        // against a ceiling, and a sideways one minus its radius.
        float margin(const vec &n) const
        {
            if(dir.z * n.z < 0) return d->zmargin - (d->eyeheight + d->aboveeye) / (dir.z < 0 ? 3.0f : 4.0f);
            if(dir.x * n.x < 0 || dir.y * n.y < 0) return -d->radius;
            return 0;
        }

        // False: the body is known to be free of the cell.
        bool candidate(const vec &n, float offset)
        {
            // The body's support point against n is the one deepest behind the face. For a top
            // face at z = 8 the offset is -8, so feet at 7.5 give a distance of -0.5.
            vec pw = volume.supportpoint(vec(n).neg());
            float dist = n.dot(pw) + offset;
            if(fuzzy && (strict ? dist > 0 : dist >= 0)) return false;
            // Equal distances keep the earlier face, so the order in which callers offer faces
            // matters.
            if(dist <= bestdist) return true;
            if(!dir.iszero())
            {
                // Skip faces the motion does not run into. With dir (0, 0, -1) and cutoff SLOPEZ
                // only faces with n.z above SLOPEZ remain, which is how a probe for ground ignores
                // steep walls. A zero dir accepts any face.
                if(n.dot(dir) >= -cutoff * dir.magnitude()) return true;
                // The body is already too deep behind this face for it to be the one it came
                // through, so it is passed over without ending the search.
                if(d->type < ENT_CAMERA && dist < margin(n)) return true;
            }
            wall = n;
            bestdist = dist;
            return true;
        }

        bool result() const
        {
            // No face opposes the motion: the body may go on although it overlaps the cell, and
            // inside tells the caller so. False means blocked, with wall holding the normal.
            if(wall.iszero())
            {
                inside = true;
                return true;
            }
            return false;
        }
    };

    // o is the centre of the box and r its half sizes. The body counts as its radius sideways and
    // as its feet and head vertically; exact touching is not yet outside.
    bool outsidebox(const physent *d, const vec &o, const vec &r)
    {
        return fabsf(d->o.x - o.x) > r.x + d->radius || fabsf(d->o.y - o.y) > r.y + d->radius ||
               o.z - r.z > d->o.z + d->aboveeye || d->o.z - d->eyeheight > o.z + r.z;
    }

    template<class E>
    bool solidfaces(physent *d, const vec &dir, float cutoff, const ivec &co, int size, uchar vis, bool fuzzy)
    {
        E volume(d);
        faceselection<E> sel(d, dir, cutoff, volume, fuzzy, true);
        loopi(6) if(vis & (1 << i))
        {
            // Faces come in pairs per axis, the odd one on the high side. For a cell at z = 16
            // with size 8, i = 5 gives the normal (0, 0, 1) with offset -24, and i = 4 gives (0,
            // 0, -1) with offset 16.
            int dim = i >> 1, dc = i & 1, dimdir = 2 * dc - 1;
            vec n(0, 0, 0);
            n[dim] = float(dimdir);
            if(!sel.candidate(n, -(dimdir * co[dim] + dc * size))) return true;
        }
        return sel.result();
    }

    template<class E>
    bool collidesolid(physent *d, const vec &dir, float cutoff, const ivec &co, int size, uchar vis, bool fuzzy)
    {
        int crad = size / 2;
        if(fabsf(d->o.x - (co.x + crad)) > d->radius + crad || fabsf(d->o.y - (co.y + crad)) > d->radius + crad ||
           d->o.z + d->aboveeye < co.z || d->o.z - d->eyeheight > co.z + size)
            return true;
        // Fuzzy tests skip the exact overlap check because each offered face can itself prove the
        // body free. The others need it first, since their face selection never reports a
        // separation.
        if(!fuzzy && !mpr::collide(mpr::SolidCube(co, size), E(d))) return true;
        return solidfaces<E>(d, dir, cutoff, co, size, vis, fuzzy);
    }

    template<class E>
    bool collideplanes(physent *d, const vec &dir, float cutoff, const cube &c, const ivec &co, int size, bool fuzzy)
    {
        const clipplanes &p = getclipplanes(c, co, size);
        if(outsidebox(d, p.o, p.r)) return true;
        E volume(d);
        if(!fuzzy && !mpr::collide(mpr::CubePlanes(p), volume)) return true;
        faceselection<E> sel(d, dir, cutoff, volume, fuzzy, false);
        loopi(6) if(p.visible & (1 << i))
        {
            int dim = i >> 1, dimdir = 2 * (i & 1) - 1;
            vec n(0, 0, 0);
            n[dim] = float(dimdir);
            // The box is stored as centre and half size, so both sides share one formula: the
            // offset is minus the signed centre minus the half size.
            if(!sel.candidate(n, -(dimdir * p.o[dim] + p.r[dim]))) return true;
        }
        loopi(p.size) if(!sel.candidate(p.p[i], p.p[i].offset)) return true;
        return sel.result();
    }

    // What a clip material makes of a leaf for this body: 0 its own
    // geometry, 1 forced solid, -1 never blocking.
    int clipmaterial(const physent *d, const cube &c)
    {
        switch(c.material & MATF_CLIP)
        {
            case MAT_NOCLIP: return -1;
            case MAT_CLIP:
                // Clipped glass is solid to every body; a plain clip only to the types listed
                // below, so that a camera, for one, meets the leaf's own geometry.
                if((c.material & MATF_VOLUME) == MAT_GLASS) return 1;
                return d->type == ENT_PLAYER || d->type == ENT_AI || d->type == ENT_INANIMATE ? 1 : 0;
            case MAT_GAMECLIP: return d->type == ENT_AI ? 1 : 0;
        }
        return 0;
    }

    // True means the body is free of this leaf, as in all the tests here.
    bool leafcollide(physent *d, const vec &dir, float cutoff, const cube &c, const ivec &co, int size)
    {
        int clip = clipmaterial(d, c);
        if(clip < 0) return true;
        bool forced = clip > 0;
        if(!forced && isempty(c)) return true;
        bool solid = forced || isentirelysolid(c);
        // Hidden faces are left out only when the cell's own geometry is solid. A leaf made solid
        // by its clip material offers all six.
        uchar vis = isentirelysolid(c) ? getsolidvisibility(c, co, size) : 0xFF;
        switch(d->collidetype)
        {
            case COLLIDE_AABB:
                if(!solid) return collideplanes<mpr::EntAABB>(d, dir, cutoff, c, co, size, true);
                // A cutoff needs the face selection, as only that weighs the angle of a face.
                // Without one rectcollide does the work, given the middle of the cell's floor, the
                // half edges and the height.
                if(cutoff > 0) return collidesolid<mpr::EntAABB>(d, dir, cutoff, co, size, vis, true);
                return rectcollide(d, dir, vec(co.x + size / 2, co.y + size / 2, co.z), size / 2, size / 2, size, 0, vis);
            case COLLIDE_OBB:
                if(solid) return collidesolid<mpr::EntOBB>(d, dir, cutoff, co, size, vis, false);
                return collideplanes<mpr::EntOBB>(d, dir, cutoff, c, co, size, false);
            default:
            {
                bool fuzzy = d->type < ENT_CAMERA;
                if(solid) return collidesolid<mpr::EntCapsule>(d, dir, cutoff, co, size, vis, fuzzy);
                return collideplanes<mpr::EntCapsule>(d, dir, cutoff, c, co, size, fuzzy);
            }
        }
    }

    bool entscollide(physent *d, const vec &dir, const cube &c)
    {
        return !c.ext || !c.ext->ents || mmcollide(d, dir, *c.ext->ents);
    }

    bool octacollide(physent *d, const vec &dir, float cutoff, const ivec &bo, const ivec &bs, const cube *c,
                     const ivec &cor, int size)
    {
        // One bit per child that the search box touches; the rest are skipped with all they
        // contain.
        uchar possible = octantrectangleoverlap(cor, size, bo, bs);
        loopi(8) if(possible & (1 << i))
        {
            // Map models may be listed on inner nodes as well as leaves, so each visited node is
            // asked before going down.
            if(!entscollide(d, dir, c[i])) return false;
            // Bit 0 of the child index is x, bit 1 is y and bit 2 is z: child 5 lies one size
            // further along x and z.
            ivec o(cor.x + (i & 1) * size, cor.y + ((i >> 1) & 1) * size, cor.z + ((i >> 2) & 1) * size);
            if(c[i].children)
            {
                if(!octacollide(d, dir, cutoff, bo, bs, c[i].children, o, size >> 1)) return false;
            }
            else if(!leafcollide(d, dir, cutoff, c[i], o, size)) return false;
        }
        return true;
    }

    // The box of cells a body may touch.
    void searchbox(const physent *d, ivec &bo, ivec &bs)
    {
        // Conversion drops up to one unit at the low corner and up to one in the extent; the 2
        // makes up for both. At o.x 100 and radius 4.1 the box runs from 95 to 105 and covers 95.9
        // to 104.1.
        bo = ivec(int(d->o.x - d->radius), int(d->o.y - d->radius), int(d->o.z - d->eyeheight));
        int r = int(2 * d->radius) + 2;
        bs = ivec(r, r, int(d->eyeheight + d->aboveeye) + 2);
    }

    // Coordinates too far out for an int make the box meaningless; such a
    // body is refused rather than converted undefinedly.
    bool searchable(const physent *d)
    {
        const float limit = 1 << 30;
        // Written as a negated comparison so that NaN fails as well.
        loopi(3) if(!(fabsf(d->o[i]) < limit)) return false;
        return d->radius >= 0 && d->radius < limit && d->eyeheight >= 0 && d->aboveeye >= 0 &&
               d->eyeheight + d->aboveeye < limit;
    }

    bool worldcollide(physent *d, const vec &dir, float cutoff)
    {
        // Before any world exists there are no cells to hit.
        if(worldscale < 1 || !worldroot) return true;
        ivec bo, bs;
        searchbox(d, bo, bs);
        // The bits in which the low and high corners differ show the smallest cell holding both.
        // For x from 100 to 110 the difference is 10, below 16, so both lie in the cell from 96 to
        // 111.
        int diff = (bo.x ^ (bo.x + bs.x)) | (bo.y ^ (bo.y + bs.y)) | (bo.z ^ (bo.z + bs.z)), scale = worldscale - 1;
        // As unsigned numbers negative coordinates become huge, so one comparison catches both
        // ends of the world.
        uint ws = uint(worldsize);
        if(diff & ~((1 << scale) - 1) || uint(bo.x) >= ws || uint(bo.y) >= ws || uint(bo.z) >= ws ||
           uint(bo.x + bs.x) >= ws || uint(bo.y + bs.y) >= ws || uint(bo.z + bs.z) >= ws)
            return octacollide(d, dir, cutoff, bo, bs, worldroot, ivec(0, 0, 0), worldsize >> 1);
        const cube *c = &worldroot[octastep(bo.x, bo.y, bo.z, scale)];
        if(!entscollide(d, dir, *c)) return false;
        scale--;
        // Walk straight down while the whole box stays in one child. Each cell on the way has its
        // models tested here, because octacollide starts with the children.
        while(c->children && !(diff & (1 << scale)))
        {
            c = &c->children[octastep(bo.x, bo.y, bo.z, scale)];
            if(!entscollide(d, dir, *c)) return false;
            scale--;
        }
        // After the loop scale is one below the current cell, whose edge is 2 << scale; its
        // children have 1 << scale. The mask clears the low bits of bo to get the cell's origin.
        if(c->children) return octacollide(d, dir, cutoff, bo, bs, c->children, ivec(bo).mask(~((2 << scale) - 1)), 1 << scale);
        return leafcollide(d, dir, cutoff, *c, ivec(bo).mask(~((2 << scale) - 1)), 2 << scale);
    }
}

// True when the body fits. The details go to the shared inside, hitplayer and wall, which the next
// call resets, so callers must read them at once.
bool collide(physent *d, const vec &dir, float cutoff, bool playercol)
{
    inside = false;
    hitplayer = nullptr;
    wall = vec(0, 0, 0);
    if(!searchable(d))
    {
        logger::log(logger::WARNING, "collide: refusing a body at an unusable position\n");
        // inside sets this refusal apart from a hit on a face, since wall stays zero.
        inside = true;
        return false;
    }
    // Bodies are tested only once the world is clear, so a hit on the world leaves hitplayer null.
    if(!worldcollide(d, dir, cutoff)) return false;
    return !playercol || plcollide(d, dir);
}
