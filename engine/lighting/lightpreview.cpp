// The preview of blend painting: every blended face of the cells in a world
// box gets a lightmap of its blend alpha alone (the colour the full-bright
// grey), packed onto the pages like any face lightmap and uploaded at once;
// the cells' surfaces are rewritten and the vertex arrays they dropped are
// rebuilt. The next lighting run replaces the previews with real light.
#include "cube.h"
#include "blend.h"
#include "lighting.h"
#include "lightmap.h"
#include "lightmaptex.h"
#include "lightworker.h"
#include "octa.h"
#include "octaedit.h"
#include "physics.h"
#include "renderdata.h"
#include "texture.h"
#include "vaneeds.h"
#include "vslot.h"
#include "vtxarray.h"

namespace
{
    surfaceinfo brightsurface()
    {
        // Every field but lmid stays zero, so the record carries no size, position or texture
        // coordinates of a lightmap.
        surfaceinfo s;
        memset(&s, 0, sizeof(s));
        s.lmid = LMID_BRIGHT;
        return s;
    }

    // A cell without blend data: its blended and blend-only faces become
    // plain bright ones.
    bool clearblends(cube &c)
    {
        // Without surfaces of its own the cell has nothing to clear, and c.ext->surfaces must not
        // be read.
        if(!ownssurfaces(c)) return false;
        bool changed = false;
        loopi(6)
        {
            surfaceinfo &s = c.ext->surfaces[i];
            if(!(s.layer & LAYER_BLEND) && s.layer != LAYER_BOTTOM) continue;
            s = brightsurface();
            changed = true;
        }
        return changed;
    }

    // The same texels at the same place: the page is written in place; its
    // counters already hold them.
    bool sameplace(const surfaceinfo &s, const lightmapworker *w, const uchar *texcoords)
    {
        // Ids from LMID_RESERVED up number the pages from 0. The inrange test comes before the
        // page's type is read, so a reserved id never indexes lightmaps.
        int page = s.lmid - LMID_RESERVED;
        return s.w == w->w && s.h == w->h && s.layer == LAYER_BLEND && !memcmp(s.texcoords, texcoords, 8) &&
               lightmaps.inrange(page) && lightmaps[page].type == w->type;
    }

    void writeinplace(const surfaceinfo &s, lightmapworker *w)
    {
        LightMap &lm = lightmaps[s.lmid - LMID_RESERVED];
        // Both counters are saved around copy and put back, so repainting the same face does not
        // count its texels a second time.
        uint lightmaps_ = lm.lightmaps, lumels = lm.lumels;
        lm.copy(s.x, s.y, w->colorbuf, s.w, s.h);
        lm.lightmaps = lightmaps_;
        lm.lumels = lumels;
        // The directions of a bump-mapped page lie on the page right after it, at the same x and
        // y, so they are rewritten along with the colours.
        int dirs = s.lmid - LMID_RESERVED + 1;
        if((w->type & LM_TYPE) == LM_BUMPMAP0 && lightmaps.inrange(dirs))
        {
            LightMap &d = lightmaps[dirs];
            uint dl = d.lightmaps, du = d.lumels;
            d.copy(s.x, s.y, (const uchar *)w->raybuf, s.w, s.h);
            d.lightmaps = dl;
            d.lumels = du;
        }
        updatelightmap(s);
    }

    struct previewcell
    {
        // Records 0 to 5 belong to the faces by number; from 6 on come the bottom layers of
        // blended faces, in face order. numsurfs counts the records built so far, numsrcsurfs how
        // many of src have been passed, and src is null when the cell had none.
        surfaceinfo surfaces[12];
        int numsurfs, numsrcsurfs;
        const surfaceinfo *src;
    };

