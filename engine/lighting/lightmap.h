// The lightmap pages of the world: 512x512 texel images onto which the
// lightmaps of cube faces are packed, each with the tree of its free space.
// Lighting computes and packs them, the map file stores them, the renderer
// draws the faces from the GL textures made of them.
#ifndef KORVEX_LIGHTMAP_H
#define KORVEX_LIGHTMAP_H

#include "cube.h"
#include "octa.h"

#include <atomic>

enum
{
    LM_DIFFUSE = 0,
    LM_BUMPMAP0,
    LM_BUMPMAP1,
    LM_TYPE = 0x0F,

    LM_ALPHA = 1 << 4,
    LM_FLAGS = 0xF0
};

enum { LM_PACKW = 512, LM_PACKH = 512 };

// A surface's lmid is one byte, so at most this many pages can be named.
enum { MAXLIGHTMAPS = 256 - LMID_RESERVED };

// The free space of a page: a leaf is free (available its smaller side) or
// taken (0); an inner node owns both children and holds their larger value.
// What a search needs to pass a subtree by: for each width class k, the
// greatest height of a free leaf at least 2^k wide, in pairs of texels
// rounded up (no block of that class taller fits; the last class takes the
// widest blocks, at most MAXLUMELS wide in a lighting run), and the block
// the node last found no room for (free space only shrinks, so no block at
// least as wide and as high fits later).
struct PackNode
{
    enum { CLASSES = 8, MAXTALLEST = 255 };
    PackNode *child1, *child2;
    ushort x, y, w, h;
    int available;
    ushort missw, missh;
    uchar tallest[CLASSES];

    PackNode(ushort x = 0, ushort y = 0, ushort w = LM_PACKW, ushort h = LM_PACKH)
        : child1(nullptr), child2(nullptr), x(x), y(y), w(w), h(h), available(min(w, h)), missw(0xFFFF), missh(0xFFFF)
    {
        loopi(CLASSES) tallest[i] = w >= (1 << i) ? uchar(min((h + 1) / 2, int(MAXTALLEST))) : 0;
    }
    ~PackNode() { clear(); }
    PackNode(const PackNode &) = delete;
    PackNode &operator=(const PackNode &) = delete;

    void clear();
    // Finds room for a tw x th block, takes it and returns its corner.
    bool insert(ushort &tx, ushort &ty, ushort tw, ushort th);
    // A copy of the whole tree (for keeping a page as it was).
    PackNode *clone() const;
    // No free space left.
    void fill();

private:
    bool cannotfit(ushort tw, ushort th) const;
    void sumchildren();
};

// One page. Records move by their bytes when the page list grows, so a page
// owns its texels and its tree's nodes through plain pointers and gives them
// back only through freelightmap.
struct LightMap
{
    int type, bpp, tex, offsetx, offsety;
    PackNode *packroot;
    uint lightmaps, lumels;
    int unlitx, unlity;
    uchar *data;

    // A page without texels or free space until newlightmap gives it some.
    LightMap()
        : type(LM_DIFFUSE), bpp(3), tex(-1), offsetx(-1), offsety(-1), packroot(nullptr), lightmaps(0), lumels(0),
          unlitx(-1), unlity(-1), data(nullptr)
    {}

    // Pages with alpha carry a fourth byte, except the direction pages.
    static int bppfor(int type) { return (type & LM_ALPHA) && (type & LM_TYPE) != LM_BUMPMAP1 ? 4 : 3; }
    int datasize() const { return bpp * LM_PACKW * LM_PACKH; }
    // Whether a w x h block at x, y lies inside the page.
    static bool blockfits(int x, int y, int w, int h)
    {
        return x >= 0 && y >= 0 && w >= 0 && h >= 0 && x + w <= LM_PACKW && y + h <= LM_PACKH;
    }

    void copy(ushort tx, ushort ty, const uchar *src, ushort tw, ushort th);
    bool insert(ushort &tx, ushort &ty, const uchar *src, ushort tw, ushort th);
    // Closes the page: nothing more is packed into it.
    void finalize();
};

extern vector<LightMap> lightmaps;
// Counts every change of the set of pages (reset, load, lighting), so that
// the GL textures made from them know when they are stale.
extern int lightmapversion;
// The page the lighting progress screen shows, -1 for none.
extern int progresslightmap;

// A new page of a type: no texture, nothing packed, zeroed texels, and a
// free tree unless it is closed.
LightMap &newlightmap(int type, bool closed = false);
void freelightmap(LightMap &lm);

// Discards every page (fullclean also the lighting workers), the
// de-duplication set and the light cache.
void resetlightmaps(bool fullclean = true);
// Frees the surfaces and normals of an array of 8 cells and their children.
void clearsurfaces(cube *c);

struct lightmapinfo;
// Places a face lightmap on a page, making pages as needed; false when the
// pages are full (MAXLIGHTMAPS), which leaves the surface unlit.
bool insertlightmap(lightmapinfo &li, surfaceinfo &si);
// The same with sharing of identical small lightmaps: 1 when it wrote new
// texels, 0 when it reused a place, -1 when the pages are full.
int packlightmap(lightmapinfo &l, surfaceinfo &surface);
// Where each shared small lightmap was placed, in chains by a hash of its
// texels, each chain oldest first.
struct lightmapshare
{
    ushort x, y, lmid;
    uchar w, h;
};
enum { LIGHTMAPSHARECHAINS = 1 << 14 };
extern vector<lightmapshare> lightmapshares[LIGHTMAPSHARECHAINS];
extern int numlightmapshares;
// Set once packing ran out of pages; cleared when a lighting run starts.
extern std::atomic<bool> lightmapsfull;
// Empties the de-duplication set.
void clearlightmapcompression();
// Gives page i its unlit (ambient) texel.
void insertunlit(int i);
// Bump directions of maps saved before format 26, remapped for rotated
// textures (rotatenormals over the world).
void fixlightmapnormals();
void rotatenormals(cube *c);

#endif
