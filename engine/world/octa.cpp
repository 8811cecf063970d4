// Octree cells: the fixed tables, allocation and release, corner access, the
// walks that find a cell by position, beside a face or by material, and the
// repair of freshly loaded subtrees.
#include "octa.h"
#include "cube.h"
#include "lighting.h"
#include "renderdata.h"

// Registered here, beside the cells, so that they exist from static
// initialisation on; the map life cycle sets them (their range makes them
// read-only to scripts).
int &worldscale = *var::regivar("mapscale", 1, 0, 0, nullptr, nullptr, VAR_OVERRIDE | VAR_READONLY, __FILE__, __LINE__);
int &worldsize = *var::regivar("mapsize", 1, 0, 0, nullptr, nullptr, VAR_OVERRIDE | VAR_READONLY, __FILE__, __LINE__);

ivec cubecoords[8] =
{
    ivec(8, 8, 0), ivec(0, 8, 0), ivec(0, 8, 8), ivec(8, 8, 8),
    ivec(8, 0, 8), ivec(0, 0, 8), ivec(0, 0, 0), ivec(8, 0, 0)
};

const uchar fv[6][4] =
{
    { 2, 1, 6, 5 }, { 3, 4, 7, 0 }, { 4, 5, 6, 7 }, { 1, 2, 3, 0 }, { 6, 1, 0, 7 }, { 5, 4, 3, 2 }
};

const uchar faceedgesidx[6][4] =
{
    { 4, 5, 8, 10 }, { 6, 7, 9, 11 }, { 0, 2, 8, 9 }, { 1, 3, 10, 11 }, { 0, 1, 4, 6 }, { 2, 3, 5, 7 }
};

const uchar faceedgesrcidx[6][4] =
{
    { 4, 5, 8, 10 }, { 6, 7, 9, 11 }, { 8, 9, 0, 2 }, { 10, 11, 1, 3 }, { 0, 1, 4, 6 }, { 2, 3, 5, 7 }
};

// The corner bits of each face of fv (0x66 for face 0, ...), ORed together
// for every face mask.
#define FVMASK(m) uchar(((m) & 1 ? 0x66 : 0) | ((m) & 2 ? 0x99 : 0) | ((m) & 4 ? 0xF0 : 0) | \
                        ((m) & 8 ? 0x0F : 0) | ((m) & 16 ? 0xC3 : 0) | ((m) & 32 ? 0x3C : 0))
#define FVMASK4(m) FVMASK(m), FVMASK(m + 1), FVMASK(m + 2), FVMASK(m + 3)
#define FVMASK16(m) FVMASK4(m), FVMASK4(m + 4), FVMASK4(m + 8), FVMASK4(m + 12)
const uchar fvmasks[64] = { FVMASK16(0), FVMASK16(16), FVMASK16(32), FVMASK16(48) };

cube *worldroot = newcubes(F_SOLID, MAT_AIR);
int allocnodes = 0;
ivec lu;
int lusize = 0;
__thread cube *neighbourstack[MAXNEIGHBOURDEPTH];
__thread int neighbourdepth = -1;

// ---------------------------------------------------------------------------
// Allocation

cube *newcubes(uint face, int mat)
{
    cube *c = new cube[8];
    loopi(8)
    {
        c[i].children = nullptr;
        c[i].ext = nullptr;
        c[i].visible = 0;
        c[i].merged = 0;
        c[i].reserved = 0;
        c[i].facevis = 0;
        setfaces(c[i], face);
        loopl(6) c[i].texture[l] = DEFAULT_GEOM;
        c[i].material = mat;
    }
    allocnodes++;
    return c;
}

int familysize(const cube &c)
{
    int size = 1;
    if(c.children) loopi(8) size += familysize(c.children[i]);
    return size;
}

