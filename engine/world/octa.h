// The world octree: cells of deformable cubes, their extension records, the
// fixed corner, face and edge tables, and the geometry, visibility, merging,
// remip and vertex-normal operations on them.
//
// Coordinates of cells are integers in world units; a cell's shape is given by
// twelve edge bytes, each holding two corner positions 0..8 in eighths of the
// cell's edge. Everything here runs on the main thread except where a comment
// says that lighting workers read it.
#ifndef KORVEX_OCTA_H
#define KORVEX_OCTA_H

#include "cube.h"

struct cube;
struct cubeext;
struct vtxarray;
struct occludequery;
struct entity;

// ---------------------------------------------------------------------------
// Material codes: one volume kind, one clip kind and any of the flags.

enum
{
    MAT_AIR      = 0,
    MAT_WATER    = 1,
    MAT_LAVA     = 2,
    MAT_GLASS    = 3,
    MAT_NOCLIP   = 1 << 3,
    MAT_CLIP     = 2 << 3,
    MAT_GAMECLIP = 3 << 3,
    MAT_DEATH    = 1 << 5,
    MAT_ALPHA    = 4 << 5
};

enum
{
    MATF_VOLUME_SHIFT = 0,
    MATF_CLIP_SHIFT   = 3,
    MATF_FLAG_SHIFT   = 5,

    MATF_VOLUME = 7 << MATF_VOLUME_SHIFT,
    MATF_CLIP   = 3 << MATF_CLIP_SHIFT,
    MATF_FLAGS  = 7 << MATF_FLAG_SHIFT
};

// Variant-slot indices every world has: the sky and the default geometry.
enum { DEFAULT_SKY = 0, DEFAULT_GEOM = 1 };

// ---------------------------------------------------------------------------
// Faces, corners and edges

enum { O_LEFT = 0, O_RIGHT, O_BACK, O_FRONT, O_BOTTOM, O_TOP };

#define dimension(orient) ((orient) >> 1)
#define dimcoord(orient) ((orient) & 1)
#define opposite(orient) ((orient) ^ 1)

// A face of dimension d is spanned by C[d] (its u axis) and R[d] (its v
// axis) of the axis tables in geom.h; D[d] = d is its normal axis.

// Four full edges; a cell whose three face words are all F_SOLID is solid,
// a cell whose first face word is F_EMPTY is empty.
const uint F_EMPTY = 0;
const uint F_SOLID = 0x80808080;

// Corner numbering of faces and vertices (each component 0 or 8); not the
// child octant numbering.
extern ivec cubecoords[8];
// The corners of each face in drawing order.
extern const uchar fv[6][4];
// For a 6-bit mask of faces, the 8-bit mask of the corners those faces use.
extern const uchar fvmasks[64];
// The edges bounding each face: two of one in-plane dimension, then two of
// the other; the rc form always starts with the pair that runs along R[d].
extern const uchar faceedgesidx[6][4];
extern const uchar faceedgesrcidx[6][4];

// ---------------------------------------------------------------------------
// Records held by a cell's extension

enum
{
    LMID_AMBIENT = 0,
    LMID_AMBIENT1,
    LMID_BRIGHT,
    LMID_BRIGHT1,
    LMID_DARK,
    LMID_DARK1,
    LMID_RESERVED
};

enum { LAYER_TOP = 0, LAYER_BOTTOM, LAYER_BLEND };

// One face's lightmap surface: corner coordinates within its patch, the patch
// size and position in its page, the page and the blend layer.
struct surfaceinfo
{
    uchar texcoords[8];
    uchar w, h;
    ushort x, y;
    uchar lmid, layer;
};

// Smoothed normals of one face, one packed normal per face corner.
struct surfacenormals
{
    bvec normals[4];
};

// The entity lists of one octree node, filled and emptied by the world
// entity code; the renderer links nodes through next and rnext.
struct octaentities
{
    vector<int> mapmodels, other;
    occludequery *query;
    octaentities *next, *rnext;
    int distance;
    ivec o;
    int size;
    ivec bbmin, bbmax;

