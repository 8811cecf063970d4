// One lighting task: a leaf cell turned into lit surfaces. Per visible face
// its corners, normals and planes are worked out, its lights looked up, its
// lightmap computed (a second time for a blend layer that must be lit on
// its own), and the cell's surface records assembled. The face lightmaps
// wait in the worker's 2 MiB ring until the in-order packer has put them on
// the pages.
#include "cube.h"
#include "blend.h"
#include "lighting.h"
#include "lightmap.h"
#include "lightworker.h"
#include "octa.h"
#include "texture.h"
#include "vaneeds.h"
#include "vslot.h"

// Ring records and their texels keep 8-byte alignment.
static inline int ringalign(int n) { return (n + 7) & ~7; }

// Rounded up so that the texels right behind the header start aligned: a size of 13 would become
// 16, while 16 stays 16.
int lightmapheadersize() { return ringalign(sizeof(lightmapinfo)); }

// ---------------------------------------------------------------------------
// The ring

namespace
{
    struct ringspace
    {
        int bufend, avail, avail1, avail2;

        explicit ringspace(const lightmapworker *w)
        {
            // Free space is seen as two gaps: avail1 from the end of the used part to the end of
            // the buffer, avail2 from offset 0 to bufstart. With bufstart at 1500K and 500K used,
            // bufend is 2000K, avail1 48K and avail2 1500K. Once the used part wraps, there is
            // just one gap; both values then equal avail, and alloclightmap takes the place at
            // bufend.
            bufend = (w->bufstart + w->bufused) % LIGHTMAPBUFSIZE;
            avail = LIGHTMAPBUFSIZE - w->bufused;
            avail1 = min(avail, LIGHTMAPBUFSIZE - bufend);
            avail2 = min(avail, w->bufstart);
        }

        bool fits(int need1, int need2) const
        {
            int need = need1 + need2;
            // Either one gap holds everything, or the header with its colours goes into the first
            // and the directions into the second. No single part is ever split across the end of
            // the buffer.
            return avail >= need && (max(avail1, avail2) >= need || (avail1 >= need1 && avail2 >= need2));
        }
    };

    // Gives back the ring space of the oldest records once they are packed.
    void reclaim(lightmapworker *w)
    {
        lightmapinfo *l = w->firstlightmap;
        // Space comes back from the front only: a packed record behind an unpacked one has to
        // wait, as bufstart can move past whole leading records alone.
        for(; l && l->packed; l = l->next)
        {
            w->bufused -= l->bufsize;
            w->bufstart = (w->bufstart + l->bufsize) % LIGHTMAPBUFSIZE;
        }
        w->firstlightmap = l;
        if(!l)
        {
            w->lastlightmap = nullptr;
            // An empty ring restarts at offset 0, which gives the next request the whole buffer in
            // one piece.
            w->bufstart = w->bufused = 0;
        }
    }

    // Waits, packing what it can, until the request fits or the worker is
    // told to stop.
    bool makeroom(lightmapworker *w, int need1, int need2)
    {
        // The lock covers the packed flags and needspace, which are shared with the threads that
        // pack.
        if(tasklock) SDL_LockMutex(tasklock);
        bool fitted = false;
        while(!stopping(w))
        {
            reclaim(w);
            if((fitted = ringspace(w).fits(need1, need2))) break;
            // Packing something may have freed the front of the ring, so the loop reclaims and
            // tests again before it thinks of sleeping.
            if(packlightmaps(w)) continue;
            // Without a condition and a lock there is nobody to wait for, so the request fails
            // instead of hanging.
            if(!w->spacecond || !tasklock) break;
            w->needspace = true;
            // The wait gives up the lock while asleep and holds it again on return. Waking proves
            // nothing by itself, so the loop tests both the stop flag and the room anew.
            SDL_CondWait(w->spacecond, tasklock);
            w->needspace = false;
        }
        if(tasklock) SDL_UnlockMutex(tasklock);
        return fitted;
    }
}

