// The blend map: one byte per 2x2 world units over the world's x, y extent,
// weighting the two texture layers of blended faces. Mostly uniform, so it
// is a quadtree whose leaves are one value for a whole square (solid) or a
// 64x64 image of values; the map file stores the tree as it is.
#ifndef KORVEX_BLEND_H
#define KORVEX_BLEND_H

#include "cube.h"

enum { BM_BRANCH = 0, BM_SOLID, BM_IMAGE };

enum
{
    BM_SCALE = 1,                       // blend texels are world units >> 1
    BM_IMAGE_SIZE = 64,                 // image leaves are 64x64 texels
    BM_IMAGE_BYTES = BM_IMAGE_SIZE * BM_IMAGE_SIZE
};

struct BlendMapBranch;
struct BlendMapSolid;
struct BlendMapImage;

// A node is one pointer; its type is kept by whoever holds it (the parent
// branch, the root or a cache).
struct BlendMapNode
{
    union
    {
        BlendMapSolid *solid;
        BlendMapBranch *branch;
        BlendMapImage *image;
    };

    void cleanup(int type);
    void splitsolid(uchar &type, uchar val);
};

// Quadrant index: x half + 2 * y half.
struct BlendMapBranch
{
    uchar type[4];
    BlendMapNode children[4];

    ~BlendMapBranch()
    {
        loopi(4) children[i].cleanup(type[i]);
    }
    uchar shrink(BlendMapNode &child, int quadrant);
};

// Solids are never allocated: each value has one shared record.
struct BlendMapSolid
{
    uchar val;
};

struct BlendMapImage
{
    uchar data[BM_IMAGE_BYTES];        // 64 rows (y) of 64 values (x)
};

struct BlendMapRoot : BlendMapNode
{
    uchar type;
};

// A lookup cursor of one lightmap worker: the smallest node covering the
// surface being lit, its scale (log2 of its edge in texels) and its origin.
struct BlendMapCache
{
    BlendMapRoot node;
    int scale;
    ivec origin;
};

extern BlendMapRoot blendmap;
extern BlendMapSolid bmsolids[256];

// World-level operations, in blend texels (bmsize = worldsize >> 1 on a side).
void resetblendmap();
void fillblendmap(int x, int y, int w, int h, uchar val);
void invertblendmap(int x, int y, int w, int h);
// Combines the sw x sh source (rows of sw bytes) with its corner at sx, sy
// by the current paint mode.
void blitblendmap(uchar *src, int sx, int sy, int sw, int sh);
void optimizeblendmap();
void enlargeblendmap();
void shrinkblendmap(int octant);

// The map file section. loadblendmap keeps what it read when the data is cut
// short or malformed and reports that with false.
bool shouldsaveblendmap();
void saveblendmap(stream *f);
bool loadblendmap(stream *f, int info);

// Read-only lookups for lightmap workers, one cache each.
BlendMapCache *newblendmapcache();
void freeblendmapcache(BlendMapCache *&cache);
bool setblendmaporigin(BlendMapCache *cache, const ivec &o, int size);
bool hasblendmap(BlendMapCache *cache);
uchar lookupblendmap(BlendMapCache *cache, const vec &pos);

// The paint mode of the blend brushes: 0 none, 1 replace, 2 darken,
// 3 lighten, 4 darken inverted, 5 lighten inverted.
extern int &blendpaintmode;

#endif
