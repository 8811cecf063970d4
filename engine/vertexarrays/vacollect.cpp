// Vertex collection: the faces of one array's subtree gather here, equal
// vertices merged, triangles filed by batch key; newva then turns the
// collection into a vtxarray record whose data waits in the buffer pool.
#include "cube.h"
#include "lightingseam.h"
#include "lightmap.h"
#include "octa.h"
#include "vabuild.h"
#include "vaneeds.h"
#include "vtxarray.h"

vacollect vc;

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
    uint h = bits[0] * 0x9E3779B1u ^ bits[1] * 0x85EBCA77u ^ bits[2] * 0xC2B2AE3Du;
    return (h ^ (h >> 16)) & (SIZE - 1);
}

// Positions never change once collected, so a small array empties just the
// buckets it used.
void verthash::clearverts()
{
    if(verts.length() > SIZE / 8) memset(table, -1, sizeof(table));
    else loopv(verts) table[bucket(verts[i].pos)] = -1;
    verts.setsize(0);
    chain.setsize(0);
}

static inline bool samevertex(const vertex &c, const vertex &v)
{
    return c.pos == v.pos && c.u == v.u && c.v == v.v && c.norm == v.norm && c.tangent == v.tangent &&
           c.bitangent == v.bitangent && ((!v.lmu && !v.lmv) || (v.lmu == c.lmu && v.lmv == c.lmv));
}

int verthash::addvert(const vertex &v)
{
    const uint b = bucket(v.pos);
    for(int i = table[b]; i >= 0; i = chain[i]) if(samevertex(verts[i], v)) return i;
    if(verts.length() >= MAXVAVERTS) return -1;
    verts.add(v);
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
    skyclip = INT_MAX;
}

bool vacollect::emptyva() const
{
    return verts.empty() && matsurfs.empty() && skyindices.empty() && explicitskyindices.empty() && grasstris.empty() && mapmodels.empty();
}

int texsort(const sortkey &x, const sortkey &y)
{
    if(x.alpha != y.alpha) return x.alpha < y.alpha ? -1 : 1;
    if(x.layer != y.layer) return x.layer < y.layer ? -1 : 1;
    if(x.tex != y.tex)
    {
        if(shaderpath())
        {
            faceslot xs, ys;
            getfaceslot(x.tex, xs, false);
            getfaceslot(y.tex, ys, false);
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

static inline bool hasunlittexel(int lmid)
{
    lightmaptexinfo info;
    return lmid >= LMID_RESERVED && getlightmaptex(lmid, info) && info.unlitx >= 0;
}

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
    getfaceslot(k.tex, fs, false);
    return fs.normalslms ? 1 : 0;
}

static int keyclass(const sortkey &k)
{
    int kind = keykind(k);
    if(k.layer & LAYER_BLEND) return kind + 2;
    if(k.alpha) return kind + 2 * k.alpha + 2;
    return kind;
}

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
            vertex copy = vtx;
            copy.lmu = u;
            copy.lmv = v;
            int n = addvert(copy);
            // Out of vertices: the face keeps its old coordinates.
            if(n >= 0) idx = ushort(n);
        }
    }
}