lightmapinfo *alloclightmap(lightmapworker *w)
{
    int texels = w->w * w->h;
    // need1 is the header plus the colours at bpp bytes a texel, need2 three bytes a texel for
    // directions, which bump-mapped types alone have. A 5 by 5 lightmap at 3 bytes has 75 bytes of
    // colours, rounded to 80, and another 80 for its directions.
    int need1 = lightmapheadersize() + ringalign(texels * w->bpp),
        need2 = (w->type & LM_TYPE) == LM_BUMPMAP0 ? ringalign(texels * 3) : 0;
    if(!ringspace(w).fits(need1, need2) && !makeroom(w, need1, need2)) return nullptr;
    ringspace r(w);
    int at, charge;
    uchar *rays = nullptr;
    if(need1 > r.avail1)
    {
        if(need1 + need2 > r.avail2) return nullptr;
        at = 0;
        // The record starts over at offset 0, and the skipped tail is charged to it so that
        // reclaim steps across both. With bufend at 2000K of 2048K and 100K needed, the charge is
        // 148K, and giving it back moves bufstart from 2000K to 100K, just behind the record.
        charge = need1 + need2 + r.avail1;
        rays = w->buf + need1;
    }
    else
    {
        at = r.bufend;
        if(need1 + need2 <= r.avail1)
        {
            charge = need1 + need2;
            rays = w->buf + at + need1;
        }
        else
        {
            // Header and colours go at the tail, directions at offset 0. The whole tail is
            // charged, including what is left over in it: a tail of 300K with needs of 200K and
            // 150K costs 450K.
            charge = r.avail1 + need2;
            rays = w->buf;
        }
    }
    lightmapinfo *l = (lightmapinfo *)(w->buf + at);
    l->next = nullptr;
    l->c = w->c;
    l->type = w->type;
    l->bpp = w->bpp;
    l->colorbuf = w->buf + at + lightmapheadersize();
    l->raybuf = need2 ? (bvec *)rays : nullptr;
    l->packed = false;
    l->bufsize = charge;
    // -1 says that no surface uses the record yet; freelightmap throws away a record only in this
    // state.
    l->surface1 = l->surface2 = -1;
    w->colorbuf = l->colorbuf;
    w->raybuf = l->raybuf;
    w->bufused += charge;
    if(w->lastlightmap) w->lastlightmap->next = l;
    else w->firstlightmap = l;
    w->lastlightmap = l;
    // The first record since setupsurfaces cleared the pointer marks where the current cell's part
    // of the chain begins.
    if(!w->curlightmaps) w->curlightmaps = l;
    return l;
}

void freelightmap(lightmapworker *w)
{
    lightmapinfo *l = w->lastlightmap;
    // Callers need not know whether setupsurface allocated anything: if it did not, the last
    // record is an earlier one already claimed by a surface, and it is left alone.
    if(!l || l->surface1 >= 0) return;
    if(w->firstlightmap == l)
    {
        w->firstlightmap = w->lastlightmap = w->curlightmaps = nullptr;
        w->bufstart = w->bufused = 0;
        return;
    }
    int header = lightmapheadersize();
    w->bufused -= l->bufsize - header;
    l->bufsize = header;
    // The record before already points at this one, so it stays in the chain as a bare header,
    // marked packed so that reclaim walks past it.
    l->packed = true;
    if(w->curlightmaps == l) w->curlightmaps = nullptr;
}

void removelmalpha(lightmapworker *w)
{
    lightmapinfo *l = w->lastlightmap;
    if(!l || !(l->type & LM_ALPHA)) return;
    const uchar *src = l->colorbuf;
    uchar *dst = l->colorbuf;
    // Squeezes four bytes a texel to three in place. Front to back works because writing never
    // overtakes reading: texel 2 is read at byte 8 and written at byte 6. The size comes from the
    // worker, so this must run before another surface is set up. The ring space charged stays the
    // same.
    loopi(w->w * w->h)
    {
        dst[0] = src[0];
        dst[1] = src[1];
        dst[2] = src[2];
        dst += 3;
        src += 4;
    }
    l->type &= ~LM_ALPHA;
    w->type &= ~LM_ALPHA;
    l->bpp = w->bpp = 3;
}

// ---------------------------------------------------------------------------
// A cell's faces

namespace
{
    enum { SHADER_NORMALSLMS = 1, SHADER_ENVMAP = 2 };

