// Export of the world's visible geometry as a Wavefront OBJ file with its MTL
// file: exactly the triangles the renderer draws, read back from the vertex
// arrays, grouped by the variant slot they use, centred on x and y and
// standing on z = 0, with the OBJ's y axis up.
#include "cube.h"
#include "replacefile.h"
#include "safename.h"
#include "vslot.h"
#include "vtxarray.h"
#include "world.h"

// Exact-value keys: -0 and 0 are equal, so they must hash alike.
static inline uint floatbits(float f)
{
    f += 0.0f;
    uint bits;
    memcpy(&bits, &f, sizeof(bits));
    return bits;
}

static inline uint hthash(const vec &v) { return floatbits(v.x) ^ (floatbits(v.y) * 31) ^ (floatbits(v.z) * 97); }
static inline bool htcmp(const vec &x, const vec &y) { return x == y; }
static inline uint hthash(const vec2 &v) { return floatbits(v.x) ^ (floatbits(v.y) * 31); }
static inline bool htcmp(const vec2 &x, const vec2 &y) { return x.x == y.x && x.y == y.y; }

// One triangle corner: a vertex and a texture coordinate.
struct objcorner
{
    int vert, texcoord;
};

struct objexport
{
    vector<vec> verts;
    vector<vec2> texcoords;
    hashtable<vec, int> vertindex;
    hashtable<vec2, int> texcoordindex;
    hashtable<int, vector<objcorner> > mtls;
    vector<int> usedmtl;
    vec bbmin, bbmax;

    objexport() : vertindex(1 << 16), texcoordindex(1 << 16), mtls(1 << 8), bbmin(1e16f), bbmax(-1e16f) {}

    int addvert(const vec &pos)
    {
        int *found = vertindex.access(pos);
        if(found) return *found;
        bbmin.min(pos);
        bbmax.max(pos);
        verts.add(pos);
        return vertindex.access(pos, verts.length() - 1);
    }

    int addtexcoord(const vec2 &tc)
    {
        int *found = texcoordindex.access(tc);
        if(found) return *found;
        texcoords.add(tc);
        return texcoordindex.access(tc, texcoords.length() - 1);
    }

    vector<objcorner> &material(int slot)
    {
        if(!mtls.access(slot)) usedmtl.add(slot);
        return mtls[slot];
    }

    void addarray(vtxarray *va)
    {
        ushort *edata;
        uchar *vdata;
        if(!readva(va, edata, vdata)) return;
        const vertex *vertices = (const vertex *)vdata;
        const ushort *idx = edata;
        loopi(va->texs)
        {
            const elementset &es = va->eslist[i];
            vector<objcorner> &corners = material(es.texture);
            loopj(es.length[1])
            {
                const vertex &v = vertices[idx[j] - va->voffset];
                objcorner &c = corners.add();
                c.vert = addvert(v.pos);
                c.texcoord = addtexcoord(vec2(v.u, v.v));
            }
            idx += es.length[1];
        }
        delete[] edata;
        delete[] vdata;
    }
};

// Whole values are written as integers, others with three decimals.
static void writecoord(stream *f, float val, const char *sep)
{
    if(val == floorf(val)) f->printf("%d%s", int(val), sep);
    else f->printf("%.3f%s", val, sep);
}

static int sortslots(const int *a, const int *b) { return *a - *b; }

// Other programs read these files: their names use '/', which every tool
// resolves, where the engine's own use '\'.
static const char *slashed(const char *name)
{
    static string out;
    copystring(out, name);
    for(char *c = out; *c; c++) if(*c == '\\') *c = '/';
    return out;
}

// The MTL file lies beside the OBJ file, which names it from there.
static void writeobjfile(stream *f, objexport &obj, const char *mtlname)
{
    const char *file = strrchr(mtlname, '\\');
    f->printf("# obj file of Drovik 2 level\n\n");
    f->printf("mtllib %s\n\n", file ? file + 1 : mtlname);
    vec center(-(obj.bbmin.x + obj.bbmax.x) / 2, -(obj.bbmin.y + obj.bbmax.y) / 2, -obj.bbmin.z);
    loopv(obj.verts)
    {
        vec p = vec(obj.verts[i]).add(center);
        f->printf("v ");
        writecoord(f, -p.y, " ");
        writecoord(f, p.z, " ");
        writecoord(f, p.x, "\n");
    }
    f->printf("\n");
    loopv(obj.texcoords) f->printf("vt %.6f %.6f\n", obj.texcoords[i].x, 1 - obj.texcoords[i].y);
    f->printf("\n");
    loopv(obj.usedmtl)
    {
        int slot = obj.usedmtl[i];
        f->printf("g slot%d\n", slot);
        f->printf("usemtl slot%d\n\n", slot);
        const vector<objcorner> &corners = obj.mtls[slot];
        for(int k = 0; k + 2 < corners.length(); k += 3)
        {
            f->printf("f");
            for(int c = 2; c >= 0; c--) f->printf(" %d/%d", corners[k + c].vert + 1, corners[k + c].texcoord + 1);
            f->printf("\n");
        }
        f->printf("\n");
    }
}

static const char *slottexture(int index)
{
    VSlot &vs = lookupvslot(index, false);
    if(vs.slot && vs.slot->sts.length()) return slashed(path(makerelpath("data", vs.slot->sts[0].name), true));
    return "data/textures/core/notexture.png";
}

static void writemtlfile(stream *f, const objexport &obj)
{
    f->printf("# mtl file of Drovik 2 level\n\n");
    loopv(obj.usedmtl)
    {
        f->printf("newmtl slot%d\n", obj.usedmtl[i]);
        f->printf("map_Kd %s\n", slottexture(obj.usedmtl[i]));
        f->printf("\n");
    }
}

void writeobj(char *name)
{
    // Script-given names stay inside the home directory.
    if(!saferelativename(name))
    {
        conoutf(CON_ERROR, "writeobj: file name %s is not valid", name);
        return;
    }
    defformatstring(fname)("%s.obj", name);
    filereplacement objfile, mtlfile;
    stream *f = objfile.begin(findfile(path(fname), "w"), "w");
    if(!f) return;
    objexport obj;
    loopv(valist) obj.addarray(valist[i]);
    obj.usedmtl.sort(sortslots);
    defformatstring(mtlname)("%s.mtl", name);
    path(mtlname);
    writeobjfile(f, obj, mtlname);
    if(!objfile.finish()) return;
    f = mtlfile.begin(findfile(mtlname, "w"), "w");
    if(!f) return;
    writemtlfile(f, obj);
    mtlfile.finish();
}