    // A new list has the empty box: bbmin at the far corner, bbmax at o.
    octaentities(const ivec &o, int size)
        : query(nullptr), next(nullptr), rnext(nullptr), distance(-1), o(o), size(size),
          bbmin(o.x + size, o.y + size, o.z + size), bbmax(o)
    {}
};

// A rectangle of a face plane in eighths of a world unit, measured from the
// 4096-aligned block that holds the face.
struct mergeinfo
{
    ushort u1, u2, v1, v2;

    bool empty() const { return u1 >= u2 || v1 >= v2; }
};

// One rectangle of material face, kept per vertex array (vtxarray::matbuf):
// its corner with the smallest coordinates (o[dim] is the face plane), its
// extents along C[dim] and R[dim], one material group's code and the face
// orientation (dimension orient >> 1).
struct materialsurface
{
    ivec o;
    ushort csize, rsize;
    union
    {
        short index;
        short depth;
    };
    uchar material, orient, flags;
    union
    {
        entity *light;
        ushort envmap;
        uchar ends;
    };
};

// A mergeable face: its rectangle and the cell it belongs to.
struct cubeface : mergeinfo
{
    cube *c;
};

// Render-data bits the renderer keeps in vtxarray::hasmerges.
enum { MERGE_ORIGIN = 1 << 0, MERGE_PART = 1 << 1, MERGE_USE = 1 << 2 };

// The rarely present parts of a cell, allocated on first need.
struct cubeext
{
    vtxarray *va;
    surfaceinfo *surfaces;
    surfacenormals *normals;
    octaentities *ents;
    mergeinfo *merges;
    int tjoints;
};

// ---------------------------------------------------------------------------
// The cell

struct cube
{
    cube *children;
    union
    {
        uchar edges[12];
        uint faces[3];
    };
    union
    {
        ushort texture[6];
        // While a cell has children the renderer keeps its masks here.
        struct
        {
            uchar clipmask, vismask;
            uchar vismasks[8];
        };
    };
    cubeext *ext;
    uchar material;
    uchar visible;
    uchar merged;
    uchar reserved;
    // The renderer's scratch between the two walks of a full rebuild (the
    // padding after the bytes above holds it without growing the cell).
    uint facevis;
};

// Edge bytes: the low nibble is the position at the low end, the high nibble
// the position at the high end.
#define edgemake(a, b) ((b) << 4 | a)
#define edgeget(edge, coord) ((coord) ? (edge) >> 4 : (edge) & 0xF)
#define edgeset(edge, coord, val) ((edge) = ((coord) ? ((edge) & 0xF) | ((val) << 4) : ((edge) & 0xF0) | (val)))
#define cubeedge(c, d, x, y) ((c).edges[((d) << 2) + ((y) << 1) + (x)])

static inline bool isempty(const cube &c) { return c.faces[0] == F_EMPTY; }
static inline bool isentirelysolid(const cube &c)
{
    return c.faces[0] == F_SOLID && c.faces[1] == F_SOLID && c.faces[2] == F_SOLID;
}
static inline void setfaces(cube &c, uint face) { c.faces[0] = c.faces[1] = c.faces[2] = face; }
static inline void solidfaces(cube &c) { setfaces(c, F_SOLID); }
static inline void emptyfaces(cube &c) { setfaces(c, F_EMPTY); }

// True when a leaf's edge bytes are all well formed (low end not above the
// high end, high end not past 8). Anything read from a file passes this
// before geometry is derived from it.
bool validedges(const cube &c);

// ---------------------------------------------------------------------------
// The world

extern cube *worldroot;             // the 8 root octants
// The engine variables "mapscale" and "mapsize": read-only for scripts, set
// by the map life cycle; worldsize = 1 << worldscale.
extern int &worldscale;
extern int &worldsize;
extern int allocnodes;              // 8-cell arrays currently allocated
extern ivec lu;                     // the cell the editor looked up last
extern int lusize;

// No leaf of a world is larger: bigger cells are split, and remip never
// collapses into one.
enum { MAXLEAFSIZE = 4096 };

