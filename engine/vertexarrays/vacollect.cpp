// Vertex collection: the faces of one array's subtree gather here, equal
// vertices merged, triangles filed by batch key; newva then turns the
// collection into a vtxarray record whose data waits in the buffer pool.
#include "cube.h"
#include "lighting.h"
#include "lightmap.h"
#include "octa.h"
#include "vabuild.h"
#include "vaneeds.h"
#include "vtxarray.h"

// The main thread's builder, and the one each thread builds with.
static vabuilder mainbuilder;
__thread vabuilder *vab = &mainbuilder;

// ---------------------------------------------------------------------------
// Vertices

// Whole-number coordinates leave the low bits of a float zero, so each one
// is multiplied in before the bits are folded down to a bucket. Adding zero
// turns -0 into 0: the two compare equal, so they must share a bucket.
uint verthash::bucket(const vec &pos)
{
    const float coords[3] = { pos.x + 0.0f, pos.y + 0.0f, pos.z + 0.0f };
    uint bits[3];
    memcpy(bits, coords, sizeof(bits));
    // Each coordinate has its own odd multiplier, so swapping x and y normally changes the hash.
    // Folding the high half down lets the upper bits of the products reach the bucket, and the
    // mask works as a modulo only because SIZE is a power of two.
    uint h = bits[0] * 0x9E3779B1u ^ bits[1] * 0x85EBCA77u ^ bits[2] * 0xC2B2AE3Du;
    return (h ^ (h >> 16)) & (SIZE - 1);
}

// Positions never change once collected, so a small array empties just the
// buckets it used.
void verthash::clearverts()
{
    // Refilling the table touches 65536 entries, so up to 8192 vertices are undone one by one
    // instead. This has to happen before verts is emptied, because the buckets are found again
    // from the stored positions.
    if(verts.length() > SIZE / 8) memset(table, -1, sizeof(table));
    else loopv(verts) table[bucket(verts[i].pos)] = -1;
    verts.setsize(0);
    chain.setsize(0);
}

// The test is one-sided: c is already collected and v is the candidate. A v with both lightmap
// coordinates zero counts as having none and matches c whatever c's coordinates are, while a lit v
// never matches an unlit c. Unlit faces can therefore share vertices with lit ones, which
// remaptexel has to undo.
static inline bool samevertex(const vertex &c, const vertex &v)
{
    return c.pos == v.pos && c.u == v.u && c.v == v.v && c.norm == v.norm && c.tangent == v.tangent &&
           c.bitangent == v.bitangent && ((!v.lmu && !v.lmv) || (v.lmu == c.lmu && v.lmv == c.lmv));
}

// Walks the chain of v's bucket before it checks for room, so an equal vertex is still found when
// the array is full. A failed call returns -1 and changes nothing.
int verthash::addvert(const vertex &v)
{
    const uint b = bucket(v.pos);
    for(int i = table[b]; i >= 0; i = chain[i]) if(samevertex(verts[i], v)) return i;
    if(verts.length() >= MAXVAVERTS) return -1;
    verts.add(v);
    // The new vertex becomes the head of its bucket, so the old head must go into chain before the
    // next line overwrites it. chain grows in step with verts: chain[i] is the next vertex after
    // verts[i], and -1 ends the walk.
    chain.add(table[b]);
    return table[b] = verts.length() - 1;
}

int verthash::addvert(const vec &pos, float u, float v, short lmu, short lmv, const bvec &norm, const bvec &tangent, uchar bitangent)
{
    vertex vtx;
    vtx.pos = pos;
    vtx.norm = norm;
    vtx.reserved = 0;
    vtx.u = u;
    vtx.v = v;
    vtx.lmu = lmu;
    vtx.lmv = lmv;
    vtx.tangent = tangent;
    vtx.bitangent = bitangent;
    return addvert(vtx);
}

// ---------------------------------------------------------------------------
// The collection

void vacollect::clear()
{
    clearverts();
    texs.setsize(0);
    grasstris.setsize(0);
    matsurfs.setsize(0);
    mapmodels.setsize(0);
    skyindices.setsize(0);
    explicitskyindices.setsize(0);
    indices.clear();
    worldtris = skytris = skyfaces = skyarea = 0;
    // The largest int is the neutral start for the minimum that addcubeverts takes over sky
    // corners, and stays as it is when the array has no sky face.
    skyclip = INT_MAX;
}

