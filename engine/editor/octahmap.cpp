// Height-map brushes: the cube surface under the cursor read as a grid of
// vertex heights, raised or lowered by a brush of weights (or smoothed with
// no brush), and written back as sloped faces so that no cell spans more
// than one cube of slope. Every column a stroke touches gets its own undo
// block, all with one timestamp, so that one undo reverts the stroke.
#include "cube.h"
#include "editor.h"
#include "netclient.h"
#include "octa.h"
#include "octaedit.h"

// Reads the cube surface around the cursor into a table of vertex heights, alters them and
// rebuilds the cubes from the result. clearbrush and brushvert prepare the brush; edithmap then
// runs one stroke, in which select fills the tables, paint or smooth changes map, and ripple evens
// the cells and writes their columns. The tables hold for a single stroke, and flags says which
// entries of the others are valid, so that order is fixed. Heights count eighths of a cube in the
// direction the selected face looks.
int brush[64][64];
int brushminx = 64, brushminy = 64, brushmaxx = 0, brushmaxy = 0;
bool paintbrush = false;
vector<int> htextures;

VAR(brushx, 0, 32, 64);
VAR(brushy, 0, 32, 64);
VARP(bypassheightmapcheck, 0, 0, 1);

void clearbrush()
{
    memset(brush, 0, sizeof(brush));
    brushmaxx = brushmaxy = 0;
    brushminx = brushminy = 64;
    paintbrush = false;
}

void brushvert(int x, int y, int v)
{
    // The vertex (brushx, brushy) lands on index 33, which run gives to the cursor's corner
    // vertex. The subtraction is done in 64 bits because x and y may be any int; a vertex outside
    // the table is dropped.
    int64_t bi = int64_t(x) - brushx + 33, bj = int64_t(y) - brushy + 33;
    if(bi < 0 || bj < 0 || bi >= 64 || bj >= 64) return;
    int i = int(bi), j = int(bj);
    brush[i][j] = clamp(v, 0, 8);
    paintbrush = paintbrush || v != 0;
    // The bounds reach one vertex further on each side, so that the cells touching an outermost
    // vertex are read too. A single vertex at index 33 gives 32 to 34, which run turns into cells
    // 32 and 33.
    brushmaxx = min(63, max(brushmaxx, i + 1));
    brushmaxy = min(63, max(brushmaxy, j + 1));
    brushminx = max(0, min(brushminx, i - 1));
    brushminy = max(0, min(brushminy, j - 1));
}

namespace hmap
{
    enum { MAXCELLS = 63, MAXVERTS = 64 };
    enum { HMAP_SURFACE = 1, HMAP_NOTHMAP = 2, HMAP_HASHEIGHT = 0x10 };
    // The four cubes of a column, from the one above the surface down.
    enum { CUBE_ABOVE = 0, CUBE_SURFACE, CUBE_BELOW, CUBE_BELOW2 };

    // HMAP_SURFACE and HMAP_NOTHMAP speak of the cell (x, y), HMAP_HASHEIGHT of the vertex (x, y).
    static uchar flags[MAXVERTS][MAXVERTS];
    static cube *cmap[MAXCELLS][MAXCELLS][4];
    // Level of each cell's surface cube; valid only where HMAP_SURFACE is set, as it is not
    // cleared between strokes.
    static int mapz[MAXCELLS][MAXCELLS];
    static int map[MAXVERTS][MAXVERTS];
    // Until the end of run, s holds the highest corner touched rather than a size.
    static selinfo changes;
    static bool selecting;
    static int d, dc, dcr, dr, br, biasup, hws, fg;
    static uint fs;
    static int gx, gy, gz, mx, my, nx, ny, mz, nz, bmx, bmy, bnx, bny;
    static selinfo hundo;

    static cube *getcube(ivec t, int f)
    {
        t[d] += dcr * f * gridsize;
        if(t[d] > nz || t[d] < mz) return nullptr;
        cube *c = &lookupcube(t.x, t.y, t.z, gridsize);
        if(c->children)
        {
            // A cell divided more finely than the grid becomes one cube as soon as it is read,
            // even if its column ends up unchanged.
            forcemip(*c);
            discardchildren(*c, true);
        }
        // Without a selection, a filled cube whose facing texture is in htextures counts as
        // absent, like one outside the world.
        if(!havesel && !isempty(*c) && htextures.find(int(c->texture[sel.orient])) >= 0) return nullptr;
        loopi(3)
        {
            changes.o[i] = min(changes.o[i], t[i]);
            changes.s[i] = max(changes.s[i], t[i]);
        }
        return c;
    }

