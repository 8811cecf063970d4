// Stand-in for the renderer's vertex arrays until the renderer exists: no
// cell ever gets render data of its own, so there is nothing to release,
// rebuild or bound; an array that does exist (built by a test, say) keeps
// its vertices and indices in memory copies.
#include "neighbours.h"
#include "vtxarray.h"
#include "physics.h"

// Weak, so that the real definition replaces it at link time; the array
// list is not (a weak object with a destructor would be destroyed twice)
// and goes when the renderer defines it.
#define STANDIN __attribute__((weak))

vector<vtxarray *> valist;
STANDIN float loadprogress = 0;

STANDIN void destroyva(vtxarray *va, bool reparent) {}
// Rebuilt geometry gives every cell its shape anew.
STANDIN void allchanged(bool load) { resetclipplanes(); }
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
