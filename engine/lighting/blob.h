// The blob-shadow renderers: a ring of blob records, a ring of vertices and
// one of 16-bit indices, a cache of the last blob per position, and the
// generator that cuts a blob out of the world faces under a point.
#ifndef KORVEX_BLOB_H
#define KORVEX_BLOB_H

#include "cube.h"

struct Texture;
struct cube;

struct blobinfo
{
    vec o;
    float radius;
    int millis;                     // 0 released, -1 a continuation record
    uint startindex, endindex;
    ushort startvert, endvert;
};

struct blobvert
{
    vec pos;
    float u, v;
    bvec color;
    uchar alpha;
};

extern int &blobheight, &blobfadelow, &blobfadehigh, &blobmargin, &blobintensity;

struct blobrenderer
{
    const char *texname;
    Texture *tex = nullptr;
    blobinfo **cache = nullptr;
    int cachesize = 0;
    blobinfo *blobs = nullptr;
    int maxblobs = 0, startblob = 0, endblob = 0;
    blobvert *verts = nullptr;
    int maxverts = 0, startvert = 0, endvert = 0, availverts = 0;
    ushort *indexes = nullptr;
    int maxindexes = 0, startindex = 0, endindex = 0, availindexes = 0;
    blobinfo *lastblob = nullptr;
    vec blobmin, blobmax;
    ivec bborigin, bbsize;
    float blobalphalow = 0, blobalphahigh = 0;
    uchar blobalpha = 0;

    static int lastreset;
    static blobrenderer *lastrender;

    explicit blobrenderer(const char *texname) : texname(texname) {}
    ~blobrenderer() { init(0); }
    blobrenderer(const blobrenderer &) = delete;
    blobrenderer &operator=(const blobrenderer &) = delete;

    void init(int tris);
    bool freeblob();
    blobinfo &newblob(const vec &o, float radius);
    void dupblob();
    int addvert(const vec &pos);
    void addtris(const vec *v, int numv);
    blobinfo *addblob(const vec &o, float radius, float fade);
    static void setuprenderstate();
    static void cleanuprenderstate();
    static void reset();
    void fadeblob(blobinfo *b, float fade);
    void renderblob(const vec &o, float radius, float fade);

    // The geometry: the walk's face step, the face kinds and the box.
    void gentris(cube *cu, const ivec &o, int size, uchar *vismasks = nullptr, uchar avoid = 0);
    void face(cube &cu, const ivec &co, int size, int orient, vec *v, bool full);
    uint checkoverlap(const ivec &o, int size) const;
    void genflattris(cube &cu, int orient, vec *v, uint overlap);
    void genslopedtris(cube &cu, int orient, vec *v, uint overlap);
    // Clips a polygon (at most 16 corners) by the planes of overlap, splits
    // it at the fade heights when split is set, and adds it.
    void clipandadd(const vec *in, int numv, uint overlap, bool splitz);

    // The cache slot of a position and (enlarged) radius.
    uint cachehash(const vec &o, float radius) const;
    // The alpha a vertex at height z gets in the box minz..maxz.
    uchar heightalpha(float z, float minz, float maxz) const;
    void setalphas(float fade);
    // Calls f on a record and each continuation record after it.
    template<class F> void eachrecord(blobinfo *b, F f)
    {
        for(;;)
        {
            f(*b);
            if(++b >= &blobs[maxblobs]) b = blobs;
            if(b == &blobs[endblob] || b->millis >= 0) break;
        }
    }
};

// The two renderers, BLOB_STATIC and BLOB_DYNAMIC.
blobrenderer &blobrendererof(int type);

#endif
