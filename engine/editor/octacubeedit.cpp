// The geometry edits: pushing and pulling the selected face (whole, one
// corner, or whole cubes at a time), deleting, mirroring and turning the
// selection. Each takes its undo block before it changes anything.
#include "cube.h"
#include "editor.h"
#include "octa.h"
#include "octaedit.h"

VAR(invalidcubeguard, 0, 1, 1);

// Face words hold four edge bytes, the first in the low byte.
uint dflip(uint face)
{
    if(!face) return 0;
    return 0x88888888 - (((face & 0x0F0F0F0F) << 4) | ((face & 0xF0F0F0F0) >> 4));
}

uint cflip(uint face) { return ((face & 0xFF00FF00) >> 8) | ((face & 0x00FF00FF) << 8); }
uint rflip(uint face) { return ((face & 0xFFFF0000) >> 16) | ((face & 0x0000FFFF) << 16); }
uint mflip(uint face) { return (face & 0xFF0000FF) | ((face & 0x00FF0000) >> 8) | ((face & 0x0000FF00) << 8); }

static int bounded(int n) { return clamp(n, 0, 8); }

void pushedge(uchar &edge, int dir, int dc)
{
    int ne = bounded(edgeget(edge, dc) + dir);
    edgeset(edge, dc, ne);
    int oe = edgeget(edge, 1 - dc);
    if((dir < 0 && dc && oe > ne) || (dir > 0 && !dc && oe < ne)) edgeset(edge, 1 - dc, ne);
}

void linkedpush(cube &c, int d, int x, int y, int dc, int dir)
{
    ivec v, p;
    getcubevector(c, d, x, y, dc, v);
    loopi(2) loopj(2)
    {
        getcubevector(c, d, i, j, dc, p);
        if(v == p) pushedge(cubeedge(c, d, i, j), dir, dc);
    }
}

uchar getmaterial(cube &c)
{
    if(!c.children) return c.material;
    uchar m = getmaterial(c.children[7]);
    loopi(7) if(getmaterial(c.children[i]) != m) return MAT_AIR;
    return m;
}

// ---------------------------------------------------------------------------
// Face pushes

// Whether a face-push corner lies outside the half-cube range of the
// selection on its face.
static bool outsidecorners(const selinfo &sel, int d, int x, int y, int mx, int my)
{
    if(x == 0 && mx == 0 && sel.cx) return true;
    if(y == 0 && my == 0 && sel.cy) return true;
    if(x == sel.s[R[d]] - 1 && mx == 1 && ((sel.cx + sel.cxs) & 1)) return true;
    if(y == sel.s[C[d]] - 1 && my == 1 && ((sel.cy + sel.cys) & 1)) return true;
    return false;
}

// Keeps of the pushed face only the changed edge bytes that leave the cube
// valid, tried one at a time in byte order from the face before the push.
static void guardpush(cube &c, int d, uint bak)
{
    if(invalidcubeguard != 1 || isvalidcube(c)) return;
    uint pushed = c.faces[d];
    c.faces[d] = bak;
    uchar *p = (uchar *)&c.faces[d], *n = (uchar *)&pushed, *o = (uchar *)&bak;
    loopk(4) if(n[k] != o[k])
    {
        p[k] = n[k];
        if(!isvalidcube(c)) p[k] = o[k];
    }
}

static void pushface(cube &c, const selinfo &sel, int x, int y, int mode, int dc, int seldir)
{
    int d = dimension(sel.orient);
    uint bak = c.faces[d];
    uchar *p = (uchar *)&c.faces[d], *o = (uchar *)&bak;
    if(mode == 2) linkedpush(c, d, sel.corner & 1, sel.corner >> 1, dc, seldir);
    else loop(mx, 2) loop(my, 2)
    {
        if(outsidecorners(sel, d, x, y, mx, my) || p[mx + 2 * my] != o[mx + 2 * my]) continue;
        linkedpush(c, d, mx, my, dc, seldir);
    }
    optiface(p, c);
    guardpush(c, d, bak);
}

void mpeditface(int dir, int mode, selinfo &sel, bool local)
{
    // An edge moves at most its whole length, so a longer push is the same.
    dir = clamp(dir, -8, 8);
    if(mode == 1 && (sel.cx || sel.cy || (sel.cxs & 1) || (sel.cys & 1))) mode = 0;
    int d = dimension(sel.orient), dc = dimcoord(sel.orient), seldir = dc ? -dir : dir;
    if(local && !announceedit(EDIT_FACE, sel, dir, mode)) return;
    if(mode == 1)
    {
        int h = sel.o[d] + dc * sel.grid;
        if((int(dir > 0) == dc && h <= 0) || (int(dir < 0) == dc && h >= worldsize)) return;
        if(dir < 0) sel.o[d] += sel.grid * seldir;
    }
    if(dc) sel.o[d] += sel.grid * (sel.s[d] - 1);
    sel.s[d] = 1;
    loopselxyz(
        if(c.children) solidfaces(c);
        uchar mat = getmaterial(c);
        discardchildren(c, true);
        c.material = mat;
        if(mode == 1)
        {
            if(dir < 0)
            {
                solidfaces(c);
                cube &below = blockcube(x, y, 1, sel, -sel.grid);
                loopi(6) c.texture[i] = below.children ? DEFAULT_GEOM : below.texture[i];
            }
            else emptyfaces(c);
        }
        else pushface(c, sel, x, y, mode, dc, seldir);
    );
    if(mode == 1 && dir > 0) sel.o[d] += sel.grid * seldir;
}