void vacollect::remapunlit(vector<sortkey> &remap)
{
    int lastlmid[8] = { 0 }, firstlmid[8] = { 0 }, firstlit[8] = { -1, -1, -1, -1, -1, -1, -1, -1 };
    loopv(texs)
    {
        sortkey &k = texs[i];
        if(k.lmid >= LMID_RESERVED)
        {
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
        int below = max(firstlit[base], firstlit[base + 1]);
        loopj(below)
        {
            const sortkey &k = texs[j];
            if(k.lmid != LMID_AMBIENT) continue;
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
        short u = short(ceil((info.unlitx + 0.5f) * 32767.0f / info.w)), v = short(ceil((info.unlity + 0.5f) * 32767.0f / info.h));
        remaptexel(k, *t, u, v);
        sortkey lkey(k.tex, ushort(t->unlit), k.envmap, k.dim, k.layer, k.alpha);
        sortval *lit = indices.access(lkey);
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

// Writes one batch's index lists, raised by the array's first vertex.
static void writebatch(elementset &es, const sortval &t, ushort *&out, int voffset)
{
    int written = 0;
    loopl(2)
    {
        es.minvert[l] = 0xFFFF;
        es.maxvert[l] = 0;
        loopv(t.tris[l])
        {
            ushort idx = ushort(t.tris[l][i] + voffset);
            *out++ = idx;
            es.minvert[l] = min(es.minvert[l], idx);
            es.maxvert[l] = max(es.maxvert[l], idx);
        }
        written += t.tris[l].length();
        es.length[l] = ushort(written);
    }
}

void vacollect::setupbatches(vtxarray *va)
{
    va->texs = texs.length();
    va->tris = 0;
    va->blendtris = va->blends = va->alphabacktris = va->alphaback = va->alphafronttris = va->alphafront = 0;
    va->ebuf = 0;
    va->edata = nullptr;
    va->eslist = nullptr;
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
    va->edata = (ushort *)(size_t(pendingvbo(VBO_EBUF)) * sizeof(ushort));
    ushort *out = (ushort *)addvbo(va, VBO_EBUF, numindices, sizeof(ushort));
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
        writebatch(es, t, out, va->voffset);
        int tris = es.length[1] / 3;
        if(k.layer & LAYER_BLEND) { va->tris -= tris; va->blendtris += tris; va->texs--; va->blends++; }
        else if(k.alpha == ALPHA_BACK) { va->tris -= tris; va->alphabacktris += tris; va->texs--; va->alphaback++; }
        else if(k.alpha == ALPHA_FRONT) { va->tris -= tris; va->alphafronttris += tris; va->texs--; va->alphafront++; }
    }
}

void vacollect::calctexmask(vtxarray *va)
{
    va->texmask = 0;
    int numsets = va->texs + va->blends + va->alphaback + va->alphafront;
    loopi(numsets)
    {
        faceslot fs;
        getfaceslot(va->eslist[i].texture, fs, false);
        va->texmask |= fs.texmask;
        if(fs.envshader && (shaderpath() || (fs.ffenv && ffenvmaps()))) va->texmask |= 1 << 7;
    }
}

void vacollect::setupdata(vtxarray *va)
{
    va->verts = verts.length();
    va->vbuf = 0;
    va->vdata = nullptr;
    va->minvert = 0;
    va->maxvert = ushort(va->verts - 1);
    va->voffset = 0;
    if(va->verts)
    {
        if(pendingvbo(VBO_VBUF) + va->verts > maxvbosize || pendingvbo(VBO_EBUF) + worldtris > MAXVAINDICES ||
           pendingvbo(VBO_SKYBUF) + skytris > MAXVAINDICES)
            flushvbo();
        va->voffset = ushort(pendingvbo(VBO_VBUF));
        genverts(addvbo(va, VBO_VBUF, va->verts, sizeof(vertex)));
        va->minvert += va->voffset;
        va->maxvert += va->voffset;
    }
    va->matbuf = nullptr;
    va->matsurfs = matsurfs.length();
    if(va->matsurfs)
    {
        va->matbuf = new materialsurface[va->matsurfs];
        memcpy(va->matbuf, matsurfs.getbuf(), va->matsurfs * sizeof(materialsurface));
    }
    va->sky = skyindices.length();
    va->explicitsky = explicitskyindices.length();
    if(va->sky + va->explicitsky)
    {
        va->skydata = (ushort *)(size_t(pendingvbo(VBO_SKYBUF)) * sizeof(ushort));
        ushort *out = (ushort *)addvbo(va, VBO_SKYBUF, va->sky + va->explicitsky, sizeof(ushort));
        loopv(skyindices) *out++ = ushort(skyindices[i] + va->voffset);
        loopv(explicitskyindices) *out++ = ushort(explicitskyindices[i] + va->voffset);
    }
    setupbatches(va);
    calctexmask(va);
    if(grasstris.length())
    {
        va->grasstris.move(grasstris);
        usegrassshader();
    }
    loopv(mapmodels) va->mapmodels.add(mapmodels[i]);
}

vtxarray *vacollect::newva(int x, int y, int z, int size)
{
    vector<sortkey> remap;
    optimize(remap);
    matsurfs.setsize(optimizematsurfs(matsurfs.getbuf(), matsurfs.length()));
    vtxarray *va = new vtxarray;
    va->o = ivec(x, y, z);
    va->size = size;
    va->skyarea = skyarea;
    va->skyfaces = skyfaces;
    va->skyclip = skyclip < INT_MAX ? skyclip : INT_MAX;
    setupdata(va);
    wverts += va->verts;
    wtris += va->tris + va->blendtris + va->alphabacktris + va->alphafronttris;
    allocva++;
    valist.add(va);
    return va;
}