    int shadertype(int tex)
    {
        faceslot fs;
        getfaceslot(tex, fs, false);
        // Returned as bits so that litface can combine the base texture's needs with the layer's.
        return (fs.normalslms ? SHADER_NORMALSLMS : 0) | (fs.envshader ? SHADER_ENVMAP : 0);
    }

    Slot &slotof(VSlot &vslot)
    {
        static Slot none;
        return vslot.slot ? *vslot.slot : none;
    }

    // The surfaces of the cell being assembled.
    struct cellsurfaces
    {
        surfaceinfo surfaces[12];
        int numsurfs;

        cellsurfaces() : numsurfs(0) {}

        surfaceinfo &at(int i)
        {
            // The first access clears all records and makes the six face records exist. A cell for
            // which no face stores anything keeps numsurfs at 0, and setupsurfaces then gives it
            // no surfaces.
            if(!numsurfs)
            {
                memset(surfaces, 0, sizeof(surfaces));
                numsurfs = 6;
            }
            return surfaces[i];
        }
        int extra()
        {
            at(0);
            // Extra records start at 6, and each face asks for one at most, so six faces end at
            // index 11.
            return numsurfs < 12 ? numsurfs++ : 11;
        }
    };

    // The face's corners, corner normals and planes; false when it has none.
    struct faceframe
    {
        vec v[4], n[4];
        plane planes[2];
        int numplanes;
        ivec lo;
        int losize;
    };

    void encodenormals(cube &c, int orient, const vec *n)
    {
        newnormals(c);
        surfacenormals &sn = c.ext->normals[orient];
        // Maps -1..1 onto a byte: -1 gives 0, 0 gives 127 and 1 gives 255.
        loopk(4) loopl(3) sn.normals[k][l] = uchar((n[k][l] + 1) * 255 * 0.5f);
    }

    bool mergedframe(cube &c, int orient, const lightmaptask &t, faceframe &f)
    {
        const mergeinfo &m = c.ext->merges[orient];
        genmergedverts(c, orient, t.o, t.size, m, f.v, f.planes);
        // A merged face can reach beyond its cell, so lights are looked up for the larger block
        // around it. msz is a power of two and the mask rounds the origin down to it: x 80 with
        // msz 64 gives 64.
        int msz = 1 << calcmergedsize(orient, t.o, t.size, m, f.v);
        f.lo = ivec(t.o.x & ~(msz - 1), t.o.y & ~(msz - 1), t.o.z & ~(msz - 1));
        f.losize = msz;
        loopk(4) findnormal(f.v[k], f.planes[0], f.n[k]);
        f.numplanes = 1;
        return true;
    }

    bool plainframe(cube &c, int orient, int usefaces, const vec *verts, const lightmaptask &t, faceframe &f)
    {
        f.numplanes = genclipplane(c, orient, verts, f.planes);
        if(!f.numplanes) return false;
        vec avg;
        if(f.numplanes >= 2)
        {
            if(!(usefaces & 1))
            {
                f.planes[0] = f.planes[1];
                f.numplanes = 1;
            }
            else if(!(usefaces & 2)) f.numplanes = 1;
            else
            {
                // Set only when both triangles are visible with a plane each, the same condition
                // under which numplanes is still 2 below and avg is read.
                avg = vec(f.planes[0]).add(f.planes[1]).normalize();
            }
        }
        // Chooses which diagonal splits the face, by the same rule as previewface. Corners 0 and 2
        // lie on that diagonal and belong to both triangles, so they take the averaged plane;
        // corners 1 and 3 take the plane of their own triangle.
        int order = usefaces & 4 || faceconvexity(c, orient) < 0 ? 1 : 0;
        const vec &p0 = f.planes[0], &p1 = f.numplanes >= 2 ? f.planes[1] : f.planes[0];
        auto normalat = [&](const vec &pos, const vec &surface, vec &n) { findnormal(pos, surface, n); };
        f.v[0] = verts[fv[orient][order]];
        normalat(f.v[0], f.numplanes >= 2 ? avg : p0, f.n[0]);
        if(usefaces & 1)
        {
            f.v[1] = verts[fv[orient][order + 1]];
            normalat(f.v[1], p0, f.n[1]);
        }
        else
        {
            f.v[1] = f.v[0];
            f.n[1] = f.n[0];
        }
        f.v[2] = verts[fv[orient][order + 2]];
        normalat(f.v[2], f.numplanes >= 2 ? avg : p0, f.n[2]);
        if(usefaces & 2)
        {
            f.v[3] = verts[fv[orient][(order + 3) & 3]];
            normalat(f.v[3], p1, f.n[3]);
        }
        else
        {
            f.v[3] = f.v[0];
            f.n[3] = f.n[0];
        }
        f.lo = t.o;
        f.losize = t.size;
        return true;
    }

