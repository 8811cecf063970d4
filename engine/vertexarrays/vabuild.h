// The builder's inner parts, shared by the files that turn one octree
// subtree into a vertex array: the collector that gathers its vertices and
// triangles (vacollect.cpp), the face generators (vafaces.cpp), triangles
// and t-joints (tjoints.cpp) and automatic sky faces (vasky.cpp). The
// partition that drives them is octarender.cpp.
#ifndef KORVEX_VABUILD_H
#define KORVEX_VABUILD_H

#include "cube.h"
#include "material.h"
#include "octa.h"
#include "vtxarray.h"

// ---------------------------------------------------------------------------
// The collector

// Vertices with duplicates merged through a hash of their positions. An
// array holds up to MAXVAVERTS of them, so the table has a bucket for each.
struct verthash
{
    enum { SIZE = 1 << 16 };
    int table[SIZE];
    vector<vertex> verts;
    vector<int> chain;

    verthash() { memset(table, -1, sizeof(table)); }
    void clearverts();
    // The number of an equal collected vertex, or of v appended; -1 when
    // the array already holds MAXVAVERTS vertices.
    int addvert(const vertex &v);
    int addvert(const vec &pos, float u, float v, short lmu, short lmv, const bvec &norm, const bvec &tangent, uchar bitangent);

private:
    static uint bucket(const vec &pos);
};

enum { NO_ALPHA = 0, ALPHA_BACK, ALPHA_FRONT };

// The batch key of a triangle.
struct sortkey
{
    ushort tex, lmid, envmap;
    uchar dim, layer, alpha;

    sortkey() {}
    sortkey(ushort tex, ushort lmid, ushort envmap, uchar dim, uchar layer, uchar alpha)
        : tex(tex), lmid(lmid), envmap(envmap), dim(dim), layer(layer), alpha(alpha) {}
    bool operator==(const sortkey &o) const
    {
        return tex == o.tex && lmid == o.lmid && envmap == o.envmap && dim == o.dim && layer == o.layer && alpha == o.alpha;
    }
};

static inline uint hthash(const sortkey &k) { return k.tex + k.lmid * 9741; }
static inline bool htcmp(const sortkey &x, const sortkey &y) { return x == y; }

// The triangles of one key: list 0 away from the shadow direction, list 1
// facing it; unlit > 0 is the lightmap texture the unlit faces move onto.
struct sortval
{
    int unlit;
    vector<ushort> tris[2];

    sortval() : unlit(0) {}
};

struct vacollect : verthash
{
    ivec origin;
    int size;
    hashtable<sortkey, sortval> indices;
    vector<sortkey> texs;
    vector<grasstri> grasstris;
    vector<materialsurface> matsurfs;
    vector<octaentities *> mapmodels;
    vector<ushort> skyindices, explicitskyindices;
    int worldtris, skytris, skyfaces, skyclip, skyarea;

    vacollect() : indices(1 << 10) { clear(); }
    void clear();
    bool emptyva() const;
    vtxarray *newva(int x, int y, int z, int size);

private:
    void optimize(vector<sortkey> &remap);
    void remapunlit(vector<sortkey> &remap);
    void remaptexel(sortkey &k, sortval &t, short u, short v);
    void genverts(void *buf);
    void setupdata(vtxarray *va);
    void setupbatches(vtxarray *va);
    void calctexmask(vtxarray *va);
};

extern vacollect vc;
// Box of the corners facing the shadow direction in the array being built.
extern vec shadowmapmin, shadowmapmax;

// The batch order of keys: -1, 0 or 1.
int texsort(const sortkey &x, const sortkey &y);

// ---------------------------------------------------------------------------
// Faces (vafaces.cpp)

void gencubeverts(cube &c, int x, int y, int z, int size, int csi, uchar &vismask, uchar &clipmask);
int genmergedfaces(cube &c, const ivec &co, int size, int minlevel = -1);
void addmergedverts(int level);
int calcshadowmask(const vec *pos);

// Merged faces waiting for the array that covers their size class.
struct mergedface
{
    uchar orient, mat;
    ushort tex, envmap;
    vec v[4];
    surfaceinfo *surface;
    surfacenormals *normals;
    int tjoints;
};

enum { MAXMERGELEVEL = 12 };
extern vector<mergedface> vamerges[MAXMERGELEVEL + 1];
extern int vamergemax, vahasmerges;

// ---------------------------------------------------------------------------
// Triangles and t-joints (tjoints.cpp)

// A corner of a neighbour on an edge of a face, kept per cube in a chain.
struct tjoint
{
    int next;
    ushort offset;
    uchar edge;
};

extern vector<tjoint> tjoints;
// Cells walked by the current rebuild step, for its progress bar (octarender.cpp).
extern int recalcprogress;

void addtris(const sortkey &key, int orient, vertex *verts, int *index, int shadowmask, int tj);
void reduceslope(ivec &n);
void findtjoints();

// ---------------------------------------------------------------------------
// Automatic sky faces (vasky.cpp)

int hasskyfaces(cube &c, int x, int y, int z, int size, int *faces);
void genskyfaces(cube &c, const ivec &o, int size);
void addskyverts(const ivec &o, int size);
void clearskyfaces();

#endif
