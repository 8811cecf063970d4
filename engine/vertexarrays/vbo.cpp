// Vertex array records and the buffer pool. The data of consecutive arrays
// of one build gathers in pending buffers, one per kind, and becomes one
// pool buffer when a pending buffer would overflow or the build ends; a pool
// buffer lives while some array holds its id.
#include "cube.h"
#include "material.h"
#include "renderdata.h"
#include "vaneeds.h"
#include "vtxarray.h"

// Collects the data of vertex arrays into shared buffers with use counts, and takes the array
// records apart again. addvbo stages bytes and notes the array they belong to; flushvbo passes a
// kind's staged bytes to genvbo, which stores them and writes the new id into the noted arrays.
// destroyva hands those ids back through destroyvbo, and readva copies data out again. An array
// must stay alive from its addvbo call until the flush, because genvbo writes through the noted
// pointers.
vector<vtxarray *> valist, varoot;
int allocva = 0, wverts = 0, wtris = 0, vtris = 0, vverts = 0;

VARFN(vbosize, 0, 1 << 14, 1 << 16, [] { allchanged(); }, 0);
int &maxvbosize = vbosize;
VAR(printvbo, 0, 0, 1);

vtxarray::vtxarray()
    : parent(nullptr), next(nullptr), rnext(nullptr), vdata(nullptr), voffset(0), edata(nullptr), skydata(nullptr),
      vbuf(0), ebuf(0), skybuf(0), minvert(0), maxvert(MAXVAVERTS), eslist(nullptr), matbuf(nullptr),
      verts(0), tris(0), texs(0), blendtris(0), blends(0), alphabacktris(0), alphaback(0), alphafronttris(0),
      alphafront(0), texmask(0), sky(0), explicitsky(0), skyfaces(0), skyclip(INT_MAX), matsurfs(0), distance(0),
      skyarea(0), o(0), size(0), geommin(0), geommax(0), shadowmapmin(0), shadowmapmax(0), matmin(0), matmax(0),
      bbmin(-1), bbmax(-1), curvfc(VFC_NOT_VISIBLE), occluded(OCCLUDE_NOTHING), query(nullptr), queryowner(nullptr), hasmerges(0),
      mergesinside(false), dynlightmask(0), shadowed(false)
{}

// ---------------------------------------------------------------------------
// The pool

namespace
{
    struct vboinfo
    {
        int uses;
        // Null when the bytes live in a GL buffer object; destroyvbo picks the way to free by
        // this.
        uchar *data;
    };

    hashtable<uint, vboinfo> vbos(1 << 10);
    vector<uchar> vbodata[NUMVBO];
    vector<vtxarray *> vbovas[NUMVBO];
    int pendingelems[NUMVBO] = { 0, 0, 0 };
    uint nextvbo = 1;
}

int numvbos() { return vbos.numelems; }
int pendingvbo(int type) { return pendingelems[type]; }

const uchar *vbocopy(uint vbo)
{
    vboinfo *info = vbos.access(vbo);
    return info ? info->data : nullptr;
}

void genvbo(int type, void *buf, int len, vtxarray **vas, int numva)
{
    uint vbo;
    uchar *data = nullptr;
    if(usebufferobjects()) vbo = genbufferobject(type, buf, len);
    else
    {
        // Id 0 means no buffer in the array records, so the counter skips it when it wraps.
        if(!nextvbo) nextvbo = 1;
        vbo = nextvbo++;
        data = new uchar[max(len, 1)];
        memcpy(data, buf, len);
    }
    vboinfo &info = vbos[vbo];
    info.uses = numva;
    info.data = data;
    if(printvbo) conoutf(CON_DEBUG, "vbo %d: type %d, size %d, %d uses", vbo, type, len, numva);
    loopi(numva)
    {
        vtxarray *va = vas[i];
        switch(type)
        {
            case VBO_VBUF:
                va->vbuf = vbo;
                if(data) va->vdata = (vertex *)data;
                break;
            case VBO_EBUF:
                va->ebuf = vbo;
                // edata arrives as a byte offset: 600 becomes data + 600 here. With buffer objects
                // it stays 600, as an offset for GL. vdata instead points at the start of the
                // copy, and voffset finds the array's own vertices.
                if(data) va->edata = (ushort *)(data + size_t(va->edata));
                break;
            case VBO_SKYBUF:
                va->skybuf = vbo;
                if(data) va->skydata = (ushort *)(data + size_t(va->skydata));
                break;
        }
    }
}