// An array without a single vertex is still needed when it carries material surfaces or map
// models, so verts alone does not decide.
bool vacollect::emptyva() const
{
    return verts.empty() && matsurfs.empty() && skyindices.empty() && explicitskyindices.empty() && grasstris.empty() && mapmodels.empty();
}

// Alpha and layer are compared before anything else so that batches of one kind stand together:
// setupbatches records only how many there are of each kind, not where they lie.
int texsort(const sortkey &x, const sortkey &y)
{
    if(x.alpha != y.alpha) return x.alpha < y.alpha ? -1 : 1;
    if(x.layer != y.layer) return x.layer < y.layer ? -1 : 1;
    if(x.tex != y.tex)
    {
        // With shaders, textures that share a shader and a parameter count become neighbours, and
        // the texture number only breaks ties. The pointers are compared just to bring equal
        // shaders together, so this order can differ from one run to the next.
        if(shaderpath())
        {
            faceslot xs, ys;
            buildfaceslot(x.tex, xs, false);
            buildfaceslot(y.tex, ys, false);
            if(xs.shader != ys.shader) return size_t(xs.shader) < size_t(ys.shader) ? -1 : 1;
            if(xs.numparams != ys.numparams) return xs.numparams < ys.numparams ? -1 : 1;
        }
        return x.tex < y.tex ? -1 : 1;
    }
    if(x.lmid != y.lmid) return x.lmid < y.lmid ? -1 : 1;
    if(x.envmap != y.envmap) return x.envmap < y.envmap ? -1 : 1;
    if(x.dim != y.dim) return x.dim < y.dim ? -1 : 1;
    return 0;
}

static int texsortcmp(const sortkey *x, const sortkey *y) { return texsort(*x, *y); }

// Whether unlit faces can be drawn with this lightmap texture by sampling one texel of it. A
// negative unlitx marks a texture without such a texel, and ids below LMID_RESERVED are not looked
// up at all.
static inline bool hasunlittexel(int lmid)
{
    lightmaptexinfo info;
    return lmid >= LMID_RESERVED && getlightmaptex(lmid, info) && info.unlitx >= 0;
}

// Lists the keys to draw in texs and the unlit keys that may move onto a lightmap in remap.
// sortval::unlit carries the progress: 0 is untouched, -1 is an ambient key already listed in
// both, and above 0 is the lightmap texture of the lit twin that claimed it. The table is walked
// in no useful order, so either twin may come first.
void vacollect::optimize(vector<sortkey> &remap)
{
    enumeratekt(indices, sortkey, k, sortval, t,
    {
        if((t.tris[0].empty() && t.tris[1].empty()) || t.unlit > 0) continue;
        if(k.lmid == LMID_AMBIENT)
        {
            remap.add(k);
            t.unlit = -1;
        }
        else if(hasunlittexel(k.lmid))
        {
            sortkey ukey(k.tex, LMID_AMBIENT, k.envmap, k.dim, k.layer, k.alpha);
            sortval *u = indices.access(ukey);
            // The first lit twin wins; later ones see unlit above 0 and leave the key alone. An
            // ambient key visited earlier is already in remap and only has to leave texs again.
            // One not visited yet is queued here, and the check at the top of the loop then skips
            // it.
            if(u && u->unlit <= 0)
            {
                if(u->unlit < 0)
                {
                    loopvrev(texs) if(texs[i] == ukey) texs.remove(i);
                }
                else remap.add(ukey);
                u->unlit = k.lmid;
            }
        }
        texs.add(k);
    });
    // Sorting has to come before remapunlit, which hands each unlit key the lightmap of a lit key
    // near it in this order.
    texs.sort(texsortcmp);
    remapunlit(remap);
}

// Lightmap kind of a key: its texture's type, or for an unlit key whether
// its shader wants direction lightmaps.
static int keykind(const sortkey &k)
{
    if(k.lmid >= LMID_RESERVED)
    {
        lightmaptexinfo info;
        return getlightmaptex(k.lmid, info) && (info.type & LM_TYPE) == LM_BUMPMAP0 ? 1 : 0;
    }
    faceslot fs;
    buildfaceslot(k.tex, fs, false);
    return fs.normalslms ? 1 : 0;
}

