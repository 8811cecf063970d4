// The octree section of the map file: one node record per cell, depth first,
// with the cell's shape, textures, material, lightmap surfaces, normals and
// merged faces, and the conversions that old octrees need after reading.
#include "cube.h"
#include "lighting.h"
#include "lightmap.h"
#include "mapfile.h"
#include "octa.h"

// The low three bits of a node's first byte are its kind and the top bit says that a merge record
// follows, so 0x83 is a normal cell with merged faces. OCTSAV_CHILDREN is followed only by its
// eight child nodes, while OCTSAV_LODCUBE has a leaf's data first and then the children.
enum
{
    OCTSAV_CHILDREN = 0,
    OCTSAV_EMPTY,
    OCTSAV_SOLID,
    OCTSAV_NORMAL,
    OCTSAV_LODCUBE,

    OCTSAV_KIND = 0x07,
    OCTSAV_MERGED = 0x80
};

// The first three belong to the byte after the textures: one bit per face with a record, then
// normals and material. MERGE_RECTS belongs to the merge record's first byte, whose low six bits
// are the merged faces.
enum
{
    MASK_FACES = 0x3F,
    MASK_NORMALS = 0x40,
    MASK_MATERIAL = 0x80,
    MERGE_RECTS = 0x80
};

// A face record's surface and, with a blend layer, one extra surface each.
enum { MAXCUBESURFACES = 12 };

// Records are read and written as raw memory, so a change to one of these structs would change the
// file format.
static_assert(sizeof(surfaceinfo) == 16, "a stored surface is 16 bytes");
static_assert(sizeof(surfacenormals) == 12, "stored face normals are 12 bytes");
static_assert(sizeof(mergeinfo) == 8, "a stored merge rectangle is 8 bytes");

static const bvec zeronormal(128, 128, 128);

int numcubesurfaces(const surfaceinfo *surfs)
{
    int n = 6;
    loopi(6) if(surfs[i].layer & LAYER_BLEND) n++;
    return n;
}

// ---------------------------------------------------------------------------
// Writing

static int savekind(const cube &c)
{
    // Children come first: savecube gets here with children only if the cell also has surfaces.
    // Such a cell's own edges are not stored.
    if(c.children) return OCTSAV_LODCUBE;
    if(isempty(c)) return OCTSAV_EMPTY;
    if(isentirelysolid(c)) return OCTSAV_SOLID;
    return OCTSAV_NORMAL;
}

static int facemask(const cube &c, bool nolms)
{
    int mask = c.material ? MASK_MATERIAL : 0;
    if(nolms || !c.ext) return mask;
    if(c.ext->normals)
    {
        // This bit holds for the whole cell: every face record then carries normals, even one that
        // is there only for its surface.
        mask |= MASK_NORMALS;
        loopi(6) if(c.ext->normals[i].normals[0] != zeronormal) mask |= 1 << i;
    }
    if(c.ext->surfaces)
    {
        loopi(6)
        {
            const surfaceinfo &s = c.ext->surfaces[i];
            if(s.lmid >= LMID_RESERVED || s.layer) mask |= 1 << i;
        }
    }
    return mask;
}

// Needs c.ext, which is certain when mask has a face bit. The loop grows as it meets blended
// faces, whose extra surfaces follow the six in face order: with faces 0 and 3 in the mask and 3
// blended, it writes entries 0, 3 and 6.
static void savefacerecords(const cube &c, stream *f, int mask)
{
    // Written for a face that has normals in a cell without surfaces; its zero layer adds no extra
    // record.
    static const surfaceinfo nosurface = {};
    const surfaceinfo *surfs = c.ext->surfaces;
    int numsurfs = 6, maxsurfs = surfs ? numcubesurfaces(surfs) : 6;
    for(int i = 0; i < numsurfs; i++)
    {
        if(i <= 5 && !(mask & (1 << i))) continue;
        const surfaceinfo &surf = surfs && i < maxsurfs ? surfs[i] : nosurface;
        f->write(&surf, sizeof(surf));
        if(i > 5) continue;
        if(mask & MASK_NORMALS) f->write(&c.ext->normals[i], sizeof(surfacenormals));
        if(surf.layer & LAYER_BLEND) numsurfs++;
    }
}