    static uint getface(cube *c, int d)
    {
        // Each byte is one edge, its near end in the low four bits and its far end in the high
        // four. The result holds four corner heights of 0 to 8; a full edge, 0x80, gives 8 for
        // either direction.
        return dc ? (c->faces[d] >> 4) & 0x0F0F0F0F : (0x88888888 - c->faces[d]) & 0x0F0F0F0F;
    }

    // Moves a corner to the opposite side along R[d]. Done for both ends of an edge, this folds
    // the edge away and leaves a wedge.
    static void pushside(cube &c, int d, int x, int y, int z)
    {
        ivec a;
        getcubevector(c, d, x, y, z, a);
        a[R[d]] = 8 - a[R[d]];
        setcubevector(c, d, x, y, z, a);
    }

    static void addpoint(int x, int y, int z, int v)
    {
        // The first cell read fixes a shared vertex; a later one must not undo what painting or
        // evening has since made of it.
        if(!(flags[x][y] & HMAP_HASHEIGHT)) map[x][y] = v + z * 8;
        flags[x][y] |= HMAP_HASHEIGHT;
    }

    // The world point of cell (x, y) at level z.
    static ivec cellpoint(int x, int y, int z)
    {
        ivec t;
        t[R[d]] = (x + gx) << gridpower;
        t[C[d]] = (y + gy) << gridpower;
        t[d] = (dc ? z : hws - z) << gridpower;
        return t;
    }

    // Finds the surface of cell (x, y) near level z (which follows it) and
    // reads its corner heights; false when the cell was seen before or has
    // no surface of the height map.
    static bool readcell(int x, int y, int &z)
    {
        if((flags[x][y] & (HMAP_SURFACE | HMAP_NOTHMAP))) return false;
        ivec t = cellpoint(x, y, z);
        hundo.o = t;
        hundo.o[d] -= dcr * gridsize * 2;
        prepareedit(block3(hundo));
        // Taken before the first getcube, because that call may already collapse a divided cell.
        makeundoex(hundo);

        cube **c = cmap[x][y];
        loopk(4) c[k] = nullptr;
        // The level handed in is a guess from a neighbouring cell, and the surface is sought at
        // most one cube above or below it. A steeper step ends the height map here.
        c[CUBE_SURFACE] = getcube(t, 0);
        if(!c[CUBE_SURFACE] || !isempty(*c[CUBE_SURFACE]))
        {
            c[CUBE_ABOVE] = getcube(t, 1);
            if(c[CUBE_ABOVE] && !isempty(*c[CUBE_ABOVE]))
            {
                z++;
                t[d] += fg;
                c[CUBE_BELOW] = c[CUBE_SURFACE];
                c[CUBE_SURFACE] = c[CUBE_ABOVE];
                c[CUBE_ABOVE] = nullptr;
            }
        }
        else
        {
            z--;
            t[d] -= fg;
            c[CUBE_ABOVE] = c[CUBE_SURFACE];
            c[CUBE_SURFACE] = getcube(t, 0);
        }

        if(!c[CUBE_SURFACE] || isempty(*c[CUBE_SURFACE]))
        {
            flags[x][y] |= HMAP_NOTHMAP;
            return false;
        }
        flags[x][y] |= HMAP_SURFACE;
        mapz[x][y] = z;
        if(!c[CUBE_ABOVE]) c[CUBE_ABOVE] = getcube(t, 1);
        if(!c[CUBE_BELOW]) c[CUBE_BELOW] = getcube(t, -1);
        c[CUBE_BELOW2] = getcube(t, -2);
        // Empty cubes below are dropped from the column, so setcolumn leaves them alone.
        if(c[CUBE_BELOW] && isempty(*c[CUBE_BELOW])) c[CUBE_BELOW] = nullptr;
        if(c[CUBE_BELOW2] && isempty(*c[CUBE_BELOW2])) c[CUBE_BELOW2] = nullptr;

        uint e = getface(c[CUBE_SURFACE], d);
        // A full-height surface with a filled or absent cube above has no room to move.
        // HMAP_SURFACE stays set, which is why ripple tests both bits.
        if(e == 0x08080808 && (!c[CUBE_ABOVE] || !isempty(*c[CUBE_ABOVE])))
        {
            flags[x][y] |= HMAP_NOTHMAP;
            return false;
        }
        // If the sides are folded in, the slope runs on into the cube below, whose height is
        // added; otherwise that cube counts as full. A corner of 0 above one of 5 gives 0 + 5 + 8
        // = 13, a flat full surface 24, so no byte carries into the next.
        if(c[CUBE_SURFACE]->faces[R[d]] == F_SOLID) e += 0x08080808;
        else e += c[CUBE_BELOW] ? getface(c[CUBE_BELOW], d) : 0x08080808;
        e += 0x08080808;
        addpoint(x, y, z, e & 0xFF);
        addpoint(x + 1, y, z, (e >> 8) & 0xFF);
        addpoint(x, y + 1, z, (e >> 16) & 0xFF);
        addpoint(x + 1, y + 1, z, (e >> 24) & 0xFF);
        return true;
    }

