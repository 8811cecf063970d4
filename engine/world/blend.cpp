// The blend map quadtree: edits that keep it compact, its growth and
// shrinking with the world, its map file section and the cached lookups of
// the lightmap workers.
#include "blend.h"
#include "blendbrush.h"
#include "cube.h"
#include "octa.h"

// Brushes combine into the map by this mode; painting owns its meaning.
VARF(blendpaintmode, 0, 0, 5, if(!blendpaintmode) stoppaintblendmap());

// The root starts as one solid of 255. It stores the record's address, not its value, so it can be
// set before initsolids has filled the table.
BlendMapRoot blendmap = { { { &bmsolids[255] } }, BM_SOLID };

BlendMapSolid bmsolids[256];

// Runs during static initialization and gives bmsolids[v] the value v. From then on a record's
// address stands for its value, which is what issolid compares.
static bool initsolids()
{
    loopi(256) bmsolids[i].val = uchar(i);
    return true;
}
static bool solidsready = initsolids();

static inline int blendmapsize() { return worldsize >> BM_SCALE; }

static inline bool issolid(int type, const BlendMapNode &node, uchar val)
{
    return type == BM_SOLID && node.solid == &bmsolids[val];
}

// ---------------------------------------------------------------------------
// Nodes

void BlendMapNode::cleanup(int type)
{
    // Solids are left alone because their records are shared and not allocated. The node's pointer
    // dangles after a branch or image is deleted, so the caller must overwrite it or drop the
    // node.
    switch(type)
    {
        case BM_BRANCH: delete branch; break;
        case BM_IMAGE: delete image; break;
    }
}

// A solid that must hold different values becomes a branch of four solids
// of its value.
void BlendMapNode::splitsolid(uchar &type, uchar val)
{
    cleanup(type);
    type = BM_BRANCH;
    branch = new BlendMapBranch;
    loopi(4)
    {
        branch->type[i] = BM_SOLID;
        branch->children[i].solid = &bmsolids[val];
    }
}

// Keeps one quadrant and releases the rest together with this branch.
uchar BlendMapBranch::shrink(BlendMapNode &child, int quadrant)
{
    // The child may be the very node that points to this branch, as in shrinkblendmap, so from
    // here on the branch is reachable through this alone.
    uchar childtype = type[quadrant];
    child = children[quadrant];
    // Puts a shared solid in the kept quadrant's place, otherwise the destructor would free the
    // subtree just handed to the child.
    type[quadrant] = BM_SOLID;
    children[quadrant].solid = &bmsolids[0];
    delete this;
    return childtype;
}

// Overwrites the node's pointer without cleanup, so the node must hold a solid; a branch or image
// there would leak.
static void makeimage(BlendMapNode &node, uchar &type, uchar val)
{
    type = BM_IMAGE;
    node.image = new BlendMapImage;
    memset(node.image->data, val, BM_IMAGE_BYTES);
}

// Releases whatever the node owned, including a whole subtree. The value comes by copy, so callers
// may pass one read from the data being freed.
static void makesolid(BlendMapNode &node, uchar &type, uchar val)
{
    node.cleanup(type);
    type = BM_SOLID;
    node.solid = &bmsolids[val];
}

// A solid about to hold different values: a branch above image size, an
// image at it.
static void opensolid(BlendMapNode &node, uchar &type, int size)
{
    // Read the value first: both calls below replace the pointer it is reached through.
    uchar val = node.solid->val;
    if(size > BM_IMAGE_SIZE) node.splitsolid(type, val);
    else makeimage(node, type, val);
}

// ---------------------------------------------------------------------------
// Rectangle edits. Rectangles are relative to the node's corner.

struct blendrect
{
    int x1, y1, x2, y2;
};

// Calls visit(child, rect) for each quadrant of a branch of edge size that
// the rectangle reaches, with the rectangle relative to that quadrant.
template<class F>
static void forquadrants(BlendMapBranch *b, int size, const blendrect &r, F visit)
{
    // With size 128 and x from 50 to 80, half is 64: the left quadrants get 50 to 64 and the right
    // ones 0 to 16. Ends are exclusive, so a rectangle ending exactly at 64 does not reach the
    // right side.
    int half = size / 2;
    if(r.y1 < half)
    {
        int y2 = min(r.y2, half);
        if(r.x1 < half) visit(0, blendrect { r.x1, r.y1, min(r.x2, half), y2 });
        if(r.x2 > half) visit(1, blendrect { max(r.x1 - half, 0), r.y1, r.x2 - half, y2 });
    }
    if(r.y2 > half)
    {
        int y1 = max(r.y1 - half, 0);
        if(r.x1 < half) visit(2, blendrect { r.x1, y1, min(r.x2, half), r.y2 - half });
        if(r.x2 > half) visit(3, blendrect { max(r.x1 - half, 0), y1, r.x2 - half, r.y2 - half });
    }
}

