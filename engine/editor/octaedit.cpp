// The editor's selection and edit mode: the one global selection, the grid,
// the guard every edit passes, switching edit mode, and the selection
// commands of the scripts.
#include "octaedit.h"
#include "blendbrush.h"
#include "cube.h"
#include "editor.h"
#include "entedit.h"
#include "gamehooks.h"
#include "input.h"
#include "lighting.h"
#include "localplayer.h"
#include "octa.h"
#include "movement.h"
#include "gameprotocol.h"
#include "renderdata.h"
#ifdef CLIENT
#include "startup.h"
#endif

bool editmode = false;
selinfo sel, lastsel;
bool havesel = false, hmapsel = false;
int orient = 0, gridsize = 8, horient = 0, selchildcount = 0;
ivec cur(0, 0, 0), lastcur(0, 0, 0), cor(0, 0, 0), lastcor(0, 0, 0);
int dragstarts = 0;

// The setter runs after the value changes, so turning this on anchors a drag: the cursor cube,
// corner, grid and face are latched here and updateselection later measures against lastcur. A
// negative cor.x leaves the earlier anchor in place.
VARF(dragging, 0, 0, 1,
    if(!dragging || cor.x < 0) return;
    lastcur = cur;
    lastcor = cor;
    sel.grid = gridsize;
    sel.orient = orient;
    dragstarts++;
);

// A move starts only with the cursor on the selection. Adding 1 rejects the cube just past the far
// side, whose corner lies on pointinsel's inclusive bound: a selection from 0 to 16 would accept
// 16 but refuses 17.
VARF(moving, 0, 0, 1,
    if(!moving) return;
    vec v(cur.x, cur.y, cur.z);
    if(!pointinsel(sel, v.add(1))) moving = 0;
    else havesel = false;
);

// The grid stays at most half the world's edge, the limit validsel sets: in a world of 1024, power
// 12 gives 4096, cut to 512. During a drag gridsize is left alone, because the selection already
// took its grid.
VARF(gridpower, 0, 3, 12,
    if(dragging) return;
    gridsize = 1 << gridpower;
    if(gridsize >= worldsize) gridsize = worldsize / 2;
    cancelsel();
);

VAR(passthroughsel, 0, 0, 1);
VAR(editing, 1, 0, 0);
VAR(selectcorners, 0, 0, 1);
VARF(hmapedit, 0, 0, 1, horient = sel.orient);
VAR(gridlookup, 0, 0, 1);
VAR(passthroughcube, 0, 1, 1);
VAR(selectionsurf, 0, 0, 1);

// Tests run in order, and later ones rely on earlier ones: the grid must be known to be positive
// before the origin is divided by it, and the extents sound before the cells are counted.
bool validsel(const selinfo &s, bool msg)
{
    const char *why = nullptr;
    if(s.grid <= 0 || s.grid > worldsize / 2 || (s.grid & (s.grid - 1))) why = "bad grid size";
    else if(s.orient < 0 || s.orient > 5) why = "bad face";
    else if(s.corner < 0 || s.corner > 3 || s.cx < 0 || s.cx > 1 || s.cy < 0 || s.cy > 1 ||
            s.cxs < 0 || s.cys < 0 || s.cxs > 2 * worldsize || s.cys > 2 * worldsize)
        why = "bad corner selection";
    else loopi(3)
    {
        // The sum is 64-bit so that a huge extent cannot wrap round and pass. With grid 8 in a
        // world of 1024, origin 1016 fits one cube (1024) but not two (1032).
        if(s.s[i] <= 0 || s.o[i] < 0 || s.o[i] % s.grid || int64_t(s.o[i]) + int64_t(s.s[i]) * s.grid > worldsize)
        {
            why = "selection outside the world";
            break;
        }
    }
    if(!why && s.cells() > MAXEDITCUBES) why = "selection too large";
    if(why && msg) conoutf(CON_ERROR, "%s", why);
    return !why;
}

// x and y run across the face and z counts inward from it. With three layers of grid 8, a far face
// starts z at offset 16 and reaches 0 at z = 2. Nothing is clamped: mpeditface asks for the layer
// behind a one-layer selection.
ivec blockcell(int x, int y, int z, const block3 &b)
{
    int d = dimension(b.orient), dc = dimcoord(b.orient);
    ivec s(d, x * b.grid, y * b.grid, dc * (b.s[d] - 1) * b.grid);
    s.add(b.o);
    if(dc) s[d] -= z * b.grid;
    else s[d] += z * b.grid;
    return s;
}

cube &blockcube(int x, int y, int z, const block3 &b, int rgrid)
{
    ivec s = blockcell(x, y, z, b);
    return lookupcube(s.x, s.y, s.z, rgrid);
}

// Returns true when the edit must be refused. Passing view, or having entities selected, skips the
// visibility test.
bool noedit(bool view, bool msg)
{
    if(!editmode)
    {
        if(msg) conoutf(CON_ERROR, "operation only allowed in edit mode");
        return true;
    }
    if(view || haveselent()) return false;
    // The selection's bounding sphere: its centre, and the largest half extent.
    vec half(sel.s.x, sel.s.y, sel.s.z);
    half.mul(float(sel.grid) / 2.0f);
    vec centre = vec(sel.o.x, sel.o.y, sel.o.z).add(half);
    bool viewable = isvisiblesphere(max(half.x, max(half.y, half.z)), centre) != 3;
    if(!viewable && msg) conoutf(CON_ERROR, "selection not in view");
    return !viewable;
}