    void previewface(lightmapworker *w, cube &c, previewcell &pc, int i, int usefaces, vec *verts)
    {
        surfaceinfo &s = pc.surfaces[i];
        // Each face that was blended owns one extra source record, and it must be passed even when
        // the face is hidden, or later faces would take the wrong one. With faces 1 and 4 blended,
        // src[6] is face 1's and src[7] face 4's; if face 1 is hidden, src[6] is carried over and
        // both counts go to 7.
        if(s.layer & LAYER_BLEND)
        {
            if(!usefaces)
            {
                if(pc.src && pc.numsurfs < 12) pc.surfaces[pc.numsurfs++] = pc.src[pc.numsrcsurfs];
                pc.numsrcsurfs++;
                return;
            }
            pc.numsrcsurfs++;
        }
        else if(!usefaces) return;
        plane planes[2];
        int numplanes = genclipplane(c, i, verts, planes);
        if(!numplanes) return;
        VSlot &vslot = lookupvslot(c.texture[i], false);
        faceslot base, layer;
        getfaceslot(c.texture[i], base, false);
        getfaceslot(vslot.layer, layer, false);
        bool normalslms = base.normalslms || layer.normalslms;
        int order = usefaces & 4 || faceconvexity(c, i) < 0 ? 1 : 0;
        vec v[4];
        v[0] = verts[fv[i][order]];
        // Bit 1 of usefaces stands for the first triangle and bit 2 for the second. A triangle
        // that is not visible has its own corner folded onto v[0], and its plane is dropped; when
        // the first goes, the second plane moves into its place.
        v[1] = usefaces & 1 ? verts[fv[i][order + 1]] : v[0];
        if(!(usefaces & 1) && numplanes > 1)
        {
            planes[0] = planes[1];
            numplanes--;
        }
        v[2] = verts[fv[i][order + 2]];
        v[3] = usefaces & 2 ? verts[fv[i][(order + 3) & 3]] : v[0];
        if(!(usefaces & 2) && numplanes > 1) numplanes--;
        static Slot noslot;
        w->slot = vslot.slot ? vslot.slot : &noslot;
        w->vslot = &vslot;
        w->type = LM_ALPHA | (normalslms ? LM_BUMPMAP0 : LM_DIFFUSE);
        w->bpp = 4;
        w->orient = i;
        w->rotate = vslot.rotation;
        // No corner normals are looked up: the preview holds blend alpha only, so one fixed
        // direction does for all four corners.
        const vec up[4] = { vec(0, 0, 1), vec(0, 0, 1), vec(0, 0, 1), vec(0, 0, 1) };
        uchar texcoords[8];
        int type = setupsurface(w, planes, numplanes, v, up, texcoords, true);
        switch(type)
        {
            case SURFACE_AMBIENT_TOP:
                if(pc.src) s = brightsurface();
                break;
            case SURFACE_AMBIENT_BOTTOM:
                if(!pc.numsurfs) pc.numsurfs = 6;
                if(pc.src) s = brightsurface();
                s.layer = LAYER_BOTTOM;
                break;
            case SURFACE_LIGHTMAP_BLEND:
            {
                if(!pc.numsurfs) pc.numsurfs = 6;
                // Six faces add at most one record each to the first six, so the index ends at 11.
                int bottom = min(pc.numsurfs++, 11);
                if(sameplace(s, w, texcoords)) writeinplace(s, w);
                else
                {
                    s.w = uchar(w->w);
                    s.h = uchar(w->h);
                    s.layer = LAYER_BLEND;
                    memcpy(s.texcoords, texcoords, 8);
                    lightmapinfo &l = *w->lastlightmap;
                    if(packlightmap(l, s) > 0) updatelightmap(s);
                }
                // Copied only after packing, so the bottom record has the same page and place as
                // the top one and differs in its layer alone.
                pc.surfaces[bottom] = s;
                pc.surfaces[bottom].layer = LAYER_BOTTOM;
                break;
            }
        }
    }