// The rectangle must already lie within the image, since nothing is clipped here; clipblendrect
// and forquadrants see to that.
static void fillimage(BlendMapImage *img, const blendrect &r, uchar val)
{
    for(int y = r.y1; y < r.y2; y++) memset(&img->data[y * BM_IMAGE_SIZE + r.x1], val, r.x2 - r.x1);
}

static void fillnode(BlendMapNode &node, uchar &type, int size, const blendrect &r, uchar val)
{
    // A fully covered square drops its subtree at once, so the recursion goes deeper just along
    // the rectangle's border.
    if(r.x1 <= 0 && r.y1 <= 0 && r.x2 >= size && r.y2 >= size)
    {
        makesolid(node, type, val);
        return;
    }
    if(type == BM_SOLID)
    {
        // Filling part of a solid with its own value changes nothing; returning here avoids
        // opening it into equal pieces.
        if(node.solid->val == val) return;
        opensolid(node, type, size);
    }
    if(type == BM_IMAGE)
    {
        // An image filled piece by piece stays an image even when it ends up uniform;
        // optimizeblendmap finds those.
        fillimage(node.image, r, val);
        return;
    }
    BlendMapBranch *b = node.branch;
    forquadrants(b, size, r, [&](int q, const blendrect &qr) { fillnode(b->children[q], b->type[q], size / 2, qr, val); });
    // The fill may have made the last differing quadrant equal to the others, so four solids of
    // this value fold back into one, and the callers up the tree repeat the test.
    loopi(4) if(!issolid(b->type[i], b->children[i], val)) return;
    makesolid(node, type, val);
}

static void invertimage(BlendMapImage *img, const blendrect &r)
{
    for(int y = r.y1; y < r.y2; y++)
    {
        uchar *row = &img->data[y * BM_IMAGE_SIZE];
        for(int x = r.x1; x < r.x2; x++) row[x] = 255 - row[x];
    }
}

static void invertnode(BlendMapNode &node, uchar &type, int size, const blendrect &r)
{
    switch(type)
    {
        case BM_BRANCH:
        {
            BlendMapBranch *b = node.branch;
            forquadrants(b, size, r, [&](int q, const blendrect &qr) { invertnode(b->children[q], b->type[q], size / 2, qr); });
            break;
        }
        // A partly covered solid has to be opened, which fillnode does. For a solid of 200 it
        // writes 55 inside the rectangle and leaves 200 outside.
        case BM_SOLID: fillnode(node, type, size, r, 255 - node.solid->val); break;
        case BM_IMAGE: invertimage(node.image, r); break;
    }
}

// Clips a world-level rectangle to the map; false when nothing is left.
static bool clipblendrect(int x, int y, int w, int h, blendrect &r)
{
    int bmsize = blendmapsize();
    // Clamping both ends, not the width, keeps the covered part: x -4 with w 10 becomes 0 to 6. A
    // rectangle wholly outside collapses to equal ends and is rejected below.
    r.x1 = clamp(x, 0, bmsize);
    r.y1 = clamp(y, 0, bmsize);
    r.x2 = clamp(x + w, 0, bmsize);
    r.y2 = clamp(y + h, 0, bmsize);
    return max(r.x1, r.y1) < bmsize && min(r.x2, r.y2) > 0 && r.x1 < r.x2 && r.y1 < r.y2;
}

void fillblendmap(int x, int y, int w, int h, uchar val)
{
    blendrect r;
    if(clipblendrect(x, y, w, h, r)) fillnode(blendmap, blendmap.type, blendmapsize(), r, val);
}

void invertblendmap(int x, int y, int w, int h)
{
    blendrect r;
    if(clipblendrect(x, y, w, h, r)) invertnode(blendmap, blendmap.type, blendmapsize(), r);
}

// ---------------------------------------------------------------------------
// Blitting brush images

static inline uchar blendpaint(uchar d, uchar s)
{
    switch(blendpaintmode)
    {
        case 1: return s;
        case 2: return min(d, s);
        case 3: return max(d, s);
        case 4: return min(d, uchar(255 - s));
        case 5: return max(d, uchar(255 - s));
        default: return d;
    }
}

// The source stays in whole-map texel coordinates during the descent, unlike blendrect, so each
// image can work out which source texels belong to it.
struct blitsource
{
    const uchar *src;
    int sx, sy, sw, sh;
};