// The child arrays of the depth-first walk in progress: a walker pushes the
// array it enters (neighbourstack[++neighbourdepth] = array) and pops it on
// the way out; neighbourcube starts its search from the deepest shared array.
enum { MAXNEIGHBOURDEPTH = 32 };
// One stack per thread: walks of separate subtrees may run side by side.
extern __thread cube *neighbourstack[MAXNEIGHBOURDEPTH];
extern __thread int neighbourdepth;

// ---------------------------------------------------------------------------
// Cells: allocation, lookups, repair (octa.cpp)

cube *newcubes(uint face = F_EMPTY, int mat = MAT_AIR);
int familysize(const cube &c);
cubeext *newcubeext(cube &c);
void freecubeext(cube &c);
void discardchildren(cube &c, bool fixtex = false, int depth = 0);
void freeocta(cube *c);

// The corner at (x along R[d], y along C[d], z along d), in world axis order.
void getcubevector(const cube &c, int d, int x, int y, int z, ivec &p);
void setcubevector(cube &c, int d, int x, int y, int z, const ivec &p);
// Empties the cell when the four edges of one dimension all have zero length.
void optiface(const uchar *p, cube &c);

// Index of the child, of size 1 << scale, that contains the point.
static inline int octastep(int x, int y, int z, int scale)
{
    return ((x >> scale) & 1) | (((y >> scale) & 1) << 1) | (((z >> scale) & 1) << 2);
}

// Which of the 8 children (side size, parent origin c) can touch the box
// at o of extent s: bit i for child i.
static inline uchar octantrectangleoverlap(const ivec &c, int size, const ivec &o, const ivec &s)
{
    uchar p = 0xFF;
    ivec m(c.x + size, c.y + size, c.z + size);
    if(m.z <= o.z) p &= 0xF0;
    if(m.z >= o.z + s.z) p &= 0x0F;
    if(m.y <= o.y) p &= 0xCC;
    if(m.y >= o.y + s.y) p &= 0x33;
    if(m.x <= o.x) p &= 0xAA;
    if(m.x >= o.x + s.x) p &= 0x55;
    return p;
}

// The cell at a point: tsize 0 finds the leaf, a negative tsize descends at
// most to that size, a positive one subdivides down to exactly that size.
cube &lookupcube(int tx, int ty, int tz, int tsize = 0, ivec &ro = lu, int &rsize = lusize);
int lookupmaterial(const vec &v);
// The cell across face orient; the asking cell itself (with the outside
// position in ro) when the face lies on the world's boundary.
cube &neighbourcube(const cube &c, int orient, int x, int y, int z, int size, ivec &ro, int &rsize);
int getmippedtexture(const cube &p, int orient);
// Repairs a freshly loaded array of 8 cells of edge size.
void validatec(cube *c, int size);
void printcube();

// ---------------------------------------------------------------------------
// Cube geometry (octageom.cpp)

// Position along dim of the dim edge at corner p (components 0/8).
static inline int edgeval(const cube &c, const ivec &p, int dim, int coord)
{
    return edgeget(cubeedge(c, dim, p[R[dim]] >> 3, p[C[dim]] >> 3), coord);
}

void genvectorvert(const ivec &p, const cube &c, ivec &v);
void calcvert(const cube &c, int x, int y, int z, int size, vec &v, int i, bool solid = false);

static inline bool flataxisface(const cube &c, int orient)
{
    uint face = c.faces[dimension(orient)];
    if(dimcoord(orient)) face >>= 4;
    return (face & 0x0F0F0F0F) == 0x01010101 * (face & 0x0F);
}

static inline bool touchingface(const cube &c, int orient)
{
    uint face = c.faces[dimension(orient)];
    return dimcoord(orient) ? (face & 0xF0F0F0F0) == 0x80808080 : (face & 0x0F0F0F0F) == 0;
}

static inline uint faceedges(const cube &c, int orient)
{
    const uchar *idx = faceedgesidx[orient];
    return uint(c.edges[idx[0]]) | uint(c.edges[idx[1]]) << 8 | uint(c.edges[idx[2]]) << 16 | uint(c.edges[idx[3]]) << 24;
}