// Numbers the eight classes within which a lightmap may be borrowed, in pairs of plain and
// direction-lit: 0 and 1 opaque, 2 and 3 blend, 4 and 5 back alpha, 6 and 7 front alpha. A
// direction-lit ALPHA_FRONT key gives 1 + 2 * 2 + 2 = 7.
static int keyclass(const sortkey &k)
{
    int kind = keykind(k);
    if(k.layer & LAYER_BLEND) return kind + 2;
    if(k.alpha) return kind + 2 * k.alpha + 2;
    return kind;
}

// Points all corners of the key's triangles at the lightmap texel u, v. A corner without
// coordinates is changed in place, which keeps the hash valid because buckets depend on positions
// only. A corner that has other coordinates may belong to a lit face too, so this key gets a copy
// of it.
void vacollect::remaptexel(sortkey &k, sortval &t, short u, short v)
{
    loopl(2) loopv(t.tris[l])
    {
        ushort &idx = t.tris[l][i];
        vertex &vtx = verts[idx];
        if(!vtx.lmu && !vtx.lmv)
        {
            vtx.lmu = u;
            vtx.lmv = v;
        }
        else if(vtx.lmu != u || vtx.lmv != v)
        {
            // The copy is taken by value because addvert may grow verts, after which vtx would
            // refer to freed memory.
            vertex copy = vtx;
            copy.lmu = u;
            copy.lmv = v;
            int n = addvert(copy);
            // Out of vertices: the face keeps its old coordinates.
            if(n >= 0) idx = ushort(n);
        }
    }
}

// Works in four steps: unlit keys take the lightmap of the last lit key before them in their
// class, those ahead of the first lit key take that one, the queued keys get their texel and join
// a lit twin if there is one, and emptied keys leave texs.
void vacollect::remapunlit(vector<sortkey> &remap)
{
    int lastlmid[8] = { 0 }, firstlmid[8] = { 0 }, firstlit[8] = { -1, -1, -1, -1, -1, -1, -1, -1 };
    loopv(texs)
    {
        sortkey &k = texs[i];
        if(k.lmid >= LMID_RESERVED)
        {
            // A lit key whose texture has no unlit texel resets the class to 0, so the unlit keys
            // after it borrow nothing until a usable texture turns up.
            int lmid = hasunlittexel(k.lmid) ? k.lmid : 0, cls = keyclass(k);
            lastlmid[cls] = lmid;
            if(!firstlmid[cls] && lmid)
            {
                firstlit[cls] = i;
                firstlmid[cls] = lmid;
            }
        }
        else if(k.lmid == LMID_AMBIENT)
        {
            int cls = keyclass(k);
            sortval *t = indices.access(k);
            if(t && lastlmid[cls] && t->unlit <= 0) t->unlit = lastlmid[cls];
        }
    }
    // Unlit keys before the first lit key of their class borrow that one:
    // the top and blend layers of opaque keys, then each alpha kind.
    loop(group, 4)
    {
        int base = 2 * group;
        if(!firstlmid[base] && !firstlmid[base + 1]) continue;
        // A kind without a usable lit key still has -1 here and loses the max. With first lit keys
        // at 3 and -1, keys 0 to 2 are looked at.
        int below = max(firstlit[base], firstlit[base + 1]);
        loopj(below)
        {
            const sortkey &k = texs[j];
            if(k.lmid != LMID_AMBIENT) continue;
            // Must agree with the numbering in keyclass: groups 0 and 1 are opaque keys without
            // and with the blend layer, and groups 2 and 3 are alpha kinds 1 and 2.
            bool member = group < 2 ? !k.alpha && ((k.layer & LAYER_BLEND) ? 1 : 0) == group : k.alpha == group - 1;
            sortval *t = member ? indices.access(k) : nullptr;
            int borrowed = firstlmid[base + keykind(k)];
            if(t && borrowed) t->unlit = borrowed;
        }
    }
    loopv(remap)
    {
        sortkey &k = remap[i];
        sortval *t = indices.access(k);
        lightmaptexinfo info;
        if(!t || t->unlit <= 0 || !getlightmaptex(t->unlit, info)) continue;
        // Aims at the middle of the texel in units where 32767 is the full width: texel 0 of a 512
        // wide texture gives 0.5 * 32767 / 512, rounded up to 32. Rounding up also keeps the
        // result above zero, which matters because 0, 0 means no coordinates.
        short u = short(ceil((info.unlitx + 0.5f) * 32767.0f / info.w)), v = short(ceil((info.unlity + 0.5f) * 32767.0f / info.h));
        remaptexel(k, *t, u, v);
        sortkey lkey(k.tex, ushort(t->unlit), k.envmap, k.dim, k.layer, k.alpha);
        sortval *lit = indices.access(lkey);
        // A lightmap borrowed from a key with another texture may have no twin to join. The
        // triangles then stay under their own key, and setupbatches gives that batch the borrowed
        // lightmap through t.unlit.
        if(!lit) continue;
        loopl(2)
        {
            lit->tris[l].put(t->tris[l].getbuf(), t->tris[l].length());
            t->tris[l].setsize(0);
        }
    }
    // A key whose faces joined their lit twin draws nothing itself.
    loopvrev(texs)
    {
        sortval *t = indices.access(texs[i]);
        if(!t || (t->tris[0].empty() && t->tris[1].empty())) texs.remove(i);
    }
}

