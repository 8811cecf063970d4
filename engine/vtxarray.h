// The render data of one octree subtree: its vertices, its triangles in
// texture batches and the map-model lists beneath it. The renderer builds
// and draws these; the world code only links entity lists into them and the
// OBJ export reads their geometry back.
#ifndef KORVEX_VTXARRAY_H
#define KORVEX_VTXARRAY_H

#include "octa.h"

// A vertex as the renderer collects it (32 bytes).
struct vertex
{
    vec pos;
    bvec norm;
    uchar reserved;
    float u, v;
    short lmu, lmv;
    bvec tangent;
    uchar bitangent;
};

// One texture batch; length[1] is the batch's index count.
struct elementset
{
    ushort texture, lmid, envmap;
    uchar dim, layer;
    ushort length[2], minvert[2], maxvert[2];
};

struct vtxarray
{
    vtxarray *parent;
    vector<vtxarray *> children;
    vertex *vdata;                      // memory copy of the shared vertex buffer, or null
    ushort voffset;                     // first vertex of this array in the shared buffer
    ushort *edata;                      // this array's indices
    elementset *eslist;
    int verts, tris, texs;
    ivec o;
    int size;
    ivec bbmin, bbmax;                  // bbmin.x < 0: stale
    vector<octaentities *> mapmodels;   // entity lists beneath that hold map models
};

// Every vertex array of the world.
extern vector<vtxarray *> valist;

// Heap copies of an array's indices and vertices (false when it has none);
// the caller frees both with delete[].
bool readva(vtxarray *va, ushort *&edata, uchar *&vdata);

#endif