    // Reads cell (x, y); while selecting, spreads over the brush's cells,
    // one run upwards along y per call.
    static void select(int x, int y, int z)
    {
        for(;; y++)
        {
            // With selecting off, as in ripple, just this one cell is read. Cells already seen
            // return false, which ends the recursion.
            if(!readcell(x, y, z) || !selecting) return;
            if(x > bmx) select(x - 1, y, z);
            if(x < bnx) select(x + 1, y, z);
            if(y > bmy) select(x, y - 1, z);
            if(y >= bny) return;
        }
    }

    static void paint()
    {
        // A positive direction lowers the surface. Vertices not read yet change too, but addpoint
        // overwrites them once their cell is read.
        for(int x = bmx; x <= bnx + 1; x++) for(int y = bmy; y <= bny + 1; y++) map[x][y] -= dr * brush[x][y];
    }

    static void smooth()
    {
        // Works in place, so heights already averaged feed into the next average. Eight heights of
        // 24 around one of 33 give 225 / 9 = 25.
        for(int x = bmx + 1; x <= bnx - 1; x++) for(int y = bmy + 1; y <= bny - 1; y++)
        {
            int sum = 0, n = 0;
            for(int i = x - 1; i <= x + 1; i++) for(int j = y - 1; j <= y + 1; j++)
            {
                if(!(flags[i][j] & HMAP_HASHEIGHT)) continue;
                sum += map[i][j];
                n++;
            }
            if(n) map[x][y] = sum / n;
        }
    }

    // Evens the heights of one cell so that it spans at most one cube of
    // slope; true when any height changed.
    static bool evencell(int *k[4])
    {
        // Bit 0 of a corner's index is its x side and bit 1 its y side, so i ^ 3 is the opposite
        // corner. Heights only fall with biasup off and only rise with it on, so cells cannot push
        // each other back and forth.
        bool changed = false;
        if(!biasup)
        {
            int i = 0, lo = worldsize;
            loopj(4) if(*k[j] < lo) { lo = *k[j]; i = j; }
            // base is the next cube boundary above the lowest corner. If the adjacent corners
            // reach it and the opposite one passes it, the cell may climb a second cube: 13, 30,
            // 27, 45 becomes 13, 16, 16, 24. Otherwise all are cut at base: 13, 14, 30, 45 becomes
            // 13, 14, 16, 16.
            int base = (*k[i] & ~7) + 8, diag = i ^ 3, a = i ^ 1, b = i ^ 2;
            if(*k[diag] > base && *k[a] >= base && *k[b] >= base)
            {
                if(*k[diag] > base + 8 || *k[a] != base || *k[b] != base)
                {
                    *k[diag] = min(*k[diag], base + 8);
                    *k[a] = *k[b] = base;
                    changed = true;
                }
            }
            else loopj(4) if(*k[j] > base) { *k[j] = base; changed = true; }
        }
        else
        {
            int i = 0, hi = INT_MIN;
            loopj(4) if(*k[j] >= hi) { hi = *k[j]; i = j; }
            // The mirror case, with the boundary strictly below the highest corner: 45 gives 40,
            // and 24 gives 16. Corners 45, 20, 30, 13 become 45, 40, 40, 32.
            int top = hi > 0 ? ((hi - 1) & ~7) : 0, diag = i ^ 3, a = i ^ 1, b = i ^ 2;
            if(*k[diag] < top && *k[a] <= top && *k[b] <= top)
            {
                if(*k[diag] < top - 8 || *k[a] != top || *k[b] != top)
                {
                    *k[diag] = max(*k[diag], top - 8);
                    *k[a] = *k[b] = top;
                    changed = true;
                }
            }
            else loopj(4) if(*k[j] < top) { *k[j] = top; changed = true; }
        }
        return changed;
    }