cubeext *newcubeext(cube &c)
{
    if(c.ext) return c.ext;
    cubeext *ext = new cubeext;
    ext->va = nullptr;
    ext->surfaces = nullptr;
    ext->normals = nullptr;
    ext->ents = nullptr;
    ext->merges = nullptr;
    ext->tjoints = -1;
    c.ext = ext;
    return ext;
}

void freecubeext(cube &c)
{
    DELETEP(c.ext);
}

// Everything the extension holds, each part released by the code that owns it.
static void discardext(cube &c)
{
    if(!c.ext) return;
    if(c.ext->va) destroyva(c.ext->va, true);
    c.ext->va = nullptr;
    c.ext->tjoints = -1;
    freesurfaces(c);
    freenormals(c);
    freeoctaentities(c);
    freemergeinfo(c);
    freecubeext(c);
}

void discardchildren(cube &c, bool fixtex, int depth)
{
    c.visible = 0;
    c.merged = 0;
    discardext(c);
    if(!c.children) return;
    uint filled = F_EMPTY;
    loopi(8)
    {
        discardchildren(c.children[i], fixtex, depth + 1);
        filled |= c.children[i].faces[0];
    }
    if(fixtex)
    {
        loopi(6) c.texture[i] = getmippedtexture(c, i);
        // A subdivided child with content must count as non-empty when its
        // parent picks textures from it.
        if(depth > 0 && filled != F_EMPTY) c.faces[0] = F_SOLID;
    }
    delete[] c.children;
    c.children = nullptr;
    allocnodes--;
}

void freeocta(cube *c)
{
    if(!c) return;
    loopi(8) discardchildren(c[i]);
    delete[] c;
    allocnodes--;
}

// ---------------------------------------------------------------------------
// Corners

void getcubevector(const cube &c, int d, int x, int y, int z, ivec &p)
{
    ivec v(d, x, y, z);
    loopi(3) p[i] = edgeget(cubeedge(c, i, v[R[i]], v[C[i]]), v[D[i]]);
}

void setcubevector(cube &c, int d, int x, int y, int z, const ivec &p)
{
    ivec v(d, x, y, z);
    loopi(3) edgeset(cubeedge(c, i, v[R[i]], v[C[i]]), v[D[i]], p[i] & 0xF);
}

void optiface(const uchar *p, cube &c)
{
    loopi(4) if(edgeget(p[i], 0) != edgeget(p[i], 1)) return;
    emptyfaces(c);
}