static bool hasmergerects(const cube &c)
{
    if(!c.ext || !c.ext->merges) return false;
    loopi(6) if(!c.ext->merges[i].empty()) return true;
    return false;
}

static void savemerges(const cube &c, stream *f)
{
    bool rects = hasmergerects(c);
    f->putchar(c.merged | (rects ? MERGE_RECTS : 0));
    if(!rects) return;
    int mask = 0;
    loopi(6) if(!c.ext->merges[i].empty()) mask |= 1 << i;
    f->putchar(mask);
    loopi(6) if(mask & (1 << i)) f->write(&c.ext->merges[i], sizeof(mergeinfo));
}

static void savecube(cube &c, stream *f, bool nolms)
{
    // A parent without surfaces stores nothing of its own, neither textures nor material. The
    // order of the fields below must match loadleaf and loadc.
    if(c.children && (!c.ext || !c.ext->surfaces))
    {
        f->putchar(OCTSAV_CHILDREN);
        savec(c.children, f, nolms);
        return;
    }
    int kind = savekind(c);
    f->putchar(kind | (c.merged ? OCTSAV_MERGED : 0));
    if(kind == OCTSAV_NORMAL) f->write(c.edges, sizeof(c.edges));
    loopi(6) f->put<ushort>(c.texture[i]);
    int mask = facemask(c, nolms);
    f->putchar(mask);
    if(mask & MASK_MATERIAL) f->putchar(c.material);
    if(mask & MASK_FACES) savefacerecords(c, f, mask);
    if(c.merged) savemerges(c, f);
    if(c.children) savec(c.children, f, nolms);
}

void savec(cube *c, stream *f, bool nolms)
{
    loopi(8) savecube(c[i], f, nolms);
}

// ---------------------------------------------------------------------------
// Reading

// Lightmap ids of old versions: the reserved ids grew over time.
static int upgradelmid(int lmid, int version)
{
    // Each step works on the result of the one before, so their order matters. In a version 9
    // file, id 0 becomes 1 and then 2, while id 1 becomes 2, then 4, then 6.
    if(version <= 9) lmid++;
    if(version <= 17 && lmid) lmid = lmid + 1 > 2 ? lmid + 2 : lmid + 1;
    if(version <= 18 && lmid >= 4) lmid += 2;
    return lmid;
}

static uchar upgradematerial(int mat)
{
    static const uchar oldmaterials[8] =
    {
        MAT_AIR, MAT_WATER, MAT_CLIP, MAT_CLIP | MAT_GLASS, MAT_NOCLIP, MAT_DEATH | MAT_LAVA, MAT_GAMECLIP, MAT_DEATH
    };
    // An old material is an index into the table: 3 gives clip with glass, and 8 or more reads as
    // air.
    return mat >= 0 && mat < 8 ? oldmaterials[mat] : MAT_AIR;
}

// The six textures come in one read: a call per texture was a tenth of the
// time of loading a large map.
static bool loadtextures(stream *f, cube &c, octreeinfo &info)
{
    ushort stored[6];
    // Up to version 13 a texture is a single byte, fetched in the loop, where -1 marks the end of
    // the stream.
    if(info.version > 13 && f->read(stored, sizeof(stored)) != (int)sizeof(stored)) return false;
    loopi(6)
    {
        int tex = info.version <= 13 ? f->getchar() : stored[i];
        if(tex < 0) return false;
        // A bad index is counted and replaced rather than failing the load: with 40 slots, 39 is
        // kept and 40 becomes DEFAULT_GEOM.
        if(info.numvslots > 0 && tex >= info.numvslots)
        {
            info.badtextures++;
            tex = DEFAULT_GEOM;
        }
        c.texture[i] = ushort(tex);
    }
    return true;
}

// A surface of a page must name one the file holds and lie inside it.
static bool validlightmap(const surfaceinfo &surf, int lmid, int numpages)
{
    if(lmid < LMID_RESERVED) return true;
    return lmid < LMID_RESERVED + numpages && surf.x + surf.w <= LM_PACKW && surf.y + surf.h <= LM_PACKH;
}

