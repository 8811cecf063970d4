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
#include "vaneeds.h"

#include <vector>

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

// What an array's record still needs from the main thread, where the pool
// buffers are: its vertices already in the buffer layout and its indices
// counted from its own first vertex, to be raised by its place in a buffer;
// its material surfaces, merged there because that merging is not safe to
// run on several threads at once.
struct vaplacement
{
    vtxarray *va;
    std::vector<uchar> verts;
    std::vector<ushort> indices, sky;
    std::vector<materialsurface> matsurfs;
    int worldtris, skytris, numsets;
    bool grass;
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
    vtxarray *newva(int x, int y, int z, int size, vaplacement &p);

private:
    void optimize(vector<sortkey> &remap);
    void remapunlit(vector<sortkey> &remap);
    void remaptexel(sortkey &k, sortval &t, short u, short v);
    void genverts(void *buf);
    void setupdata(vtxarray *va, vaplacement &p);
    void setupbatches(vtxarray *va, vaplacement &p);
    void calctexmask(vtxarray *va);
};

// Puts a built array into the pending pool buffers and the list of arrays
// (main thread only, in build order).
void placeva(vaplacement &p);
// The threads a full rebuild's walks may use for a work of parts parts: as
// many as a map save may use, and one for a small world.
int rebuildthreads(int parts);

// The slot of a face, loaded when load is set; on a build's helper threads
// the main thread loads it (octarender.cpp).
void buildfaceslot(int tex, faceslot &fs, bool load = true);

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

// ---------------------------------------------------------------------------
// The state of one build: the main thread's, or a helper thread's while it
// builds a part of the world.

struct vabuilder
{
    vacollect vc;
    // Box of the corners facing the shadow direction in the array being built.
    vec shadowmapmin, shadowmapmax;
    vector<mergedface> vamerges[MAXMERGELEVEL + 1];
    int vamergemax = 0, vahasmerges = 0;
    // The cubes the walks below the current node take.
    int vawalked = 0;
    // The open rectangles of the automatic sky faces, and the cube their
    // merging marks (vasky.cpp).
    vector<cubeface> skyfaces[6];
    cube skymergemarks;
    // The arrays without a parent so far, and the arrays made but not yet
    // placed into the pool (a helper's; the main thread places at once).
    vector<vtxarray *> *roots = nullptr;
    std::vector<vaplacement> made;
    bool helper = false;
    // Slots already asked for by this builder.
    std::vector<faceslot> slotcache;
    std::vector<uchar> slotcached;
};

extern __thread vabuilder *vab;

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

// A full rebuild asks each face's visibility once: the t-joint walk keeps
// what visibletris answers in the cube (three bits a face, and above them a
// bit a face for whether a hidden face is seen against what cannot be
// walked through), and the array build that follows it, with the world
// unchanged, reads it back while keptfacevis is set (by allchanged, for
// that one build).
extern bool keptfacevis;

enum { FACEVIS_CLIP = 18 };

static inline void keepfacevis(cube &c, const int *vis, int clipmask)
{
    uint bits = uint(clipmask) << FACEVIS_CLIP;
    loopi(6) bits |= uint(vis[i]) << (3 * i);
    c.facevis = bits;
}

static inline int facevisibility(const cube &c, int orient, int x, int y, int z, int size)
{
    return keptfacevis ? int(c.facevis >> (3 * orient)) & 7 : visibletris(c, orient, x, y, z, size);
}

// For a hidden face touching its cell's side.
static inline bool clipvisibility(const cube &c, int orient, int x, int y, int z, int size)
{
    if(keptfacevis) return (c.facevis >> (FACEVIS_CLIP + orient)) & 1;
    return visibleface(c, orient, x, y, z, size, MAT_AIR, MAT_NOCLIP, MATF_CLIP);
}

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
