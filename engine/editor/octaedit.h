// The world editor: the selection that every edit operation carries, edit
// mode and its guard, change tracking with undo and redo, copy buffers and
// their packing for other players, and the cube, texture, material and
// height-map edits. Everything here runs on the main thread.
//
// An edit operation is a function mpNAME(..., selinfo &sel, bool local):
// with local set it is announced to the other players first (the game's
// edit trigger), then it takes an undo block, changes the cells and reports
// the changed box, which rebuilds the render data at once.
#ifndef KORVEX_OCTAEDIT_H
#define KORVEX_OCTAEDIT_H

#include "cube.h"
#include "editor.h"
#include "octa.h"

struct VSlot;

// ---------------------------------------------------------------------------
// Selections (octaedit.cpp)

// Whether a selection (from a script or a peer) lies in the world with
// sizes the edits can walk: grid a power of two no larger than half the
// world, o on the grid, at least one cell and no more than MAXEDITCUBES,
// and the corner fields in their ranges. Reports why with msg.
bool validsel(const selinfo &sel, bool msg);

extern selinfo lastsel;
extern bool havesel, hmapsel;
extern int orient, gridsize, horient, selchildcount;
extern ivec cur, lastcur, cor, lastcor;
// How many drags have started: a click that begins and ends between two
// frames still selects what it was over.
extern int dragstarts;

extern int &dragging, &moving, &gridpower, &passthroughsel, &editing, &selectcorners, &hmapedit,
    &gridlookup, &passthroughcube, &selectionsurf;

// The corner of cell (x, y, z) of a block's walk (below), and the world's
// cube there of size rgrid (split out when positive, else the cube holding
// the cell).
ivec blockcell(int x, int y, int z, const struct block3 &b);
cube &blockcube(int x, int y, int z, const struct block3 &b, int rgrid);

// The walk of every cube edit: layers from the selected face inward, rows
// along C[d], columns along R[d]; the bounds are read again on every step.
#define loopxy(b) \
    loop(y, (b).s[C[dimension((b).orient)]]) loop(x, (b).s[R[dimension((b).orient)]])
#define loopxyz(b, r, f) \
    { \
        loop(z, (b).s[D[dimension((b).orient)]]) loopxy(b) \
        { \
            cube &c = blockcube(x, y, z, b, r); \
            f; \
        } \
    }
#define loopselxyz(f) \
    { \
        if(beginedit(sel)) \
        { \
            loopxyz(sel, sel.grid, f); \
            changed(sel); \
        } \
    }

void cubecancel();
void reorient();
void selextend();
void updateselection();
void pushsel(int dir);
bool pointinsel(const selinfo &sel, const vec &o);
void countselchild(cube *c, const ivec &cor, int size);
void normalizelookupcube(int x, int y, int z);
void editmoveplane(const vec &o, const vec &ray, int d, float off, vec &handle, vec &dest, bool first);
// The per-frame cursor update (the first half of the cursor display,
// editcursor.cpp), telling the display whether the cursor is hidden this
// frame and whether it rests on an entity; and the cursor and selection
// display the renderer's HUD pass calls in edit mode (editdisplay.cpp). The
// client has them.
struct editcursorview
{
    bool hidden = false, hovering = false;
};
editcursorview updateeditcursor();
void rendereditcursor();
// The column of recently used textures the HUD shows for a few seconds
// after a texture is stepped (texpanel.cpp, client).
void rendertexturepanel(int w, int h);

// ---------------------------------------------------------------------------
// Change tracking, undo and redo (octaundo.cpp)

// A block of cubes: the header, then size() cubes in the walk order.
struct block3
{
    ivec o, s;
    int grid, orient;

    block3() {}
    block3(const selinfo &sel) : o(sel.o), s(sel.s), grid(sel.grid), orient(sel.orient) {}

    cube *c() { return (cube *)(this + 1); }
    const cube *c() const { return (const cube *)(this + 1); }
    int size() const { return s.x * s.y * s.z; }
};

// One entity of an entity undo step.
struct undoent
{
    int i;
    entity e;
};

// One undo step: numents entity records, or (numents 0) a block with one
// int per cube after it, the size of the cube actually found at that cell.
struct undoblock
{
    undoblock *prev, *next;
    int size, timestamp, numents;
    // The page set (lightpageset) the cubes' surfaces name.
    int pageset;
    // World boxes (minimum, maximum; numrelit pairs) of the cells outside
    // the block that were lit again while the step's edit stood: their
    // light is the edit's, so swapping the step makes it stale again. While
    // awaitslight, the next relight's cells are added.
    ivec *relit;
    int numrelit;
    bool awaitslight;