    // The layer is lit on its own when the base and the layer differ in
    // direction lightmaps, or both have them but differ in rotation.
    bool layerapart(int basetype, int layertype, const VSlot &vslot, const VSlot &layer)
    {
        bool base = basetype & SHADER_NORMALSLMS, other = layertype & SHADER_NORMALSLMS;
        return base != other || (base && vslot.rotation != layer.rotation);
    }

    void worksetup(lightmapworker *w, VSlot &vslot, int type, int orient)
    {
        w->slot = &slotof(vslot);
        w->vslot = &vslot;
        w->type = type;
        w->bpp = LightMap::bppfor(type);
        w->orient = orient;
        w->rotate = vslot.rotation;
    }

    void storesurface(surfaceinfo &s, const uchar *texcoords, const lightmapworker *w, int layer)
    {
        // The page and the position on it are not known yet. They come with packing, which is why
        // the callers note the record's index in surface1.
        memcpy(s.texcoords, texcoords, 8);
        s.w = uchar(w->w);
        s.h = uchar(w->h);
        s.layer = uchar(layer);
    }

    // The second pass: the blend layer's own lightmap.
    void litlayer(lightmapworker *w, cellsurfaces &cs, faceframe &f, int orient, VSlot &layer, int layertype,
                  int target)
    {
        // The layer gets no alpha channel of its own: the blend weights are in the base's
        // lightmap.
        worksetup(w, layer, layertype & SHADER_NORMALSLMS ? LM_BUMPMAP0 : LM_DIFFUSE, orient);
        uchar texcoords[8];
        int type = setupsurface(w, f.planes, f.numplanes, f.v, f.n, texcoords);
        if(type == SURFACE_LIGHTMAP_TOP)
        {
            w->lastlightmap->surface1 = target;
            storesurface(cs.at(target), texcoords, w, LAYER_BOTTOM);
            return;
        }
        // Nothing to keep from this pass. The base's lightmap survives the call because its
        // surface1 was set beforehand.
        freelightmap(w);
        if(type == SURFACE_AMBIENT_TOP)
        {
            surfaceinfo &s = cs.at(target);
            memset(&s, 0, sizeof(s));
            s.layer = LAYER_BOTTOM;
        }
    }