    bool previewcube(lightmapworker *w, cube &c, const ivec &co, int size)
    {
        if(isempty(c) || c.material & MAT_ALPHA) return false;
        int usefaces[6], vertused = 0;
        loopi(6)
        {
            VSlot &vslot = lookupvslot(c.texture[i], false);
            usefaces[i] = vslot.layer ? visibletris(c, i, co.x, co.y, co.z, size) : 0;
            if(usefaces[i]) vertused |= fvmasks[1 << i];
        }
        if(!vertused) return false;
        if(!setblendmaporigin(w->blendmapcache, co, size)) return clearblends(c);
        vec verts[8];
        loopi(8) if(vertused & (1 << i)) calcvert(c, co.x, co.y, co.z, size, verts[i], i);
        // Each cell starts with an empty ring. The texels of the cell before are done with,
        // because previewface packs and uploads at once.
        w->bufstart = w->bufused = 0;
        w->firstlightmap = w->lastlightmap = w->curlightmaps = nullptr;
        w->c = &c;
        previewcell pc;
        pc.src = ownssurfaces(c) ? c.ext->surfaces : nullptr;
        if(pc.src)
        {
            memcpy(pc.surfaces, pc.src, 6 * sizeof(surfaceinfo));
            pc.numsurfs = pc.numsrcsurfs = 6;
        }
        else
        {
            loopi(6) pc.surfaces[i] = brightsurface();
            pc.numsurfs = pc.numsrcsurfs = 0;
        }
        loopi(6) previewface(w, c, pc, i, usefaces[i], verts);
        // More records than the old array was counted to hold, so it is replaced. pc.src points
        // into the freed array and must not be used from here on.
        if(pc.numsurfs > pc.numsrcsurfs)
        {
            freesurfaces(c);
            newsurfaces(c, pc.surfaces, pc.numsurfs);
            return true;
        }
        // Identical records mean no vertex array has to be rebuilt; texels written in place were
        // already uploaded by writeinplace.
        if(pc.numsurfs == pc.numsrcsurfs &&
           (!pc.numsurfs || !memcmp(pc.surfaces, pc.src, pc.numsurfs * sizeof(surfaceinfo))))
            return false;
        if(!pc.src) return false;
        memcpy(c.ext->surfaces, pc.surfaces, pc.numsurfs * sizeof(surfaceinfo));
        return true;
    }

    void dropva(cube &c)
    {
        if(!c.ext || !c.ext->va) return;
        // Read before destroyva, since the vertex array is gone when the answer is needed.
        bool merges = c.ext->va->hasmerges != 0;
        destroyva(c.ext->va, true);
        c.ext->va = nullptr;
        if(merges) invalidatemerges(c, true);
    }

    bool previewblends(lightmapworker *w, cube *c, const ivec &co, int size, const ivec &bo, const ivec &bs)
    {
        int lo[3], hi[3];
        loopk(3)
        {
            // Per axis, lo is 1 when the lower half ends before the box and hi is 0 when the upper
            // half starts behind it. With co 0 and size 512, a box from 600 to 700 gives lo 1 and
            // hi 1, so just the upper children are visited.
            lo[k] = co[k] + size <= bo[k] ? 1 : 0;
            hi[k] = bo[k] + bs[k] <= co[k] + size ? 0 : 1;
        }
        bool changed = false;
        loopi(8)
        {
            int bits[3] = { i & 1, (i >> 1) & 1, (i >> 2) & 1 };
            bool skip = false;
            loopk(3) if(bits[k] < lo[k] || bits[k] > hi[k]) skip = true;
            if(skip) continue;
            ivec o(i, co, size);
            cube &ch = c[i];
            if(ch.ext && ch.ext->va && ch.ext->va->hasmerges)
            {
                destroyva(ch.ext->va, true);
                ch.ext->va = nullptr;
                invalidatemerges(ch, true);
                changed = true;
            }
            bool cellchanged = ch.children ? previewblends(w, ch.children, o, size >> 1, bo, bs) : previewcube(w, ch, o, size);
            if(!cellchanged) continue;
            // A change is passed up through the return value, so every ancestor holding a vertex
            // array drops it too.
            dropva(ch);
            changed = true;
        }
        return changed;
    }
}

void previewblends(const ivec &bo, const ivec &bs)
{
    // A lighting run uses the same workers and pages, so no preview is made while one is on.
    if(!worldroot || lightmapping) return;
    loadlayermasks();
    if(lightmapworkers.empty()) lightmapworkers.add(new lightmapworker);
    lightmapworker *w = lightmapworkers[0];
    w->reset();
    if(previewblends(w, worldroot, ivec(0, 0, 0), worldsize >> 1, bo, bs)) commitchanges(true);
}
