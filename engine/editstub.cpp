// Stand-in for the world editor until it exists: never in edit mode, so
// nothing is selected, changed or undone, and no copy buffer is ever filled.
// Weak, so that the editor's definitions replace it at link time; the
// editor's texture list is not (a weak object with a destructor would be
// destroyed twice) and goes when the editor defines it.
#include "neighbours.h"
#include "world.h"

#define STANDIN __attribute__((weak))

struct selinfo
{
    int corner, cx, cxs, cy, cys;
    ivec o, s;
    int grid, orient;
};

STANDIN selinfo sel = { 0, 0, 0, 0, 0, ivec(0), ivec(0), 8, 0 };

STANDIN bool editmode = false;
static int nompeditstandin = 1;
STANDIN int &nompedit = nompeditstandin;
vector<ushort> texmru;

namespace EditingSystem
{
    STANDIN bool madeChanges = false;
}

STANDIN void tryedit() {}
STANDIN void cancelsel() {}
STANDIN void pruneundos(int maxremain) {}
STANDIN void cleanupblendmap() {}
STANDIN void freeeditinfo(editinfo *&e) { e = nullptr; }

STANDIN bool noedit(bool view, bool msg)
{
    if(editmode) return false;
    if(msg) conoutf(CON_ERROR, "operation only allowed in edit mode");
    return true;
}

// The entity type of a name; unknown names are reported and give type 0.
STANDIN int findtype(char *what)
{
    for(int i = 0; *entities::getname(i); i++) if(!strcmp(what, entities::getname(i))) return i;
    conoutf(CON_ERROR, "unknown entity type \"%s\"", what);
    return 0;
}

// The editor holds no variant indices yet, so compaction has nothing of its
// to renumber.
void compacteditvslots() {}
void compactmruvslots() {}
void filltexlist() {}
