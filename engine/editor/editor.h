// The world editor as the rest of the program calls it: the edit selection
// that every edit operation and edit message carries, edit mode and its
// guard, undo, the copy buffers, the texture list the editor keeps, and the
// entity types by name. The editor (octaedit.h and the files it lists)
// delivers it.
#ifndef KORVEX_EDITOR_H
#define KORVEX_EDITOR_H

#include "cube.h"

// A selection of s cubes of size grid from o, with the face orient under
// the cursor; the corner fields pick half cubes on that face (cx, cxs along
// R[d], cy, cys along C[d], in half-grid units) and the corner a corner push
// moves.
struct selinfo
{
    int corner;
    int cx, cxs, cy, cys;
    ivec o, s;
    int grid, orient;

    selinfo() : corner(0), cx(0), cxs(0), cy(0), cys(0), o(0, 0, 0), s(0, 0, 0), grid(8), orient(0) {}

    bool operator==(const selinfo &b) const
    {
        return corner == b.corner && cx == b.cx && cxs == b.cxs && cy == b.cy && cys == b.cys &&
               o == b.o && s == b.s && grid == b.grid && orient == b.orient;
    }
    bool operator!=(const selinfo &b) const { return !(*this == b); }
    int64_t cells() const { return int64_t(s.x) * s.y * s.z; }
};

struct editinfo;

// What one edit may cost, in cubes: its cells, every cube below them and
// those it splits off on the way. Applying the edit and rebuilding their
// render data takes some 2 us a cube, so the largest edit keeps a program
// busy for a few world-state periods at most, and takes under 1 MB.
enum { MAXEDITCUBES = 1 << 14 };
// The cubes a world may grow to by edits: splitting stops there (some
// 400 MB of cubes, far beyond any map made by hand).
enum { MAXWORLDCUBES = 1 << 23 };

// What rebuilding the whole world costs, in cubes: a remip walks every cube
// and every program then builds all its render data anew, showing its
// progress screen, and a map restart loads it all again. Beside its cubes
// that takes as long as WORLDREBUILD cubes (some 130 ms on a client, the
// demo map's remip), however small the world.
enum { WORLDREBUILD = 4 * MAXEDITCUBES };
int64_t wholeworldcost();

// Runs a received edit operation (EDIT_FACE .. EDIT_REMIP) on the world
// with local false, the copy and paste ones with the sender's copy buffer;
// a selection that is no selection of this world is refused (false), and
// each operation refuses one that costs more than MAXEDITCUBES.
bool replayedit(int op, selinfo &sel, int arg1, int arg2, int arg3, editinfo *&edit);
// What a copy buffer holds, as far as pasting it costs: its cells and the
// cubes of their subtrees; cubes is -1 when it is not known.
struct blockmeasure
{
    ivec s;
    int64_t cubes;

    blockmeasure() : s(0, 0, 0), cubes(-1) {}
};
// The copy buffer's (unknown without one).
blockmeasure measurecopy(const editinfo *e);
// What a copy of the selection made in this world now would hold.
blockmeasure measurecopying(const selinfo &sel);
// A buffer packed by packeditinfo; unknown when it does not unpack.
blockmeasure measurepacked(const uchar *inbuf, int inlen, int outlen);
// The cubes replaying an edit operation (EDIT_FACE .. EDIT_DELCUBE) with
// the selection and its arguments would work through in this world,
// MAXEDITCUBES + 1 when more. A paste works through the cells it covers
// and brings the cubes of its block; without the block's measure it, and a
// texture replacement across the whole world, count as the largest edit.
int64_t replaycost(int op, const selinfo &sel, int arg1, int arg2, int arg3, const blockmeasure *paste = nullptr);

extern selinfo sel;
extern bool editmode;
// The entity under the cursor, -1 for none.
extern int enthover;
extern int &nompedit;
// The most recently used textures first.
extern vector<ushort> texmru;

void tryedit();
// Lights what edits left stale once they pause (now: at once, as before a
// save); the arrays of what was lit are built again.
void relightedits(bool now);
void cancelsel();
void pruneundos(int maxremain);
void cleanupblendmap();
// Frees a copy buffer and clears the pointer.
void freeeditinfo(editinfo *&e);
// True (and the operation refused) outside edit mode.
bool noedit(bool view, bool msg);
// The entity type of a name; an unknown name is reported and gives 0.
int findtype(char *what);
// Refreshes the list of recently used textures.
void filltexlist();
// What variant compaction asks of the editor: renumber the indices its copy
// buffers and undo blocks hold (through compactvslot), then its texture list.
void compacteditvslots();
void compactmruvslots();

// Edit mode on or off (force: whatever the guards say).
void toggleedit(bool force);

// The editor's operations as the network replays them (local false), the
// local copy buffer and the packing of a copy buffer for the network.
extern editinfo *localedit;
void mpeditface(int dir, int mode, selinfo &sel, bool local);
void mpedittex(int tex, int allfaces, selinfo &sel, bool local);
void mpeditmat(int matid, int filter, selinfo &sel, bool local);
void mpflip(selinfo &sel, bool local);
void mpcopy(editinfo *&e, selinfo &sel, bool local);
void mppaste(editinfo *&e, selinfo &sel, bool local);
void mprotate(int cw, selinfo &sel, bool local);
void mpreplacetex(int oldtex, int newtex, bool insel, selinfo &sel, bool local);
void mpdelcube(selinfo &sel, bool local);
bool packeditinfo(editinfo *e, int &inlen, uchar *&outbuf, int &outlen);
bool unpackeditinfo(editinfo *&e, const uchar *inbuf, int inlen, int outlen);

#endif
