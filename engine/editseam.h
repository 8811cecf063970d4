// The world editor as the rest of the program calls it: the edit selection
// that every edit operation and edit message carries, edit mode and its
// guard, undo, the copy buffers, the texture list the editor keeps, and the
// entity types by name. The editor delivers it; until it exists,
// editstub.cpp, where the client is never in edit mode.
#ifndef KORVEX_EDITSEAM_H
#define KORVEX_EDITSEAM_H

#include "cube.h"

// An edit selection: the corner and half-cube extents of the face under the
// cursor, the minimum corner in world units, the size in cubes of grid, and
// the selected face. A new one is all zero with grid 8.
struct selinfo
{
    int corner = 0;
    int cx = 0, cxs = 0, cy = 0, cys = 0;
    ivec o = ivec(0), s = ivec(0);
    int grid = 8, orient = 0;
};

struct editinfo;

extern selinfo sel;
extern bool editmode;
extern int &nompedit;
// The most recently used textures first.
extern vector<ushort> texmru;

namespace EditingSystem
{
    extern bool madeChanges;
}

void tryedit();
void cancelsel();
void pruneundos(int maxremain);
void cleanupblendmap();
// Frees a copy buffer and clears the pointer.
void freeeditinfo(editinfo *&e);
// True (and the operation refused) outside edit mode.
bool noedit(bool view, bool msg);
// The entity type of a name; an unknown name is reported and gives 0.
int findtype(char *what);

// Edit mode on or off (force: whatever the guards say), and the entity
// under the cursor, -1 when none.
void toggleedit(bool force);
extern int enthover;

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
