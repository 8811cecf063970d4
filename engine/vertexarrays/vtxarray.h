// The render data of the world: one vertex array per chosen octree subtree,
// holding that subtree's vertices, its triangles in texture batches, its sky
// indices and grass triangles, the map-model lists beneath it and its boxes.
// The data of many arrays shares pool buffers: GL buffer objects where the
// driver has them, plain memory copies where it does not (and on the
// server, which builds the very same arrays).
#ifndef KORVEX_VTXARRAY_H
#define KORVEX_VTXARRAY_H

#include "cube.h"
#include "octa.h"
#include "rendercull.h"

// A vertex as the renderer collects it (32 bytes).
struct vertex
{
    vec pos;
    bvec norm;          // byte b stands for b * 2/255 - 1; 128,128,128 is no normal
    uchar reserved;
    float u, v;
    short lmu, lmv;     // in 1/32767 of the lightmap texture; 0,0 is none
    bvec tangent;
    uchar bitangent;    // 0 negative, 255 positive, 128 absent
};

// The texture tangent and binormal of a face, by texture rotation (0..5)
// and face dimension; lighting takes them as the frame of light directions.
extern const vec orientation_tangent[6][3], orientation_binormal[6][3];

// Indices are 16 bits, so neither a shared buffer nor an array can name
// more vertices than this.
enum { MAXVAVERTS = 65535, MAXVAINDICES = 65535 };

// One texture batch. Its indices lie together in the index buffer: list 0
// (triangles that do not face the shadow direction), then list 1.
struct elementset
{
    ushort texture, lmid, envmap;
    uchar dim, layer;
    ushort length[2];                   // cumulative: length[1] counts both lists
    ushort minvert[2], maxvert[2];      // 65535 and 0 for an empty list
};

// One grass-bearing triangle (v[3] repeats v[2]) or quad.
struct grasstri
{
    vec v[4];
    int numv;
    vec4 tcu, tcv;                      // lightmap u and v of a point: dot(xyz, p) + w
    plane surface;
    vec center;
    float radius;
    float minz, maxz;
    ushort texture, lmid;
};

// Material surfaces belong to environment rendering.
struct materialsurface;

enum { VFC_FULL_VISIBLE = 0, VFC_PART_VISIBLE, VFC_FOGGED, VFC_NOT_VISIBLE, PVS_FULL_VISIBLE, PVS_PART_VISIBLE, PVS_FOGGED };
enum { OCCLUDE_NOTHING = 0, OCCLUDE_GEOM, OCCLUDE_BB, OCCLUDE_PARENT };

struct vtxarray
{
    vtxarray *parent;
    vector<vtxarray *> children;
    vtxarray *next, *rnext;             // the visible lists of a frame
    vertex *vdata;                      // without buffer objects: the shared vertex copy
    ushort voffset;                     // first vertex of this array in the shared buffer
    ushort *edata, *skydata;            // byte offsets into the shared buffers, or pointers into the copies
    uint vbuf, ebuf, skybuf;            // pool ids, 0 for none
    ushort minvert, maxvert;
    elementset *eslist;                 // opaque, blend, back-alpha, front-alpha batches
    materialsurface *matbuf;
    int verts, tris, texs, blendtris, blends, alphabacktris, alphaback, alphafronttris, alphafront;
    int texmask, sky, explicitsky, skyfaces, skyclip, matsurfs, distance;
    double skyarea;
    ivec o;
    int size;
    ivec geommin, geommax, shadowmapmin, shadowmapmax, matmin, matmax, bbmin, bbmax;
    uchar curvfc, occluded;
    occludequery *query;
    // Whom the query must belong to for its answer to be this array's: the
    // array itself, or the group of arrays it was queried with.
    const void *queryowner;
    vector<octaentities *> mapmodels;
    vector<grasstri> grasstris;
    int hasmerges;
    // Set once a rebuild around the array found no merged face below it
    // larger than the array: that only changes with its cubes, and a change
    // there destroys the array, so later rebuilds need not look again.
    bool mergesinside;
    uint dynlightmask;
    bool shadowed;

    // A fresh record: no data, boxes not yet computed (bbmin -1), not visible.
    vtxarray();
};

// Every vertex array in creation order (they own the records), and the
// arrays without a parent.
extern vector<vtxarray *> valist, varoot;
// Statistics: arrays, their vertices and triangles; drawn this frame.
extern int allocva, wverts, wtris, vtris, vverts;
extern int &maxvbosize, &printvbo;

// ---------------------------------------------------------------------------
// The buffer pool

enum { VBO_VBUF = 0, VBO_EBUF, VBO_SKYBUF, NUMVBO };

// One pool buffer of numva arrays made from len bytes.
void genvbo(int type, void *buf, int len, vtxarray **vas, int numva);
// Room for numelems elements of va in the pending buffer of a kind.
uchar *addvbo(vtxarray *va, int type, int numelems, int elemsize);
// Pending elements of a kind (vertices, indices or sky indices).
int pendingvbo(int type);
// Uploads the pending data of a kind, or of all three when type < 0.
void flushvbo(int type = -1);
void destroyvbo(uint vbo);
// Pool buffers alive now.
int numvbos();
// The memory copy of a pool buffer (null with buffer objects or unknown id).
const uchar *vbocopy(uint vbo);

// Heap copies of an array's opaque indices and of its own vertices in the
// buffer layout (false, nothing allocated, without both buffers); the caller
// frees both with delete[].
bool readva(vtxarray *va, ushort *&edata, uchar *&vdata);

// ---------------------------------------------------------------------------
// Building and rebuilding (octarender.cpp)

extern vtxarray *visibleva;
extern int explicitsky;
extern double skyarea;
extern int &vacubemax, &vacubesize, &vacubemin, &filltjoints;

// The threads the last build of the arrays ran on (1: the main thread alone).
extern int vabuildthreads;

void updatevabb(vtxarray *va, bool force = false);
void updatevabbs(bool force);
// Destroys the arrays of the eight cubes c and of everything below them.
void clearvas(cube *c);
// Releases every array and the pool (GL reset).
void cleanupva();

#endif
