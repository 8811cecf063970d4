// Changing the depth of the octree: subdivision splits a leaf into 8
// children that reproduce it as closely as the corner grid allows; remip
// replaces 8 children by one leaf wherever that leaf reproduces them exactly.
#include "cube.h"
#include "editor.h"
#include "lighting.h"
#include "octa.h"
#include "gameprotocol.h"
#include "renderdata.h"

VAR(mipvis, 0, 0, 1);

static int remipprogress = 0, remiptotal = 0;

// ---------------------------------------------------------------------------
// Subdivision

// Corner i of a cell (octant numbering: x bit, y bit << 1, z bit << 2).
static inline ivec cellcorner(const cube &c, int i)
{
    ivec v;
    getcubevector(c, 2, i & 1, (i >> 1) & 1, (i >> 2) & 1, v);
    return v;
}

static inline void setcellcorner(cube &c, int i, const ivec &v)
{
    setcubevector(c, 2, i & 1, (i >> 1) & 1, (i >> 2) & 1, v);
}

int midedge(const ivec &a, const ivec &b, int xd, int yd, bool &perfect)
{
    int ax = a[xd], ay = a[yd], bx = b[xd], by = b[yd];
    if(ay == by) return ay;
    if(ax == bx)
    {
        perfect = false;
        return ay;
    }
    bool crossx = (ax < 8 && bx > 8) || (ax > 8 && bx < 8);
    bool crossy = (ay < 8 && by > 8) || (ay > 8 && by < 8);
    if(crossy && !crossx)
    {
        midedge(a, b, yd, xd, perfect);
        return 8;
    }
    if(!crossx)
    {
        // The end nearer to the middle plane.
        if(ax <= 8 && bx <= 8) return ax > bx ? ay : by;
        return ax < bx ? ay : by;
    }
    int t = ((8 - ax) * 256 * (by - ay)) / (bx - ax);
    int y = ay + t / 256;
    if(t % 256)
    {
        perfect = false;
        if(crossy) return 8;
    }
    else if(crossy)
    {
        if(y == 8) return y;
        perfect = false;
        return 8;
    }
    else if(y < 0 || y > 16) perfect = false;
    return y < 1 ? 0 : (y > 15 ? 16 : y);
}

// The 3 x 3 grid of positions along d of face o of a cell, in doubled corner
// units, from which the children's edges of dimension d are cut.
static void subdivideface(const ivec *v, int o, int grid[3][3], bool &perfect)
{
    int d = dimension(o), coord = dimcoord(o), c = C[d], r = R[d];
    int base = coord << d;
    const ivec &o00 = v[base], &o10 = v[base + (1 << c)], &o01 = v[base + (1 << r)], &o11 = v[base + (1 << c) + (1 << r)];
    grid[0][0] = o00[d];
    grid[0][2] = o10[d];
    grid[2][0] = o01[d];
    grid[2][2] = o11[d];
    grid[0][1] = midedge(o00, o10, c, d, perfect);
    grid[1][0] = midedge(o00, o01, r, d, perfect);
    grid[1][2] = midedge(o11, o10, r, d, perfect);
    grid[2][1] = midedge(o11, o01, c, d, perfect);

    bool perfect1 = perfect, perfect2 = perfect;
    int p1 = midedge(o00, o11, r, d, perfect1), p2 = midedge(o10, o01, r, d, perfect2);
    bool takefirst = coord ? p1 >= p2 : p1 <= p2;
    grid[1][1] = takefirst ? p1 : p2;
    perfect = takefirst ? perfect1 : perfect2;
}

// Cuts the children's edges of dimension d on side o out of the face grid.
static void cutchildedges(cube *children, int o, const int grid[3][3])
{
    int d = dimension(o), coord = dimcoord(o), c = C[d], r = R[d];
    loopk(8)
    {
        int rbit = (k >> r) & 1, cbit = (k >> c) & 1, dbit = (k >> d) & 1;
        loop(a, 2) loop(b, 2)
        {
            int value = clamp(grid[rbit + a][cbit + b] - 8 * dbit, 0, 8);
            edgeset(cubeedge(children[k], d, a, b), coord, value);
        }
    }
}

bool subdividecube(cube &c, bool fullcheck, bool brighten)
{
    if(c.children) return true;
    // A solid cell's light goes to its children's faces, which lie on its
    // own: splitting it to edit a part changes nothing of the rest's look.
    surfaceinfo *lit = nullptr;
    if(brighten && isentirelysolid(c) && ownssurfaces(c))
    {
        lit = c.ext->surfaces;
        c.ext->surfaces = nullptr;
    }
    else if(c.ext) freesurfaces(c);
    if(isempty(c) || isentirelysolid(c))
    {
        c.children = newcubes(isempty(c) ? F_EMPTY : F_SOLID, c.material);
        loopi(8)
        {
            loopl(6) c.children[i].texture[l] = c.texture[l];
            if(brighten && !isempty(c) && !lit) brightencube(c.children[i]);
        }
        if(lit) splitlight(c, lit, c.children);
        delete[] lit;
        return true;
    }

    cube *ch = c.children = newcubes(F_SOLID, c.material);
    bool perfect = true;
    ivec v[8];
    loopi(8) v[i] = cellcorner(c, i).mul(2);
    loopi(6)
    {
        int grid[3][3];
        subdivideface(v, i, grid, perfect);
        cutchildedges(ch, i, grid);
        loopk(8) ch[k].texture[i] = c.texture[i];
    }

    validatec(ch, worldsize);
    if(fullcheck) loopi(8) if(!isvalidcube(ch[i]))
    {
        emptyfaces(ch[i]);
        perfect = false;
    }
    if(brighten) loopi(8) if(!isempty(ch[i])) brightencube(ch[i]);
    return perfect;
}