static bool loadsurface(stream *f, surfaceinfo &surf, octreeinfo &info)
{
    if(f->read(&surf, sizeof(surf)) != (int)sizeof(surf)) return false;
    int lmid = upgradelmid(surf.lmid, info.version);
    // The id is checked as an int, before it is narrowed to the byte it is stored in.
    if(!validlightmap(surf, lmid, info.lightmaps))
    {
        info.badlmids++;
        lmid = LMID_AMBIENT;
    }
    surf.lmid = uchar(lmid);
    return true;
}

static bool loadfacerecords(stream *f, cube &c, int mask, octreeinfo &info)
{
    surfaceinfo surfs[MAXCUBESURFACES];
    // Faces without a record keep a zeroed surface. Only the first six entries can raise numsurfs,
    // so it never passes MAXCUBESURFACES.
    memset(surfs, 0, sizeof(surfs));
    if(mask & MASK_NORMALS) newnormals(c);
    bool lit = false, bright = false;
    int numsurfs = 6;
    for(int i = 0; i < numsurfs; i++)
    {
        if(i <= 5 && !(mask & (1 << i))) continue;
        surfaceinfo &surf = surfs[i];
        if(!loadsurface(f, surf, info)) return false;
        if(surf.layer || (surf.lmid != LMID_AMBIENT && surf.lmid != LMID_BRIGHT)) lit = true;
        else if(surf.lmid == LMID_BRIGHT) bright = true;
        if(i > 5) continue;
        if(mask & MASK_NORMALS && f->read(&c.ext->normals[i], sizeof(surfacenormals)) != (int)sizeof(surfacenormals)) return false;
        if(surf.layer & LAYER_BLEND) numsurfs++;
    }
    // Surfaces are kept only if some face has a layer or a page other than ambient and bright. A
    // cell that is merely bright goes through brightencube, and a wholly ambient one stores no
    // surfaces.
    if(lit) newsurfaces(c, surfs, numsurfs);
    else if(bright) brightencube(c);
    return true;
}

// Old rectangles kept a common origin in the top three bits of u1 and v1.
static void upgrademerge(mergeinfo &m)
{
    // The origin is taken from the low corner and subtracted from both, since the high corner may
    // reach the next origin: u1 0x3FF0 and u2 0x4000 become 0x7FC0 and 0x8000. Masking u2 by
    // itself would give 0.
    ushort ou = m.u1 & 0xE000, ov = m.v1 & 0xE000;
    m.u1 = ushort((m.u1 - ou) << 2);
    m.u2 = ushort((m.u2 - ou) << 2);
    m.v1 = ushort((m.v1 - ov) << 2);
    m.v2 = ushort((m.v2 - ov) << 2);
}

static bool loadmerges(stream *f, cube &c, octreeinfo &info)
{
    int merged = f->getchar();
    if(merged < 0) return false;
    c.merged = uchar(merged & 0x3F);
    if(!(merged & MERGE_RECTS)) return true;
    int mask = f->getchar();
    if(mask < 0) return false;
    if(!(mask & 0x3F)) return true;
    cubeext *ext = newcubeext(c);
    if(!ext->merges) ext->merges = new mergeinfo[6];
    // Cleared so that faces missing from the mask hold no stray rectangle.
    memset(ext->merges, 0, 6 * sizeof(mergeinfo));
    loopi(6)
    {
        if(!(mask & (1 << i))) continue;
        mergeinfo &m = ext->merges[i];
        if(f->read(&m, sizeof(m)) != (int)sizeof(m)) return false;
        if(info.version <= 25) upgrademerge(m);
    }
    return true;
}