static void blitimage(BlendMapImage *img, int bx, int by, int size, const blitsource &s)
{
    // The overlap in image coordinates. For bx 64, sx 60 and sw 10 this gives x1 0 and x2 6.
    int x1 = clamp(s.sx - bx, 0, size), x2 = clamp(s.sx + s.sw - bx, 0, size);
    int y1 = clamp(s.sy - by, 0, size), y2 = clamp(s.sy + s.sh - by, 0, size);
    if(x1 >= x2 || y1 >= y2) return;
    // Skips the source rows and columns that fall before this image. In the same example the
    // offset is 4, so source columns 4 to 9 land on image columns 0 to 5.
    const uchar *src = &s.src[max(by - s.sy, 0) * s.sw + max(bx - s.sx, 0)];
    for(int y = y1; y < y2; y++, src += s.sw)
    {
        uchar *dst = &img->data[y * BM_IMAGE_SIZE];
        for(int x = x1; x < x2; x++) dst[x] = blendpaint(dst[x], src[x - x1]);
    }
}

static void blitnode(BlendMapNode &node, uchar &type, int bx, int by, int size, const blitsource &s)
{
    // Opens the solid without looking at what the paint mode will produce, so a blit can leave
    // uniform images behind until optimizeblendmap merges them.
    if(type == BM_SOLID) opensolid(node, type, size);
    if(type == BM_IMAGE)
    {
        blitimage(node.image, bx, by, size, s);
        return;
    }
    BlendMapBranch *b = node.branch;
    int half = size / 2;
    // Both can hold at once, when the source straddles the middle; the comparisons are strict, so
    // a source ending on the middle line does not enter the far half.
    bool low = s.sx < bx + half, high = s.sx + s.sw > bx + half;
    if(s.sy < by + half)
    {
        if(low) blitnode(b->children[0], b->type[0], bx, by, half, s);
        if(high) blitnode(b->children[1], b->type[1], bx + half, by, half, s);
    }
    if(s.sy + s.sh > by + half)
    {
        if(low) blitnode(b->children[2], b->type[2], bx, by + half, half, s);
        if(high) blitnode(b->children[3], b->type[3], bx + half, by + half, half, s);
    }
}

void blitblendmap(uchar *src, int sx, int sy, int sw, int sh)
{
    int bmsize = blendmapsize();
    // Rejects a source that misses the map, because blitnode opens solids before any clipping and
    // would split nodes for nothing.
    if(max(sx, sy) >= bmsize || min(sx + sw, sy + sh) <= 0 || min(sw, sh) <= 0) return;
    blitnode(blendmap, blendmap.type, 0, 0, bmsize, blitsource { src, sx, sy, sw, sh });
}

// ---------------------------------------------------------------------------
// Merging uniform subtrees

static void optimizenode(BlendMapNode &node, uchar &type)
{
    if(type == BM_IMAGE)
    {
        const uchar *data = node.image->data;
        // One differing byte is enough to keep the image.
        loopi(BM_IMAGE_BYTES) if(data[i] != data[0]) return;
        makesolid(node, type, data[0]);
        return;
    }
    if(type != BM_BRANCH) return;
    BlendMapBranch *b = node.branch;
    // Children go first, so images that have just become solids count in the test below and
    // merging can climb several levels in one pass.
    loopi(4) optimizenode(b->children[i], b->type[i]);
    // Quadrant 3 supplies the value and the other three must share its record.
    if(b->type[3] != BM_SOLID) return;
    uchar val = b->children[3].solid->val;
    loopi(3) if(!issolid(b->type[i], b->children[i], val)) return;
    makesolid(node, type, val);
}

void optimizeblendmap()
{
    optimizenode(blendmap, blendmap.type);
}

// ---------------------------------------------------------------------------
// Following the world size

void resetblendmap()
{
    makesolid(blendmap, blendmap.type, 255);
}

// The old world is octant 0 of the doubled one; a solid root simply covers
// the new area too.
void enlargeblendmap()
{
    if(blendmap.type == BM_SOLID) return;
    BlendMapBranch *b = new BlendMapBranch;
    // Type and pointer are copied separately since a child node holds no type. The old tree now
    // belongs to the new branch, so the root must be overwritten without cleanup.
    b->type[0] = blendmap.type;
    b->children[0] = blendmap;
    for(int i = 1; i < 4; i++)
    {
        b->type[i] = BM_SOLID;
        b->children[i].solid = &bmsolids[255];
    }
    blendmap.type = BM_BRANCH;
    blendmap.branch = b;
}