// ---------------------------------------------------------------------------
// The record

// The fixed-function layout: lightmap coordinates as floats, no tangents.
struct ffvertex
{
    vec pos;
    bvec norm;
    uchar reserved;
    float u, v;
    float lmu, lmv;
};
// The passes point at the pieces of both layouts by the vertex's offsets.
static_assert(sizeof(ffvertex) == sizeof(vertex) && offsetof(ffvertex, lmu) == offsetof(vertex, lmu) &&
              offsetof(ffvertex, norm) == offsetof(vertex, norm) && offsetof(ffvertex, u) == offsetof(vertex, u),
              "the fixed-function vertex keeps the vertex's offsets");

// buf needs room for one vertex structure per collected vertex in either layout. Normals are
// collected as bytes with 128 as zero and leave as signed bytes: 128 becomes 0 and 255 becomes
// 127.
void vacollect::genverts(void *buf)
{
    if(shaderpath())
    {
        vertex *dst = (vertex *)buf;
        loopv(verts)
        {
            dst[i] = verts[i];
            loopk(3) dst[i].norm[k] = uchar(dst[i].norm[k] - 128);
        }
        return;
    }
    ffvertex *dst = (ffvertex *)buf;
    loopv(verts)
    {
        const vertex &v = verts[i];
        ffvertex &f = dst[i];
        f.pos = v.pos;
        loopk(3) f.norm[k] = uchar(v.norm[k] - 128);
        f.reserved = 0;
        f.u = v.u;
        f.v = v.v;
        f.lmu = v.lmu / 32767.0f;
        f.lmv = v.lmv / 32767.0f;
    }
}

// Writes one batch's index lists, counted from the array's first vertex.
static void writebatch(elementset &es, const sortval &t, std::vector<ushort> &out)
{
    int written = 0;
    loopl(2)
    {
        es.minvert[l] = 0xFFFF;
        es.maxvert[l] = 0;
        loopv(t.tris[l])
        {
            ushort idx = t.tris[l][i];
            out.push_back(idx);
            es.minvert[l] = min(es.minvert[l], idx);
            es.maxvert[l] = max(es.maxvert[l], idx);
        }
        written += t.tris[l].length();
        // The lengths are running totals: lists of 6 and 9 indices give 6 and 15. length[1] is
        // thus the whole batch, and the second list starts at length[0].
        es.length[l] = ushort(written);
    }
}