static bool loadleaf(stream *f, cube &c, int kind, octreeinfo &info)
{
    // OCTSAV_LODCUBE has no case: the cell keeps the empty shape that loadchildren gave it.
    switch(kind)
    {
        case OCTSAV_EMPTY: emptyfaces(c); break;
        case OCTSAV_SOLID: solidfaces(c); break;
        case OCTSAV_NORMAL: if(f->read(c.edges, sizeof(c.edges)) != (int)sizeof(c.edges)) return false; break;
    }
    if(!loadtextures(f, c, info)) return false;
    // These versions have three bytes here in place of the mask, and no material or face records.
    if(info.version <= 6) return skipbytes(f, 3);
    int mask = f->getchar();
    if(mask < 0) return false;
    if(mask & MASK_MATERIAL)
    {
        int mat = f->getchar();
        if(mat < 0) return false;
        c.material = info.version <= 26 ? upgradematerial(mat) : uchar(mat);
    }
    return !(mask & MASK_FACES) || loadfacerecords(f, c, mask, info);
}

// A cell of edge 1 cannot have children: such nesting goes deeper than the
// world allows.
static bool loadc(stream *f, cube &c, int size, octreeinfo &info)
{
    int kindbyte = f->getchar();
    if(kindbyte < 0) return false;
    int kind = kindbyte & OCTSAV_KIND;
    // Three bits can also hold 5 to 7, which are no kinds.
    if(kind > OCTSAV_LODCUBE) return false;
    if(kind != OCTSAV_CHILDREN)
    {
        if(!loadleaf(f, c, kind, info)) return false;
        if(info.version >= 20 && (kindbyte & OCTSAV_MERGED))
        {
            if(!loadmerges(f, c, info)) return false;
            notemergereach(c, size);
        }
        if(kind != OCTSAV_LODCUBE) return true;
    }
    // The edge halves at each level, which bounds the recursion whatever the file says: below a
    // cell of edge 4 come edges 2 and 1, and no further.
    if(size <= 1) return false;
    c.children = loadchildren(f, size >> 1, info);
    return c.children != nullptr;
}

// The size is the edge of the eight cells read here, not of their parent. They start as empty air,
// so after a failure at any of them the whole array can be freed; a nested call that failed has
// already freed its own cells and left a null.
cube *loadchildren(stream *f, int size, octreeinfo &info)
{
    cube *c = newcubes(F_EMPTY, MAT_AIR);
    loopi(8) if(!loadc(f, c[i], size, info))
    {
        freeocta(c);
        return nullptr;
    }
    return c;
}

// ---------------------------------------------------------------------------
// Conversions of old octrees

static void swapsurfaces(surfaceinfo *surfs)
{
    swap(surfs[0], surfs[4]);
    swap(surfs[1], surfs[5]);
}

// Exchanges two axes in place: the shape words and the textures and surfaces of faces 0 and 1
// trade places with those of 4 and 5, and must move together. Faces 2 and 3 stay.
void swapXZ(cube *c)
{
    loopi(8)
    {
        cube &cc = c[i];
        swap(cc.faces[0], cc.faces[2]);
        swap(cc.texture[0], cc.texture[4]);
        swap(cc.texture[1], cc.texture[5]);
        if(cc.ext && cc.ext->surfaces) swapsurfaces(cc.ext->surfaces);
        if(cc.children) swapXZ(cc.children);
    }
}

// Splits leaves until none is larger than MAXLEAFSIZE, where size is the edge of these eight
// cells. A leaf of four times that edge is split twice.
void fixoversizedcubes(cube *c, int size)
{
    if(size <= MAXLEAFSIZE) return;
    loopi(8)
    {
        if(!c[i].children) subdividecube(c[i], true, false);
        if(c[i].children) fixoversizedcubes(c[i].children, size >> 1);
    }
}

void clamplightmapids(cube *c, int numpages)
{
    loopi(8)
    {
        cube &cc = c[i];
        if(cc.ext && cc.ext->surfaces)
        {
            surfaceinfo *surfs = cc.ext->surfaces;
            int n = numcubesurfaces(surfs);
            // With two pages, LMID_RESERVED and the id after it are kept and higher ones turn
            // ambient. Reserved ids lie below the limit and are untouched.
            loopj(n) if(surfs[j].lmid >= LMID_RESERVED + numpages) surfs[j].lmid = LMID_AMBIENT;
        }
        if(cc.children) clamplightmapids(cc.children, numpages);
    }
}
