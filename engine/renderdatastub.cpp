// Stand-in for the renderer's vertex arrays until the renderer exists: no
// cell ever gets render data of its own, so there is nothing to release,
// rebuild or bound; an array that does exist (built by a test, say) keeps
// its vertices and indices in memory copies.
#include "neighbours.h"
#include "vtxarray.h"

// Weak, so that the real definition replaces it at link time; the array
// list is not (a weak object with a destructor would be destroyed twice)
// and goes when the renderer defines it.
#define STANDIN __attribute__((weak))

vector<vtxarray *> valist;
STANDIN float loadprogress = 0;

STANDIN void destroyva(vtxarray *va, bool reparent) {}
STANDIN void allchanged(bool load) {}
STANDIN int vtxarraymerges(const vtxarray *va) { return 0; }
STANDIN void updatevabb(vtxarray *va, bool force) {}

// This array's part of the memory copies.
STANDIN bool readva(vtxarray *va, ushort *&edata, uchar *&vdata)
{
    int numindices = 0;
    loopi(va->texs) numindices += va->eslist[i].length[1];
    if(!va->vdata || !va->edata || !va->verts || !numindices) return false;
    edata = new ushort[numindices];
    memcpy(edata, va->edata, numindices * sizeof(ushort));
    vdata = new uchar[va->verts * sizeof(vertex)];
    memcpy(vdata, &va->vdata[va->voffset], va->verts * sizeof(vertex));
    return true;
}

// What the editor needs of the renderer until it exists (not weak: each goes
// when the renderer defines it). Every selection counts as in view, and
// there is nothing to rebuild after an edit.
#include "octaedit.h"

vec camdir(0, 1, 0);
VAR(outline, 0, 0, 1);
int isvisiblesphere(float rad, const vec &cv) { return 0; }
void octarender() {}
void updatevabbs(bool force) {}
void invalidatepostfx() {}
void recalc() { allchanged(true); }
void genpvs(int viewcellsize) {}
void testpvs(int viewcellsize) {}
void pvsstats() {}