    void litface(lightmapworker *w, cube &c, cellsurfaces &cs, int orient, int usefaces, const vec *verts,
                 const lightmaptask &t)
    {
        VSlot &vslot = lookupvslot(c.texture[orient], false);
        // Cells of alpha material are lit as if their texture had no blend layer.
        VSlot *layer = vslot.layer && !(c.material & MAT_ALPHA) ? &lookupvslot(vslot.layer, false) : nullptr;
        int basetype = shadertype(c.texture[orient]), layertype = layer ? shadertype(vslot.layer) : 0;
        int type = basetype | layertype;
        faceframe f;
        // The cell may be merged on this side and still have an empty merge record; such a face is
        // framed from its own corners.
        bool merged = c.merged & (1 << orient) && c.ext && c.ext->merges && !c.ext->merges[orient].empty();
        if(merged ? !mergedframe(c, orient, t, f) : !plainframe(c, orient, usefaces, verts, t, f)) return;
        Slot &slot = slotof(vslot);
        bool lit = findlights(w, f.lo.x, f.lo.y, f.lo.z, f.losize, f.v, f.n, slot, vslot);
        // A face no light reaches is dropped unless a shader needs its normals, which are stored
        // even when no lightmap follows.
        if(!lit && !(type & (SHADER_NORMALSLMS | SHADER_ENVMAP))) return;
        if(type & (SHADER_NORMALSLMS | SHADER_ENVMAP)) encodenormals(c, orient, f.n);
        bool needed = w->lights.length() || (layer && (hasblendmap(w->blendmapcache) || slot.layermask)) ||
                      hasskylight() || sunlight;
        if(!needed) return;
        worksetup(w, vslot, (basetype & SHADER_NORMALSLMS ? LM_BUMPMAP0 : LM_DIFFUSE) | (layer ? LM_ALPHA : 0), orient);
        uchar texcoords[8];
        int surftype = setupsurface(w, f.planes, f.numplanes, f.v, f.n, texcoords);
        bool apart = layer && layerapart(basetype, layertype, vslot, *layer);
        switch(surftype)
        {
            case SURFACE_LIGHTMAP_TOP:
                w->lastlightmap->surface1 = orient;
                storesurface(cs.at(orient), texcoords, w, LAYER_TOP);
                // The base alone shows, so the blend weights serve no purpose and the texels
                // shrink to three bytes.
                if(w->type & LM_ALPHA) removelmalpha(w);
                return;
            case SURFACE_LIGHTMAP_BOTTOM:
                if(apart)
                {
                    // The layer alone shows and cannot use the base's lighting, so the base's
                    // lightmap is discarded and the layer is lit into the face's own record.
                    freelightmap(w);
                    litlayer(w, cs, f, orient, *layer, layertype, orient);
                    return;
                }
                w->lastlightmap->surface1 = orient;
                storesurface(cs.at(orient), texcoords, w, LAYER_BOTTOM);
                if(w->type & LM_ALPHA) removelmalpha(w);
                return;
            case SURFACE_LIGHTMAP_BLEND:
            {
                lightmapinfo *l = w->lastlightmap;
                // Claimed before the second pass, since a freelightmap inside litlayer would
                // otherwise throw this record away.
                l->surface1 = orient;
                storesurface(cs.at(orient), texcoords, w, LAYER_BLEND);
                int extra = cs.extra();
                if(apart)
                {
                    litlayer(w, cs, f, orient, *layer, layertype, extra);
                    return;
                }
                // Base and layer share one lightmap: the ring record names both surfaces, and the
                // second is a copy marked as the bottom layer.
                l->surface2 = extra;
                cs.at(extra) = cs.at(orient);
                cs.at(extra).layer = LAYER_BOTTOM;
                return;
            }
            case SURFACE_AMBIENT_BOTTOM:
                freelightmap(w);
                // Without a lightmap a record is still needed, to say that the layer is what shows
                // on this face.
                if(layer) cs.at(orient).layer = LAYER_BOTTOM;
                return;
            default:
                freelightmap(w);
                return;
        }
    }
}

lightmapinfo *setupsurfaces(lightmapworker *w, lightmaptask &task)
{
    cube &c = *task.c;
    vec verts[8];
    loopi(8) if(task.vertused & (1 << i)) calcvert(c, task.o.x, task.o.y, task.o.z, task.size, verts[i], i);
    w->curlightmaps = nullptr;
    w->c = &c;
    cellsurfaces cs;
    loopi(6)
    {
        // Four bits per face, face 0 lowest: 0x30 means both triangles of face 1 and nothing else.
        int usefaces = (task.usefaces >> (4 * i)) & 0xF;
        if(!usefaces || c.texture[i] == DEFAULT_SKY) continue;
        litface(w, c, cs, i, usefaces, verts, task);
    }
    if(cs.numsurfs) newsurfaces(c, cs.surfaces, cs.numsurfs);
    // The packer walks exactly this task's records: the worker may already
    // be chaining the next task's behind them.
    task.numlightmaps = 0;
    for(lightmapinfo *l = w->curlightmaps; l; l = l == w->lastlightmap ? nullptr : l->next) task.numlightmaps++;
    // A cell that ends without lightmaps returns the NOLIGHTMAPS marker in place of a null
    // pointer.
    return w->curlightmaps ? w->curlightmaps : NOLIGHTMAPS;
}