void vacollect::setupbatches(vtxarray *va, vaplacement &p)
{
    va->texs = texs.length();
    va->tris = 0;
    va->blendtris = va->blends = va->alphabacktris = va->alphaback = va->alphafronttris = va->alphafront = 0;
    va->ebuf = 0;
    va->edata = nullptr;
    va->eslist = nullptr;
    p.numsets = texs.length();
    p.indices.clear();
    if(texs.empty()) return;
    // Count what is written, so that triangles of a key left out of the
    // batches can never leave unwritten indices behind.
    int numindices = 0;
    loopv(texs)
    {
        const sortval &t = *indices.access(texs[i]);
        numindices += t.tris[0].length() + t.tris[1].length();
    }
    va->tris = numindices / 3;
    va->eslist = new elementset[texs.length()];
    p.indices.reserve(numindices);
    loopv(texs)
    {
        const sortkey &k = texs[i];
        const sortval &t = *indices.access(k);
        elementset &es = va->eslist[i];
        es.texture = k.tex;
        es.lmid = t.unlit > 0 ? ushort(t.unlit) : k.lmid;
        es.envmap = k.envmap;
        es.dim = k.dim;
        es.layer = k.layer;
        writebatch(es, t, p.indices);
        // Every batch was first counted as opaque, in both tris and texs. Special kinds are moved
        // to their own counters here, so afterwards va->texs is no longer the length of eslist.
        int tris = es.length[1] / 3;
        if(k.layer & LAYER_BLEND) { va->tris -= tris; va->blendtris += tris; va->texs--; va->blends++; }
        else if(k.alpha == ALPHA_BACK) { va->tris -= tris; va->alphabacktris += tris; va->texs--; va->alphaback++; }
        else if(k.alpha == ALPHA_FRONT) { va->tris -= tris; va->alphafronttris += tris; va->texs--; va->alphafront++; }
    }
}

void vacollect::calctexmask(vtxarray *va)
{
    va->texmask = 0;
    // Adds the four kinds up again to get the full length of eslist, so setupbatches must have run
    // before.
    int numsets = va->texs + va->blends + va->alphaback + va->alphafront;
    loopi(numsets)
    {
        faceslot fs;
        buildfaceslot(va->eslist[i].texture, fs, false);
        va->texmask |= fs.texmask;
        if(fs.envshader && (shaderpath() || (fs.ffenv && ffenvmaps()))) va->texmask |= 1 << 7;
    }
}

void vacollect::setupdata(vtxarray *va, vaplacement &p)
{
    p.va = va;
    va->verts = verts.length();
    va->vbuf = 0;
    va->vdata = nullptr;
    va->minvert = 0;
    va->maxvert = ushort(va->verts - 1);
    va->voffset = 0;
    p.verts.resize(size_t(va->verts) * sizeof(vertex));
    if(va->verts) genverts(p.verts.data());
    p.worldtris = worldtris;
    p.skytris = skytris;
    p.matsurfs.assign(matsurfs.getbuf(), matsurfs.getbuf() + matsurfs.length());
    va->matbuf = nullptr;
    va->matsurfs = 0;
    va->sky = skyindices.length();
    va->explicitsky = explicitskyindices.length();
    p.sky.assign(skyindices.getbuf(), skyindices.getbuf() + skyindices.length());
    // Both sky lists share one block, automatic faces first; va->sky and va->explicitsky tell
    // where one ends and the other begins.
    p.sky.insert(p.sky.end(), explicitskyindices.getbuf(), explicitskyindices.getbuf() + explicitskyindices.length());
    setupbatches(va, p);
    calctexmask(va);
    p.grass = grasstris.length() > 0;
    if(p.grass) va->grasstris.move(grasstris);
    loopv(mapmodels) va->mapmodels.add(mapmodels[i]);
}

vtxarray *vacollect::newva(int x, int y, int z, int size, vaplacement &p)
{
    vector<sortkey> remap;
    // Has to run before setupdata, since moving unlit faces can append copied vertices that must
    // be counted and written too.
    optimize(remap);
    vtxarray *va = new vtxarray;
    va->o = ivec(x, y, z);
    va->size = size;
    va->skyarea = skyarea;
    va->skyfaces = skyfaces;
    va->skyclip = skyclip < INT_MAX ? skyclip : INT_MAX;
    setupdata(va, p);
    return va;
}

// ---------------------------------------------------------------------------
// Placing a record into the pool