    // Rebuilds the four cubes of column (x, y) from its corner heights.
    static void setcolumn(int x, int y)
    {
        cube **c = cmap[x][y];
        // Once one cube has a corner above 0, every cube below it is rebuilt as filled, so the
        // loop must run from the top down.
        bool filled = false;
        loopk(4)
        {
            if(!c[k]) continue;
            int e[2][2];
            loopi(2) loopj(2)
            {
                // Takes off the 24 of a full surface and shifts the height into cube k. For height
                // 93 at level 10, the surface cube gets 93 - 72 - 24 = -3 and the one below 93 -
                // 64 - 24 = 5, so the slope continues there.
                e[i][j] = min(8, map[x + i][y + j] + (k - mapz[x][y]) * 8 - 24);
                if(e[i][j] > 0) filled = true;
            }
            cube &cu = *c[k];
            if(!filled)
            {
                emptyfaces(cu);
                continue;
            }
            cu.texture[sel.orient] = c[CUBE_SURFACE]->texture[sel.orient];
            solidfaces(cu);
            loopi(2) loopj(2)
            {
                int f = e[i][j];
                if(f < 0 || (f == 0 && e[1 - i][j] == 0 && e[i][1 - j] == 0))
                {
                    f = 0;
                    pushside(cu, d, i, j, 0);
                    pushside(cu, d, i, j, 1);
                }
                edgeset(cubeedge(cu, d, i, j), dc, dc ? f : 8 - f);
            }
        }
    }

    static void ripple(int x, int y, int z, bool force);

    // The diagonal neighbour (x + dx, y + dy), at the level of whichever of
    // the two cells it shares an edge with has a surface, the x one first.
    static void ripplediagonal(int x, int y, int dx, int dy)
    {
        if(flags[x + dx][y] & HMAP_SURFACE) ripple(x + dx, y + dy, mapz[x + dx][y], true);
        else if(flags[x][y + dy] & HMAP_SURFACE) ripple(x + dx, y + dy, mapz[x][y + dy], true);
    }

    static void ripple(int x, int y, int z, bool force)
    {
        for(;;)
        {
            // rippleandset passes force off, so cells that select did not reach are skipped and
            // its z goes unread.
            if(force) select(x, y, z);
            if(!(flags[x][y] & HMAP_SURFACE) || (flags[x][y] & HMAP_NOTHMAP)) return;
            int *k[4] = { &map[x][y], &map[x + 1][y], &map[x][y + 1], &map[x + 1][y + 1] };
            bool changed = evencell(k);
            setcolumn(x, y);
            // An unchanged cell stops the spread. A changed one visits its neighbours, as they
            // share its corners; if one of them changes in turn, it comes back and this column is
            // written again.
            if(!changed) return;
            z = mapz[x][y];
            if(x > mx) ripple(x - 1, y, z, true);
            if(x < nx) ripple(x + 1, y, z, true);
            if(y > my) ripple(x, y - 1, z, true);
            if(y < ny) ripple(x, y + 1, z, true);
            if(x > mx && y > my) ripplediagonal(x, y, -1, -1);
            if(x > mx && y < ny) ripplediagonal(x, y, -1, 1);
            if(x < nx && y < ny) ripplediagonal(x, y, 1, 1);
            // The fourth diagonal, (x + 1, y - 1), continues the loop instead of recursing, with
            // the level chosen as in ripplediagonal.
            if(!(x < nx && y > my)) return;
            if(flags[x + 1][y] & HMAP_SURFACE) z = mapz[x + 1][y];
            else if(flags[x][y - 1] & HMAP_SURFACE) z = mapz[x][y - 1];
            else return;
            x++;
            y--;
            force = true;
        }
    }

