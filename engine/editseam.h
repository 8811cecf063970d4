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
// Refreshes the list of recently used textures.
void filltexlist();
// What variant compaction asks of the editor: renumber the indices its copy
// buffers and undo blocks hold (through compactvslot), then its texture list.
void compacteditvslots();
void compactmruvslots();

#endif