// The box of the collected water, lava and glass: what the other materials
// show is only an editing aid.
static void calcmatbb(vtxarray *va, const materialsurface *surfs, int numsurfs)
{
    // The box starts inside out, with the minimum at the far corner and the maximum at the origin,
    // so an array without such surfaces ends with matmin above matmax.
    va->matmin = ivec(va->o).add(va->size);
    va->matmax = va->o;
    loopi(numsurfs)
    {
        const materialsurface &m = surfs[i];
        if(m.material < MAT_WATER || m.material > MAT_GLASS) continue;
        int dim = dimension(m.orient), r = R[dim], c = C[dim];
        va->matmin[dim] = min(va->matmin[dim], m.o[dim]);
        va->matmax[dim] = max(va->matmax[dim], m.o[dim]);
        va->matmin[r] = min(va->matmin[r], m.o[r]);
        va->matmax[r] = max(va->matmax[r], m.o[r] + m.rsize);
        va->matmin[c] = min(va->matmin[c], m.o[c]);
        va->matmax[c] = max(va->matmax[c], m.o[c] + m.csize);
    }
}

static void placematsurfs(vtxarray *va, std::vector<materialsurface> &surfs)
{
    // Merging works within the vector and returns how many surfaces remain, so only the first n
    // entries are copied and measured. With none left, matbuf stays null from setupdata.
    int n = optimizematsurfs(surfs.data(), int(surfs.size()));
    va->matsurfs = n;
    if(n)
    {
        va->matbuf = new materialsurface[n];
        memcpy(va->matbuf, surfs.data(), n * sizeof(materialsurface));
    }
    calcmatbb(va, surfs.data(), n);
}

static void placeindices(const std::vector<ushort> &src, ushort *out, int voffset)
{
    for(ushort idx : src) *out++ = ushort(idx + voffset);
}

static void placebatches(vtxarray *va, const vaplacement &p)
{
    if(!p.numsets) return;
    va->edata = (ushort *)(size_t(pendingvbo(VBO_EBUF)) * sizeof(ushort));
    placeindices(p.indices, (ushort *)addvbo(va, VBO_EBUF, int(p.indices.size()), sizeof(ushort)), va->voffset);
    loopi(p.numsets)
    {
        elementset &es = va->eslist[i];
        loopl(2)
        {
            // The totals make list l empty when its end equals the end of the list before. An
            // empty list keeps 0xFFFF and 0 as its range, which raising by voffset would spoil.
            if(es.length[l] == (l ? es.length[0] : 0)) continue;
            es.minvert[l] = ushort(es.minvert[l] + va->voffset);
            es.maxvert[l] = ushort(es.maxvert[l] + va->voffset);
        }
    }
}

void placeva(vaplacement &p)
{
    vtxarray *va = p.va;
    if(va->verts)
    {
        // The pool is flushed before the offset is read, so that the array's vertices and the
        // indices pointing at them go into the same set of buffers.
        if(pendingvbo(VBO_VBUF) + va->verts > maxvbosize || pendingvbo(VBO_EBUF) + p.worldtris > MAXVAINDICES ||
           pendingvbo(VBO_SKYBUF) + p.skytris > MAXVAINDICES)
            flushvbo();
        // This is the place the array's first vertex will have, so it must be read before addvbo
        // adds the vertices. Sky and batch indices are raised by it below: with an offset of 1000,
        // index 5 becomes 1005.
        va->voffset = ushort(pendingvbo(VBO_VBUF));
        memcpy(addvbo(va, VBO_VBUF, va->verts, sizeof(vertex)), p.verts.data(), p.verts.size());
        va->minvert += va->voffset;
        va->maxvert += va->voffset;
    }
    placematsurfs(va, p.matsurfs);
    if(!p.sky.empty())
    {
        va->skydata = (ushort *)(size_t(pendingvbo(VBO_SKYBUF)) * sizeof(ushort));
        placeindices(p.sky, (ushort *)addvbo(va, VBO_SKYBUF, int(p.sky.size()), sizeof(ushort)), va->voffset);
    }
    placebatches(va, p);
    if(p.grass) usegrassshader();
    wverts += va->verts;
    wtris += va->tris + va->blendtris + va->alphabacktris + va->alphafronttris;
    allocva++;
    valist.add(va);
}