static inline bool collapsedface(uint cfe)
{
    return ((cfe ^ (cfe >> 4)) & 0x0F0F) == 0 || (((cfe >> 16) ^ (cfe >> 20)) & 0x0F0F) == 0;
}

static inline bool crushededge(uchar e, int coord) { return coord ? e == 0 : e == 0x88; }

int faceconvexity(const cube &c, int orient);
int faceorder(const cube &c, int orient);
int faceverts(const cube &c, int orient, int vert);
int visibleorient(const cube &c, int orient);
// The planes of the face's triangles whose bits are set in vis (bit 0 the
// first, bit 1 the second), from the cell's corners v: 0 to 2.
int genclipplane(const cube &c, int orient, const vec *v, plane *clip, int vis = 3);

// The plane of a face triangle: through a with normal (b - a) x (e - a).
// Three collinear corners give a zero normal, and a zero offset rather than
// none.
static inline void planethrough(plane &pl, const vec &a, const vec &b, const vec &e)
{
    if(!pl.toplane(a, b, e)) pl.offset = 0;
}

// Old edge-span maps (version 8 and older).
void genvertp(const cube &c, const ivec &p1, const ivec &p2, const ivec &p3, plane &pl);
bool threeplaneintersect(const plane &pl1, const plane &pl2, const plane &pl3, vec &dest);
void genedgespanvert(const ivec &p, const cube &c, vec &v);
void edgespan2vectorcube(cube &c);
void converttovectorworld();

// ---------------------------------------------------------------------------
// Face visibility, occlusion and clip planes (octavis.cpp, octaclip.cpp)

// A point in a face plane in eighths of a world unit: x along C[d], y along
// R[d], measured within the face's 4096-aligned block.
struct facevec
{
    int x, y;

    facevec() {}
    facevec(int x, int y) : x(x), y(y) {}
    bool operator==(const facevec &f) const { return x == f.x && y == f.y; }
    bool operator!=(const facevec &f) const { return !(*this == f); }
};

// Room for the clipped point set of any four-point polygon: each edge adds
// at most its start and four crossings, then come the four square corners.
// Odd polygons from a map can therefore never overrun it.
enum { MAXFACEVECS = 4 * 5 + 4 };

int genfacevecs(const cube &cu, int orient, const ivec &pos, int size, bool solid, facevec *fvecs);
int genoppositefacevecs(const cube &cu, int orient, const ivec &pos, int size, facevec *fvecs);
// Clips polygon o (4 points) to the square at (cx, cy) of edge size (world
// units); rvecs must hold MAXFACEVECS points.
int clipfacevecs(const facevec *o, int cx, int cy, int size, facevec *rvecs);
bool insideface(const facevec *p, int nump, const facevec *o, int numo);
bool occludesface(const cube &c, int orient, const ivec &o, int size, uchar vmat, uchar nmat, uchar matmask, const facevec *vf);
bool visibleface(const cube &c, int orient, int x, int y, int z, int size,
                 uchar mat = MAT_AIR, uchar nmat = MAT_AIR, uchar matmask = MATF_VOLUME);
// Bit 0 and 1: triangle 0 and 1 of the face can be seen; bit 2: the face is
// to be split with order 1.
int visibletris(const cube &c, int orient, int x, int y, int z, int size);
// The same, and for a face it answers 0, whether the face touches its cell's
// side and is seen against the material that cannot be walked through
// (visibleface with MAT_AIR, MAT_NOCLIP, MATF_CLIP); false for any other.
int visibletris(const cube &c, int orient, int x, int y, int z, int size, bool &clip);

// The collision shape of one cell: the box around its corners and up to two
// planes per visible face that its box does not stand for.
struct clipplanes
{
    vec o, r, v[8];
    plane p[12];
    uchar side[12];
    uchar size, visible;
    const cube *owner;
    int version;
};

void genclipplanes(const cube &c, int x, int y, int z, int size, clipplanes &p);
bool isvalidcube(const cube &c);

// ---------------------------------------------------------------------------
// Face merging (octamerge.cpp)

extern int &maxmerge;
extern int &minface;

