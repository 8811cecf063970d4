// Stand-in for the world editor until it exists: never in edit mode, so
// nothing is selected, changed or undone, and no copy buffer is ever filled.
#include "editseam.h"
#include "entities.h"

selinfo sel;

bool editmode = false;
static int nompeditstandin = 1;
int &nompedit = nompeditstandin;
vector<ushort> texmru;

namespace EditingSystem
{
    bool madeChanges = false;
}

void tryedit() {}
void cancelsel() {}
void pruneundos(int maxremain) {}
void cleanupblendmap() {}
void freeeditinfo(editinfo *&e) { e = nullptr; }

bool noedit(bool view, bool msg)
{
    if(editmode) return false;
    if(msg) conoutf(CON_ERROR, "operation only allowed in edit mode");
    return true;
}

int findtype(char *what)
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