// ---------------------------------------------------------------------------
// Mipping

void forcemip(cube &c, bool fixtex)
{
    static const int order[8] = { 0, 1, 2, 4, 3, 5, 6, 7 };
    cube *ch = c.children;
    emptyfaces(c);
    loopi(8)
    {
        loopj(8)
        {
            int n = i ^ order[j];
            if(isempty(ch[n])) continue;
            ivec v = cellcorner(ch[n], i);
            v.add(ivec(n, 0, 0, 0, 8)).shr(1);
            setcellcorner(c, i, v);
            break;
        }
    }
    if(fixtex) loopi(6) c.texture[i] = getmippedtexture(c, i);
}

// Solid children of plain material fit any collapsed cell.
static inline bool plainsolid(const cube &c)
{
    return isentirelysolid(c) && (c.material & MATF_CLIP) != MAT_NOCLIP && !(c.material & MAT_ALPHA);
}

// The material the collapsed cell would take, or -1 when the children's
// materials cannot share one cell.
static int mipmaterial(const cube *ch)
{
    int i = 0;
    while(i < 8 && plainsolid(ch[i])) i++;
    if(i >= 8) return ch[7].material;
    int mat = ch[i].material;
    if((mat & MATF_CLIP) == MAT_NOCLIP || (mat & MAT_ALPHA))
    {
        if(i > 0) return -1;
        loopj(8) if(ch[j].material != mat) return -1;
        return mat;
    }
    for(int j = i + 1; j < 8; j++) if(!plainsolid(ch[j]) && ch[j].material != mat) return -1;
    return mat;
}

// Whether the trial cell's children match c's: same shapes, and the same
// textures wherever a child shows a face. vis collects, per side, the
// children that show one.
static bool mipmatches(const cube &c, const cube &n, int x, int y, int z, int size, int mat, uchar vis[6])
{
    uchar nmat = mat & MAT_ALPHA ? MAT_AIR : MAT_ALPHA;
    memset(vis, 0, 6);
    loopi(8)
    {
        const cube &ch = c.children[i], &nch = n.children[i];
        loopj(3) if(ch.faces[j] != nch.faces[j]) return false;
        if(isempty(ch)) continue;
        ivec co(i, x, y, z, size);
        loopj(6)
        {
            if(!visibleface(ch, j, co.x, co.y, co.z, size, MAT_AIR, nmat, MAT_ALPHA)) continue;
            if(ch.texture[j] != n.texture[j]) return false;
            vis[j] |= 1 << i;
        }
    }
    return true;
}

// With mipvis, a side showing faces of only some of its four children keeps
// its detail.
static bool partlyvisibleside(const uchar vis[6])
{
    loopi(6)
    {
        int side = 0;
        loopj(8) if(((j >> dimension(i)) & 1) == dimcoord(i)) side |= 1 << j;
        if(vis[i] && vis[i] != side) return true;
    }
    return false;
}

static void showremipprogress()
{
    if((remipprogress++ & 0xFFF) == 1)
        renderprogress(float(remipprogress) / max(remiptotal, 1), "remipping...");
}

bool remip(cube &c, int x, int y, int z, int size)
{
    if(c.merged)
    {
        c.merged = 0;
        freemergeinfo(c);
    }
    if(!c.children)
    {
        if(2 * size <= MAXLEAFSIZE) return true;
        subdividecube(c, true, true);
    }
    else showremipprogress();

    bool perfect = true;
    loopi(8)
    {
        ivec o(i, x, y, z, size);
        if(!remip(c.children[i], o.x, o.y, o.z, size >> 1)) perfect = false;
    }

    solidfaces(c);
    loopi(6) c.texture[i] = getmippedtexture(c, i);
    if(!perfect || 2 * size > MAXLEAFSIZE) return false;

    int mat = mipmaterial(c.children);
    if(mat < 0) return false;

    // Build the collapsed cell and split it again: it may replace the
    // children only when that reproduces them.
    cube n = c;
    n.ext = nullptr;
    forcemip(n, true);
    n.children = nullptr;
    if(!subdividecube(n, false, false))
    {
        freeocta(n.children);
        return false;
    }
    uchar vis[6];
    if(!mipmatches(c, n, x, y, z, size, mat, vis) || (mipvis && partlyvisibleside(vis)))
    {
        freeocta(n.children);
        return false;
    }

    freeocta(n.children);
    discardchildren(c);
    loopi(3) c.faces[i] = n.faces[i];
    c.material = mat;
    brightencube(c);
    return true;
}

void mpremip(bool local)
{
    if(local) game::edittrigger(sel, EDIT_REMIP, 0, 0, 0);
    remipprogress = 1;
    remiptotal = allocnodes;
    loopi(8)
    {
        ivec o(i, 0, 0, 0, worldsize >> 1);
        remip(worldroot[i], o.x, o.y, o.z, worldsize >> 2);
    }
    calcmerges();
    if(!local) allchanged();
}

void remip_()
{
    mpremip(true);
    allchanged();
}