void shrinkblendmap(int octant)
{
    // A solid root covers the smaller world just as well and needs no change.
    if(blendmap.type != BM_BRANCH) return;
    BlendMapBranch *b = blendmap.branch;
    // The quadtree has no z, so the octant's third bit is dropped: octants 2 and 6 both keep
    // quadrant 2.
    blendmap.type = b->shrink(blendmap, octant & 3);
}

// ---------------------------------------------------------------------------
// Map file section. The reader tracks the node size: images exist only at
// image size, branches only above it.

bool shouldsaveblendmap()
{
    return !issolid(blendmap.type, blendmap, 255);
}

// Writes the tree depth first, a type byte before each node's content and quadrants in order 0 to
// 3. No sizes are stored; loadnode derives them from the world size, which must therefore be set
// before loading.
static void savenode(stream *f, const BlendMapNode &node, uchar type)
{
    f->putchar(type);
    switch(type)
    {
        case BM_BRANCH: loopi(4) savenode(f, node.branch->children[i], node.branch->type[i]); break;
        case BM_SOLID: f->putchar(node.solid->val); break;
        case BM_IMAGE: f->write(node.image->data, BM_IMAGE_BYTES); break;
    }
}

void saveblendmap(stream *f)
{
    savenode(f, blendmap, blendmap.type);
}

static bool loadnode(stream *f, BlendMapNode &node, uchar &type, int size)
{
    int kind = f->getchar();
    // Tying each type to its size also bounds the recursion: a branch halves the size and is
    // refused at 64 or below.
    bool fits = (kind == BM_BRANCH && size > BM_IMAGE_SIZE) || kind == BM_SOLID ||
                (kind == BM_IMAGE && size == BM_IMAGE_SIZE);
    if(!fits) return false;
    if(kind == BM_SOLID)
    {
        int val = f->getchar();
        if(val < 0) return false;
        type = BM_SOLID;
        node.solid = &bmsolids[val];
        return true;
    }
    if(kind == BM_IMAGE)
    {
        // The node still holds a solid here, as makeimage requires. The prefill with 255 gives
        // defined values to the bytes a short read does not reach.
        makeimage(node, type, 255);
        return f->read(node.image->data, BM_IMAGE_BYTES) == BM_IMAGE_BYTES;
    }
    // All four children become valid solids of 255 before any is read, so a failure halfway leaves
    // a complete tree that can be used and freed.
    node.splitsolid(type, 255);
    BlendMapBranch *b = node.branch;
    loopi(4) if(!loadnode(f, b->children[i], b->type[i], size / 2)) return false;
    return true;
}

bool loadblendmap(stream *f, int info)
{
    // Frees the previous tree first, and provides the solid root that loadnode expects.
    resetblendmap();
    return loadnode(f, blendmap, blendmap.type, blendmapsize());
}

// ---------------------------------------------------------------------------
// Cached lookups

BlendMapCache *newblendmapcache()
{
    BlendMapCache *cache = new BlendMapCache;
    // A new cache reads as 255 everywhere until setblendmaporigin points it into the tree.
    cache->node.solid = &bmsolids[255];
    cache->node.type = BM_SOLID;
    cache->scale = 0;
    cache->origin = ivec(0, 0, 0);
    return cache;
}

void freeblendmapcache(BlendMapCache *&cache)
{
    // The cache merely borrows its node from the tree; deleting it frees no branch or image.
    DELETEP(cache);
}

static bool setcache(BlendMapCache *cache, const BlendMapNode &node, uchar type, int scale, int x, int y)
{
    // Copies the union's pointer, whichever kind it is. An edit that frees that node leaves the
    // cache dangling, so the origin has to be set again afterwards.
    cache->node.branch = node.branch;
    cache->node.type = type;
    cache->scale = scale;
    // Rounds down to the node's corner: at scale 6, x 149 gives origin 128.
    int mask = ~((1 << scale) - 1);
    cache->origin = ivec(x & mask, y & mask, 0);
    return !issolid(type, node, 255);
}