void editface(int dir, int mode)
{
    if(noedit(moving != 0, true)) return;
    if(hmapedit != 1) mpeditface(dir, mode, sel, true);
    else edithmap(dir, mode);
}

// ---------------------------------------------------------------------------
// Deleting, mirroring, turning

void mpdelcube(selinfo &sel, bool local)
{
    if(local && !announceedit(EDIT_DELCUBE, sel)) return;
    loopselxyz(
        discardchildren(c, true);
        emptyfaces(c);
    );
}

void delcube()
{
    if(noedit(false, true)) return;
    mpdelcube(sel, true);
}

void flipcube(cube &c, int d)
{
    swap(c.texture[d * 2], c.texture[d * 2 + 1]);
    c.faces[D[d]] = dflip(c.faces[D[d]]);
    c.faces[C[d]] = cflip(c.faces[C[d]]);
    c.faces[R[d]] = rflip(c.faces[R[d]]);
    if(!c.children) return;
    int bit = 1 << d;
    loopi(8) if(i & bit) swap(c.children[i], c.children[i - bit]);
    loopi(8) flipcube(c.children[i], d);
}

void mpflip(selinfo &sel, bool local)
{
    if(local && !announceedit(EDIT_FLIP, sel)) return;
    int d = dimension(sel.orient), zs = sel.s[d];
    if(!beginedit(sel)) return;
    loopxy(sel)
    {
        loop(z, zs) flipcube(blockcube(x, y, z, sel, sel.grid), d);
        loop(z, zs / 2)
        {
            cube &a = blockcube(x, y, z, sel, sel.grid);
            cube &b = blockcube(x, y, zs - z - 1, sel, sel.grid);
            swap(a, b);
        }
    }
    changed(sel);
}

void flip()
{
    if(noedit(false, true)) return;
    mpflip(sel, true);
}

void rotatequad(cube &a, cube &b, cube &c, cube &d)
{
    cube t = a;
    a = b;
    b = c;
    c = d;
    d = t;
}

void rotatecube(cube &c, int d)
{
    c.faces[D[d]] = cflip(mflip(c.faces[D[d]]));
    c.faces[C[d]] = dflip(mflip(c.faces[C[d]]));
    c.faces[R[d]] = rflip(mflip(c.faces[R[d]]));
    swap(c.faces[R[d]], c.faces[C[d]]);
    swap(c.texture[2 * R[d]], c.texture[2 * C[d] + 1]);
    swap(c.texture[2 * C[d]], c.texture[2 * R[d] + 1]);
    swap(c.texture[2 * C[d]], c.texture[2 * C[d] + 1]);
    if(!c.children) return;
    int row = 1 << R[d], col = 1 << C[d];
    for(int base = 0; base <= (1 << d); base += 1 << d)
        rotatequad(c.children[base + row], c.children[base], c.children[base + col], c.children[base + row + col]);
    loopi(8) rotatecube(c.children[i], d);
}

// One quarter turn of layer z of a square selection of side ss: every cube
// turns, then the cubes move round the rings.
static void rotatelayer(selinfo &sel, int z, int ss, int d)
{
    loopxy(sel) rotatecube(blockcube(x, y, z, sel, sel.grid), d);
    loop(i, ss / 2) loop(j, ss - 1 - 2 * i)
    {
        rotatequad(blockcube(ss - 1 - i, i + j, z, sel, sel.grid), blockcube(i + j, i, z, sel, sel.grid),
                   blockcube(i, ss - 1 - i - j, z, sel, sel.grid), blockcube(ss - 1 - i - j, ss - 1 - i, z, sel, sel.grid));
    }
}

void mprotate(int cw, selinfo &sel, bool local)
{
    if(local && !announceedit(EDIT_ROTATE, sel, cw)) return;
    int d = dimension(sel.orient);
    // Only the direction counts: seen from an even face the turn is the
    // other way round, and anything but a positive turn is three quarters.
    bool positive = cw > 0;
    if(!dimcoord(sel.orient)) positive = cw < 0;
    cw = positive ? 1 : -1;
    ivec oldsize = sel.s;
    int ss = max(sel.s[R[d]], sel.s[C[d]]);
    sel.s[R[d]] = sel.s[C[d]] = ss;
    // Squaring the area must not reach past the world's edge.
    if(!validsel(sel, local))
    {
        sel.s = oldsize;
        return;
    }
    if(!beginedit(sel)) return;
    loop(z, sel.s[D[d]]) loopi(cw > 0 ? 1 : 3) rotatelayer(sel, z, ss, d);
    changed(sel);
}

void rotate(int cw)
{
    if(noedit(false, true)) return;
    mprotate(cw, sel, true);
}
