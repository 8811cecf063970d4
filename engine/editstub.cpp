// Stand-in for the world editor until it exists: never in edit mode, so
// nothing is selected, changed or undone, and no copy buffer is ever filled.
#include "editseam.h"
#include "entities.h"

selinfo sel;

editinfo *localedit = nullptr;
int enthover = -1;
void toggleedit(bool force) {}

// Edits replayed from the network change nothing, and there is never a
// copy buffer to pack or unpack.
void mpeditface(int dir, int mode, selinfo &sel, bool local) {}
void mpedittex(int tex, int allfaces, selinfo &sel, bool local) {}
void mpeditmat(int matid, int filter, selinfo &sel, bool local) {}
void mpflip(selinfo &sel, bool local) {}
void mpcopy(editinfo *&e, selinfo &sel, bool local) {}
void mppaste(editinfo *&e, selinfo &sel, bool local) {}
void mprotate(int cw, selinfo &sel, bool local) {}
void mpreplacetex(int oldtex, int newtex, bool insel, selinfo &sel, bool local) {}
void mpdelcube(selinfo &sel, bool local) {}
bool packeditinfo(editinfo *e, int &inlen, uchar *&outbuf, int &outlen) { return false; }
bool unpackeditinfo(editinfo *&e, const uchar *inbuf, int inlen, int outlen) { return false; }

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