bool setblendmaporigin(BlendMapCache *cache, const ivec &o, int size)
{
    // A root without quadrants serves any position; worldscale - 1 is the log2 of the map's edge
    // in texels.
    if(blendmap.type != BM_BRANCH) return setcache(cache, blendmap, blendmap.type, worldscale - 1, 0, 0);
    int bmsize = blendmapsize();
    // Widens the surface's square by a texel or so on each side, because lookupblendmap also reads
    // neighbouring texels. At the map's low edge the margin is cut to 0.
    int x1 = max((o.x >> BM_SCALE) - 1, 0), y1 = max((o.y >> BM_SCALE) - 1, 0);
    int x2 = min(((o.x + size + 1) >> BM_SCALE) + 1, bmsize), y2 = min(((o.y + size + 1) >> BM_SCALE) + 1, bmsize);
    // A set bit marks a level at which the two corners fall into different halves.
    int diff = (x1 ^ x2) | (y1 ^ y2);
    int s = worldscale - 1;
    BlendMapBranch *b = blendmap.branch;
    // An end clamped to bmsize sets a bit above every quadrant bit, which the loop would not see;
    // such a square stays at the root branch.
    if(diff < bmsize)
    {
        // Descends while both corners share a quadrant. In a 512 texel map, corners 149 and 159 on
        // both axes differ by 10, so bits 8, 7 and 6 agree and the walk can reach the 64 texel
        // node at 128.
        while(s > 0 && !(diff & (1 << (s - 1))))
        {
            int q = ((x1 >> (s - 1)) & 1) | (((y1 >> (s - 1)) & 1) << 1);
            if(b->type[q] != BM_BRANCH) return setcache(cache, b->children[q], b->type[q], s - 1, x1, y1);
            b = b->children[q].branch;
            s--;
        }
    }
    // The square straddles quadrants here, so the branch itself is cached and each lookup finishes
    // the descent. It counts as having blend data without its leaves being examined.
    BlendMapNode node;
    node.branch = b;
    setcache(cache, node, BM_BRANCH, s, x1, y1);
    return true;
}

bool hasblendmap(BlendMapCache *cache)
{
    return !issolid(cache->node.type, cache->node, 255);
}

// One texel of a branch's square, relative to its corner, at scale t + 1.
static uchar lookupbranch(const BlendMapBranch *b, int t, int cx, int cy)
{
    for(;; t--)
    {
        // Bit t of each coordinate picks the half. In a 128 texel branch t starts at 6, so cx 70
        // and cy 10 give quadrant 1.
        int q = ((cx >> t) & 1) | (((cy >> t) & 1) << 1);
        const BlendMapNode &child = b->children[q];
        switch(b->type[q])
        {
            case BM_SOLID: return child.solid->val;
            case BM_IMAGE:
            {
                // Keeps the bits below this level, the position inside the image: cx 70 becomes 6,
                // and with cy 10 the index is 10 * 64 + 6 = 646.
                int mask = (1 << t) - 1;
                return child.image->data[(cy & mask) * BM_IMAGE_SIZE + (cx & mask)];
            }
            default: b = child.branch; break;
        }
    }
}

static uchar lookupcached(const BlendMapCache *cache, int cx, int cy)
{
    // Expects an image or a branch; lookupblendmap has already answered for solids. Coordinates
    // must be relative to the node and inside it.
    if(cache->node.type == BM_IMAGE) return cache->node.image->data[cy * BM_IMAGE_SIZE + cx];
    return lookupbranch(cache->node.branch, cache->scale - 1, cx, cy);
}

uchar lookupblendmap(BlendMapCache *cache, const vec &pos)
{
    if(cache->node.type == BM_SOLID) return cache->node.solid->val;
    // Converts to texels and shifts by half of one, since texel n has its centre at world 2n + 1:
    // position 9 gives exactly 4, and 10 gives 4.5, midway between texels 4 and 5.
    float bx = pos.x * 0.5f - 0.5f, by = pos.y * 0.5f - 0.5f;
    // Uses floorf because a plain cast rounds towards zero: position 0 gives -0.5, which must
    // become -1 for the fraction to stay within 0 to 1.
    int ix = (int)floorf(bx), iy = (int)floorf(by);
    float fx = bx - ix, fy = by - iy;
    int m = (1 << cache->scale) - 1;
    uchar vals[4];
    loopi(4)
    {
        // Bit 0 of i steps in x and bit 1 in y. Clamping repeats the node's edge texel for a
        // neighbour outside it and keeps the array index valid.
        int cx = clamp(ix - cache->origin.x + (i & 1), 0, m);
        int cy = clamp(iy - cache->origin.y + (i >> 1), 0, m);
        vals[i] = lookupcached(cache, cx, cy);
    }
    // Blends along x in both rows, then along y. The result is truncated: halfway between 0 and
    // 255 is 127.5 and returns 127.
    float val = (vals[0] * (1 - fx) + vals[1] * fx) * (1 - fy) + (vals[2] * (1 - fx) + vals[3] * fx) * fy;
    return uchar(clamp(int(val), 0, 255));
}