    // A fresh step of numents entity records (0: a block).
    void init(int ents)
    {
        prev = next = nullptr;
        size = timestamp = 0;
        numents = ents;
        pageset = 0;
        relit = nullptr;
        numrelit = 0;
        awaitslight = !ents;
    }

    block3 *block() { return (block3 *)(this + 1); }
    int *gridmap()
    {
        block3 *ub = block();
        return (int *)(ub->c() + ub->size());
    }
    undoent *ents() { return (undoent *)(this + 1); }
};

struct undolist
{
    undoblock *first, *last;

    undolist() : first(nullptr), last(nullptr) {}
    bool empty() const { return !first; }
    void add(undoblock *u);
    undoblock *popfirst();
    undoblock *poplast();
};

extern undolist undos, redos;
extern int totalundos;
extern bool haschanged;
extern int &undomegs;

// With light, the copies keep their cells' surfaces (an undo step's do).
void copycube(const cube &src, cube &dst, bool light = false);
void blockcopy(const block3 &s, int rgrid, block3 *b, bool light = false);
// A block with s's header and room for its cubes, not yet filled.
block3 *newblock(const block3 &s);
block3 *blockcopy(const block3 &s, int rgrid);
void freeblock(block3 *b, bool alloced = true);
void selgridmap(const selinfo &sel, int *g);
undoblock *newundocube(const selinfo &s);
void addundo(undoblock *u);
void pruneundos(int maxremain = 0);
// False when the selection is too large to record: the edit must not run.
bool makeundoex(const selinfo &s);
// The undo block of an edit's own selection (a replayed edit's is not
// the local user's).
bool makeundo(const selinfo &s);
// While one lives, edits take no undo blocks (their size is still
// checked): an edit replayed from another player is not the local user's to
// undo, nor are the edits that carry an undo step to the other players.
struct undopause
{
    bool was;
    undopause();
    ~undopause();
};
void forcenextundo();
// The selection of a block's cells (its corner fields 0).
selinfo blockselection(const block3 &b);
void freeundo(undoblock *u);
// True when the cubes came back with their light.
bool pasteundo(undoblock *u);
// The cubes of sel changed: their render data goes, and (relight) their
// light goes stale, to be lit again soon after.
void changed(const block3 &sel, bool commit = true, bool relight = true);
// The arrays over world boxes (minimum, maximum) are built again at the
// next commit: the light there changed, not the cubes.
void readyarrays(const vector<ivec> &boxes);
void commitchanges(bool force = false);
void swapundo(undolist &a, undolist &b, const char *s);

// The light of an edited world (editlight.cpp): before the cubes of a box
// change, the merged faces near it give way to their cells' own faces,
// which keep their light; each commit has what it left stale lit again
// once the edits pause (relightedits, editor.h).
void prepareedit(const block3 &b);
void relightsoon();
// A relight after edits lit the cells relit (world boxes, minimum and
// maximum): the steps that await it keep those outside their blocks.
void keeprelit(const vector<ivec> &relit);
// The cells u keeps as lit for its edit go stale again once its block is
// swapped: they are lit anew for the cubes the block put back.
void staleagain(undoblock *u);
void editundo();
void editredo();

// ---------------------------------------------------------------------------
// Undo in a world shared with other players (octaundoshare.cpp)

// The edits that carry a cube undo step to the other players: with clear
// the selection's cells emptied, then the packed block (unpacked length,
// bytes) pasted over them.
struct sharededits
{
    selinfo sel;
    bool clear = false;
    int unpacked = 0, len = 0;
    uchar *packed = nullptr;

    sharededits() {}
    ~sharededits() { delete[] packed; }
    sharededits(const sharededits &) = delete;
    sharededits &operator=(const sharededits &) = delete;
};

// Gives the cells of u's block what u holds, as the edits it fills in give
// them to every other player, and returns the block of the cells as they
// were, for the other list; none when the step cannot travel that way (too
// large to send, or a material that a plain paste could not carry), the
// world then as it was.
undoblock *sharedswap(undoblock *u, sharededits &edits);
// What every program does with a step that travelled (the block of the
// step's cubes, and the size each was found at): each cell gets its cube,
// or its part of the larger cube it lay in, empty cells too; then each such
// larger cube that the world still holds split as the step's edit left it
// (no other edit changed any of it) is put back whole. With light, the
// cubes put back take the light the step kept of them. True when every
// larger cube went back whole.
bool putbackstep(const block3 &b, const int *sizes, bool light);