void cubecancel()
{
    havesel = false;
    moving = dragging = hmapedit = passthroughsel = 0;
    forcenextundo();
}

void cancelsel()
{
    cubecancel();
    entcancel();
}

void toggleedit(bool force)
{
#ifdef CLIENT
    if(player && player->state != CS_ALIVE && player->state != CS_DEAD && player->state != CS_EDITING) return;
    if(editmode)
    {
        editmode = false;
        if(player)
        {
            player->state = player->editstate;
            player->o.z -= player->eyeheight;
            entinmap(player, false);
        }
    }
    else if(game::allowedittoggle())
    {
        editmode = true;
        if(player)
        {
            // Leaving edit mode restores this state, so a player who entered dead comes out dead.
            player->editstate = player->state;
            player->state = CS_EDITING;
        }
    }
    else return;
    cancelsel();
    stoppaintblendmap();
    keyrepeat(editmode);
    entediting = editing = editmode ? 1 : 0;
    if(fullbright) initlights();
    if(!force) game::edittoggled(editmode);
#else
    (void)force;
#endif
}

void reorient()
{
    sel.cx = 0;
    sel.cy = 0;
    int d = dimension(orient);
    // The corner range counts half cubes, so three cubes give 6. A full range is even and starts
    // at 0, which lets mpeditface keep its whole-cube mode.
    sel.cxs = sel.s[R[d]] * 2;
    sel.cys = sel.s[C[d]] * 2;
    sel.orient = orient;
}

void selextend()
{
    if(noedit(true, true)) return;
    loopi(3)
    {
        if(cur[i] < sel.o[i])
        {
            // The size grows before the origin moves, since it needs the old origin: from 16 back
            // to 0 at grid 8 adds two cubes and the far side stays put.
            sel.s[i] += (sel.o[i] - cur[i]) / sel.grid;
            sel.o[i] = cur[i];
        }
        else if(cur[i] >= sel.o[i] + sel.s[i] * sel.grid)
        {
            sel.s[i] = (cur[i] - sel.o[i]) / sel.grid + 1;
        }
    }
}

void updateselection()
{
    sel.o.x = min(lastcur.x, cur.x);
    sel.o.y = min(lastcur.y, cur.y);
    sel.o.z = min(lastcur.z, cur.z);
    // Both end cubes belong to the selection, hence the 1: anchor 32 and cursor 8 at grid 8 give
    // four cubes.
    sel.s.x = abs(lastcur.x - cur.x) / sel.grid + 1;
    sel.s.y = abs(lastcur.y - cur.y) / sel.grid + 1;
    sel.s.z = abs(lastcur.z - cur.z) / sel.grid + 1;
}

void pushsel(int dir)
{
    if(noedit(moving != 0, true)) return;
    int d = dimension(orient);
    // A positive dir pushes into the face, so it lowers the coordinate on a far face.
    int64_t s = int64_t(dimcoord(orient) ? -int64_t(dir) : int64_t(dir)) * sel.grid, to = sel.o[d] + s;
    // A selection pushed wholly out of the world would have every edit
    // clamped onto the border cells.
    if(to < -int64_t(sel.s[d]) * sel.grid || to >= worldsize) return;
    sel.o[d] = int(to);
#ifdef CLIENT
    if(selectionsurf == 1 && player)
    {
        player->o[d] += float(s);
        player->resetinterp();
    }
#endif
}

bool pointinsel(const selinfo &sel, const vec &o)
{
    loopi(3) if(!(o[i] >= sel.o[i] && o[i] <= sel.o[i] + sel.s[i] * sel.grid)) return false;
    return true;
}

// Adds the leaf cubes overlapping the selection to selchildcount without resetting it, so the
// caller must zero it first. Cubes that merely touch the selection do not count.
void countselchild(cube *c, const ivec &cor, int size)
{
    ivec ss = ivec(sel.s).mul(sel.grid);
    loopi(8)
    {
        ivec o(i, cor, size);
        bool overlaps = true;
        loopk(3) if(o[k] >= sel.o[k] + ss[k] || o[k] + size <= sel.o[k]) overlaps = false;
        if(!overlaps) continue;
        if(c[i].children) countselchild(c[i].children, o, size / 2);
        else selchildcount++;
    }
}

void normalizelookupcube(int x, int y, int z)
{
    ivec p(x, y, z);
    if(lusize > gridsize)
    {
        // Steps from the large cube's corner to the grid cell holding the point: corner 0, grid 8
        // and point 37 give 32.
        loopi(3) lu[i] += gridsize * ((p[i] - lu[i]) / gridsize);
    }
    else if(lusize < gridsize)
    {
        // The mask rounds down to the grid, which works because gridsize is a power of two: 44 at
        // grid 16 becomes 32.
        loopi(3) lu[i] &= ~(gridsize - 1);
    }
    lusize = gridsize;
}

void editmoveplane(const vec &o, const vec &ray, int d, float off, vec &handle, vec &dest, bool first)
{
#ifdef CLIENT
    vec from = camera1 ? camera1->o : vec(0.0f);
#else
    vec from(0.0f);
#endif
    // A ray parallel to the plane never meets it; handle and dest then keep their values.
    if(ray[d] == 0) return;
    float dist = (off - from[d]) / ray[d];
    dest = vec(ray).mul(dist).add(from);
    // The first call records how far the hit point lies from o. The caller must keep handle for
    // later calls, so that the object follows the cursor without jumping to it.
    if(first) handle = vec(dest).sub(o);
    dest.sub(handle);
}