    static void rippleandset()
    {
        for(int x = bmx; x <= bnx; x++) for(int y = bmy; y <= bny; y++) ripple(x, y, gz, false);
    }

    void run(int dir, int mode)
    {
        d = dimension(sel.orient);
        dc = dimcoord(sel.orient);
        dcr = dc ? 1 : -1;
        dr = dir > 0 ? 1 : -1;
        br = dir > 0 ? 0x08080808 : 0;
        biasup = dir < 0;
        bool paintme = paintbrush;
        // Map index (33, 33) is the cursor's corner vertex.
        int cx = 33 - (sel.corner & 1), cy = 33 - ((sel.corner >> 1) & 1);
        hws = worldsize >> gridpower;
        // Adding gx to a map index gives the cell's place in the world grid. With a grid of 8, a
        // cursor at 80 and corner bit 0, gx is 10 - 33 = -23, so mx becomes 23.
        gx = (cur[R[d]] >> gridpower) - 33 + (sel.corner & 1);
        gy = (cur[C[d]] >> gridpower) - 33 + ((sel.corner >> 1) & 1);
        gz = cur[d] >> gridpower;
        fs = dc ? 4 : 0;
        fg = dc ? gridsize : -gridsize;
        mx = max(0, -gx);
        my = max(0, -gy);
        nx = min(int(MAXCELLS), hws - gx) - 1;
        ny = min(int(MAXCELLS), hws - gy) - 1;
        if(havesel)
        {
            mx = max(mx, (sel.o[R[d]] >> gridpower) - gx);
            my = max(my, (sel.o[C[d]] >> gridpower) - gy);
            nx = min(nx, (sel.s[R[d]] + (sel.o[R[d]] >> gridpower)) - gx - 1);
            ny = min(ny, (sel.s[C[d]] + (sel.o[C[d]] >> gridpower)) - gy - 1);
        }
        // A negative mode smooths the whole selection whatever the brush. Otherwise a cleared
        // brush, with bounds 64 and 0, leaves an empty range and no cell to visit.
        if(havesel && mode < 0)
        {
            bmx = mx;
            bmy = my;
            bnx = nx;
            bny = ny;
            paintme = false;
        }
        else
        {
            bmx = max(mx, brushminx);
            bmy = max(my, brushminy);
            bnx = min(nx, brushmaxx - 1);
            bny = min(ny, brushmaxy - 1);
        }
        nz = worldsize - gridsize;
        mz = 0;
        hundo.s = ivec(1, 1, 1);
        hundo.s[d] = 5;
        hundo.grid = gridsize;
        hundo.orient = sel.orient;
        hundo.corner = hundo.cx = hundo.cy = 0;
        hundo.cxs = hundo.cys = 2;
        forcenextundo();
        changes.grid = gridsize;
        changes.orient = sel.orient;
        changes.s = changes.o = cur;
        memset(map, 0, sizeof(map));
        memset(flags, 0, sizeof(flags));

        selecting = true;
        if(bmx <= bnx && bmy <= bny) select(clamp(cx, bmx, bnx), clamp(cy, bmy, bny), dc ? gz : hws - gz);
        selecting = false;
        if(paintme) paint();
        else smooth();
        rippleandset();

        // Turns the highest corner into a cell count: with a grid of 8, 80 to 96 makes (16 >> 3) +
        // 1 = 3.
        loopi(3) changes.s[i] = ((changes.s[i] - changes.o[i]) >> gridpower) + 1;
        changed(changes);
    }
}

void edithmap(int dir, int mode)
{
    if(nompedit && multiplayer(true)) return;
    if(!hmapsel || gridsize < 8) return;
    hmap::run(dir, mode);
}