bool validedges(const cube &c)
{
    loopi(12)
    {
        int lo = edgeget(c.edges[i], 0), hi = edgeget(c.edges[i], 1);
        if(hi > 8 || hi < lo) return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Lookups

cube &lookupcube(int tx, int ty, int tz, int tsize, ivec &ro, int &rsize)
{
    // Before the first map the world has no size: there is nothing to
    // descend, so every point falls in the first root cell, of unit size.
    if(worldscale < 1)
    {
        ro = ivec(0, 0, 0);
        rsize = 1;
        return worldroot[0];
    }
    tx = clamp(tx, 0, worldsize - 1);
    ty = clamp(ty, 0, worldsize - 1);
    tz = clamp(tz, 0, worldsize - 1);
    int scale = worldscale - 1, csize = abs(tsize);
    cube *c = &worldroot[octastep(tx, ty, tz, scale)];
    while(csize < (1 << scale))
    {
        if(!c->children)
        {
            if(tsize <= 0) break;
            // Split leaves on the way until a cell of exactly the asked size exists.
            do
            {
                subdividecube(*c, true, true);
                scale--;
                c = &c->children[octastep(tx, ty, tz, scale)];
            }
            while(csize < (1 << scale));
            break;
        }
        scale--;
        c = &c->children[octastep(tx, ty, tz, scale)];
    }
    int mask = ~((1 << scale) - 1);
    ro = ivec(tx & mask, ty & mask, tz & mask);
    rsize = 1 << scale;
    return *c;
}

int lookupmaterial(const vec &v)
{
    // Before the first map there is nothing to descend (and the range test
    // below would pass values in (-1, 0)): the answer is the first root
    // cell's, as lookupcube gives it.
    if(worldscale < 1) return worldroot[0].material;
    // Tested before the conversion so that values no int can hold (a NaN, a
    // point far outside) answer air instead of converting undefinedly; what
    // truncates into the world stays inside.
    loopi(3) if(!(v[i] > -1 && v[i] < worldsize)) return MAT_AIR;
    ivec o(int(v.x), int(v.y), int(v.z));
    int scale = worldscale - 1;
    const cube *c = &worldroot[octastep(o.x, o.y, o.z, scale)];
    while(c->children)
    {
        scale--;
        c = &c->children[octastep(o.x, o.y, o.z, scale)];
    }
    return c->material;
}

cube &neighbourcube(const cube &c, int orient, int x, int y, int z, int size, ivec &ro, int &rsize)
{
    ivec n(x, y, z);
    int dim = dimension(orient);
    uint diff = n[dim];
    if(dimcoord(orient)) n[dim] += size;
    else n[dim] -= size;
    diff ^= n[dim];
    if(diff >= uint(worldsize))
    {
        ro = n;
        rsize = size;
        return const_cast<cube &>(c);
    }
    int scale = worldscale - 1;
    cube *nc = worldroot;
    if(neighbourdepth >= 0)
    {
        // The highest bit in which the two positions differ names the deepest
        // array both cells share; never start deeper than the walk has pushed.
        int i = worldscale - neighbourdepth - 1;
        diff >>= i;
        do { i++; diff >>= 1; } while(diff);
        nc = neighbourstack[worldscale - i];
        scale = i - 1;
    }
    nc = &nc[octastep(n.x, n.y, n.z, scale)];
    while(size < (1 << scale) && nc->children)
    {
        scale--;
        nc = &nc->children[octastep(n.x, n.y, n.z, scale)];
    }
    int mask = ~((1 << scale) - 1);
    ro = n.mask(mask);
    rsize = 1 << scale;
    return *nc;
}

int getmippedtexture(const cube &p, int orient)
{
    const cube *c = p.children;
    int d = dimension(orient), tex[4] = { -1, -1, -1, -1 };
    loop(x, 2) loop(y, 2)
    {
        int n = (x << R[d]) + (y << C[d]) + (dimcoord(orient) << d);
        if(isempty(c[n]))
        {
            n ^= 1 << d;
            if(isempty(c[n])) continue;
        }
        int t = c[n].texture[orient];
        if(t == tex[0] || t == tex[1] || t == tex[2]) return t;
        if(t != DEFAULT_SKY) tex[2 * x + y] = t;
    }
    loopi(4) if(tex[i] > 0) return tex[i];
    return DEFAULT_GEOM;
}

// ---------------------------------------------------------------------------
// Repair of loaded subtrees

void validatec(cube *c, int size)
{
    loopi(8)
    {
        cube &ch = c[i];
        if(ch.children)
        {
            if(size > 1) validatec(ch.children, size >> 1);
            else
            {
                // Children below unit size cannot exist: keep a solid leaf.
                solidfaces(ch);
                discardchildren(ch, true);
            }
            continue;
        }
        loopj(3) optiface(&ch.edges[j * 4], ch);
        if(!validedges(ch)) emptyfaces(ch);
    }
}

void printcube()
{
    cube &c = lookupcube(lu.x, lu.y, lu.z, 0, lu, lusize);
    conoutf(CON_DEBUG, "= %p = (%d, %d, %d) @ %d", (void *)&c, lu.x, lu.y, lu.z, lusize);
    conoutf(CON_DEBUG, " x  %.8x", c.faces[0]);
    conoutf(CON_DEBUG, " y  %.8x", c.faces[1]);
    conoutf(CON_DEBUG, " z  %.8x", c.faces[2]);
}