// ---------------------------------------------------------------------------
// The cost of an edit (editcost.cpp)

// The cubes an edit of a block works through (its cells, every cube below
// them and those that splitting larger cubes down to the grid makes), and
// how many of them the split creates; both stop counting past limit.
struct editcost
{
    int64_t cubes, created;
};
editcost measureedit(const block3 &b, int64_t limit);
// Whether an edit of the block, bringing extra cubes of its own (a pasted
// block's), stays within MAXEDITCUBES and leaves the world within
// MAXWORLDCUBES; says why not.
bool affordableedit(const block3 &b, int64_t extra = 0);
// The cubes of a copied block, counting stopped past limit.
int64_t blockcubes(const block3 &b, int64_t limit);
// The first step of every cube edit: the cost check, then the undo block.
bool beginedit(const selinfo &sel);

// An operation made here (EDIT_FACE .. EDIT_DELCUBE) announced to the
// other players, unless replaying it would cost more than MAXEDITCUBES:
// false then (said on the console), and the operation does nothing.
bool announceedit(int op, const selinfo &sel, int arg1 = 0, int arg2 = 0, int arg3 = 0);

// ---------------------------------------------------------------------------
// Copy, paste and packing for the network (octacopy.cpp)

struct editinfo
{
    block3 *copy;
    // Set for an undo step that another player sent: the size of the cube
    // the step found at each cell, which copy holds whole. Pasted, every
    // cell goes back as that cube, empty ones too, where the step was taken.
    int *sizes;

    editinfo() : copy(nullptr), sizes(nullptr) {}
};

extern vector<editinfo *> editinfos;

enum
{
    MAXPACKEDCUBES = 1 << 24,
    MAXPACKBOUND = 1 << 20,
    MAXPACKEDBYTES = 1 << 16
};

void copy();
void paste();
void pastehilite();
void packcube(const cube &c, vector<uchar> &buf);
// Packs an undo step for the other players: the cells as a plain paste at
// the step's grid puts them down, all that a program knowing only plain
// pastes reads, then the step itself, which the others put back by the
// rule of putbackstep.
bool packundostep(const block3 &cells, undoblock *u, int &inlen, uchar *&outbuf, int &outlen);

// ---------------------------------------------------------------------------
// Cube edits (octacubeedit.cpp)

extern int &invalidcubeguard;

uint dflip(uint face);
uint cflip(uint face);
uint rflip(uint face);
uint mflip(uint face);
void pushedge(uchar &edge, int dir, int dc);
void linkedpush(cube &c, int d, int x, int y, int dc, int dir);
uchar getmaterial(cube &c);
void editface(int dir, int mode);
void delcube();
void flipcube(cube &c, int d);
void flip();
void rotatequad(cube &a, cube &b, cube &c, cube &d);
void rotatecube(cube &c, int d);
void rotate(int cw);

// ---------------------------------------------------------------------------
// Texture and material edits (octatexedit.cpp)

extern int curtexindex, lasttex, lasttexmillis, texpaneltimer, reptex;
extern selinfo repsel;
extern VSlot *editingvslot;
extern int &allfaces, &usevdelta;

void edittexcube(cube &c, int tex, int orient, bool &findrep);
void edittex(int i, bool save = true);
void edittex_(int dir);
void gettex();
void getcurtex();
void getseltex();
void gettexname(int tex, int subslot);
void tofronttex();
void replacetexcube(cube &c, int oldtex, int newtex);
void replace(bool insel);
VSlot *remapvslot(int index, const VSlot &ds);
void mpeditvslot(VSlot &ds, int allfaces, selinfo &sel, bool local);
void setmat(cube &c, uchar mat, uchar matmask, uchar filtermat, uchar filtermask);
void editmat(const char *name, const char *filtername);

// ---------------------------------------------------------------------------
// Height-map brushes (octahmap.cpp)

extern int brush[64][64];
extern int brushminx, brushminy, brushmaxx, brushmaxy;
extern bool paintbrush;
extern vector<int> htextures;
extern int &brushx, &brushy;

void clearbrush();
void brushvert(int x, int y, int v);
void edithmap(int dir, int mode);
namespace hmap
{
    void run(int dir, int mode);
}

#endif