// Returns uninitialised room that the caller fills before staging more of this kind, as growth can
// move the storage. Call it once per array and kind between flushes: each call adds a use, but
// destroyva releases only one.
uchar *addvbo(vtxarray *va, int type, int numelems, int elemsize)
{
    vbovas[type].add(va);
    pendingelems[type] += numelems;
    vector<uchar> &data = vbodata[type];
    int len = numelems * elemsize;
    uchar *buf = data.reserve(len).buf;
    data.advance(len);
    return buf;
}

void flushvbo(int type)
{
    if(type < 0)
    {
        loopi(NUMVBO) flushvbo(i);
        return;
    }
    vector<uchar> &data = vbodata[type];
    if(data.empty()) return;
    vector<vtxarray *> &vas = vbovas[type];
    genvbo(type, data.getbuf(), data.length(), vas.getbuf(), vas.length());
    data.setsize(0);
    vas.setsize(0);
    pendingelems[type] = 0;
}

void destroyvbo(uint vbo)
{
    vboinfo *info = vbos.access(vbo);
    if(!info || info->uses <= 0) return;
    // With three arrays sharing a buffer, the first two releases leave 2 and then 1 use; the third
    // frees it.
    if(--info->uses > 0) return;
    if(info->data) delete[] info->data;
    else deletebufferobject(vbo);
    vbos.remove(vbo);
}

// ---------------------------------------------------------------------------
// Records

void destroyva(vtxarray *va, bool reparent)
{
    // The last frame's list of arrays in view may hold this one, and a pass
    // drawn before the next culling (a HUD overlay) would walk freed memory:
    // the list is dropped and the next frame's culling makes it anew.
    visibleva = nullptr;
    wverts -= va->verts;
    wtris -= va->tris + va->blendtris + va->alphabacktris + va->alphafronttris;
    allocva--;
    valist.removeobj(va);
    if(!va->parent) varoot.removeobj(va);
    // Children move up to this array's parent. Without reparent, the links on both sides stay as
    // they are, so the caller has to deal with them.
    if(reparent)
    {
        if(va->parent) va->parent->children.removeobj(va);
        loopv(va->children)
        {
            vtxarray *child = va->children[i];
            child->parent = va->parent;
            if(child->parent) child->parent->children.add(child);
        }
    }
    if(va->vbuf) destroyvbo(va->vbuf);
    if(va->ebuf) destroyvbo(va->ebuf);
    if(va->skybuf) destroyvbo(va->skybuf);
    delete[] va->eslist;
    delete[] va->matbuf;
    delete va;
}

int vtxarraymerges(const vtxarray *va) { return va->hasmerges; }

// Copies len bytes at offset out of a pool buffer, wherever it lives.
static bool readbuffer(int type, uint vbo, size_t offset, void *dest, size_t len)
{
    if(const uchar *data = vbocopy(vbo))
    {
        memcpy(dest, data + offset, len);
        return true;
    }
    return readbufferobject(type, vbo, offset, dest, len);
}

// Copies only the opaque triangles' indices, tris * 3 of them. On failure edata and vdata keep
// their old values.
bool readva(vtxarray *va, ushort *&edata, uchar *&vdata)
{
    if(!va->vbuf || !va->ebuf || !vbos.access(va->vbuf) || !vbos.access(va->ebuf)) return false;
    const uchar *ecopy = vbocopy(va->ebuf);
    // In a memory copy edata is a pointer, so subtracting the base recovers the byte offset that
    // readbuffer expects.
    size_t eoffset = ecopy ? (const uchar *)va->edata - ecopy : size_t(va->edata);
    ushort *e = new ushort[max(va->tris * 3, 1)];
    uchar *v = new uchar[max(va->verts, 1) * sizeof(vertex)];
    if(!readbuffer(VBO_EBUF, va->ebuf, eoffset, e, va->tris * 3 * sizeof(ushort)) ||
       !readbuffer(VBO_VBUF, va->vbuf, va->voffset * sizeof(vertex), v, va->verts * sizeof(vertex)))
    {
        delete[] e;
        delete[] v;
        return false;
    }
    edata = e;
    vdata = v;
    return true;
}