void calcmerges();
void genmergeinfo(cube *c, const ivec &o, int size);
bool gencubeface(cube &cu, int orient, const ivec &co, int size, ivec &n, int &offset, cubeface &cf);
// Shrinks orig to the part its neighbour leaves uncovered; true when it shrank.
bool mincubeface(cube &cu, int orient, const ivec &co, int size, mergeinfo &orig);
// Grows cf over the parts of orig that cu (the neighbour, seen from its side
// orient) leaves uncovered.
void mincubeface(const cube &cu, int orient, const ivec &o, int size, const mergeinfo &orig, mergeinfo &cf, uchar nmat, uchar matmask);
int mergefaces(int orient, cubeface *m, int sz);
void addmergeinfo(cube &c, int orient, const cubeface &cf);
void freemergeinfo(cube &c);
void invalidatemerges(cube &c, bool msg);
// Before an edit of the world box bo, bs: every merged face that meets the
// box grown by one along an axis gives way to its cells' own faces, which
// keep the light they had under it; the world boxes (minimum, maximum)
// whose arrays must be rebuilt are added to given. The number of merged
// faces given up.
int unmergenear(const ivec &bo, const ivec &bs, vector<ivec> &given);
// After an edit, a cell beside it whose face was shrunk to what its
// neighbour left uncovered keeps that face only while the neighbour leaves
// the same part uncovered: the faces (mask) it lost, to be lit again.
int staleshrunkfaces(cube &c, const ivec &co, int size);
// A cell read with its merged faces: how far they reach past it.
void notemergereach(const cube &c, int size);
void genmergedverts(const cube &cu, int orient, const ivec &co, int size, const mergeinfo &m, vec *vv, plane *p = nullptr);
int calcmergedsize(int orient, const ivec &co, int size, const mergeinfo &m, const vec *vv);

// ---------------------------------------------------------------------------
// Subdivision and remip (octaremip.cpp)

extern int &mipvis;

bool subdividecube(cube &c, bool fullcheck = true, bool brighten = true);
int midedge(const ivec &a, const ivec &b, int xd, int yd, bool &perfect);
void forcemip(cube &c, bool fixtex = true);
bool remip(cube &c, int x, int y, int z, int size);
// Edit operations as the editor announces them.
enum
{
    EDIT_FACE = 0, EDIT_TEX, EDIT_MAT, EDIT_FLIP, EDIT_COPY, EDIT_PASTE,
    EDIT_ROTATE, EDIT_REPLACE, EDIT_DELCUBE, EDIT_REMIP
};

void mpremip(bool local);
void remip_();

// ---------------------------------------------------------------------------
// Vertex normals (normal.cpp). findnormal and the interpolation functions are
// called by lighting workers while the tables do not change.

extern int &lerpangle;
extern int &lerpsubdiv;
extern int &lerpsubdivsize;

// A polygon corner in lightmap coordinates with its normal.
struct lerpvert
{
    vec normal;
    float u, v;
};

// One edge of a polygon scan from min to max.
struct lerpbounds
{
    const lerpvert *min;
    const lerpvert *max;
    float u, ustep;
    vec normal, nstep;
    int winding;
};

void calcnormals();
void clearnormals();
void addnormals(const cube &c, const ivec &o, int size);
void findnormal(const vec &key, const vec &surface, vec &v);
void calclerpverts(const vec2 *c, const vec *n, lerpvert *lv, int &numv);
void initlerpbounds(const lerpvert *lv, int numv, lerpbounds &start, lerpbounds &end);
void lerpnormal(float v, const lerpvert *lv, int numv, lerpbounds &start, lerpbounds &end, vec &normal, vec &nstep);
void newnormals(cube &c);
void freenormals(cube &c);

// World entities: unlink what a cell lists and free its lists.
void freeoctaentities(cube &c);
// Whether a point lies inside a collision shape, bounds included, planes
// with a tolerance of 0.001 (octaclip.cpp).
bool pointincube(const clipplanes &p, const vec &v);

// ---------------------------------------------------------------------------
// Services of other subsystems the octree code calls: the renderer's vertex
// arrays, lighting, the editor's selection and its announcement to the
// other players.

#endif
