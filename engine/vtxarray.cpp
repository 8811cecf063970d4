// The list of vertex arrays, and reading an array's geometry back from the
// memory copies that every array keeps.
#include "vtxarray.h"

vector<vtxarray *> valist;

bool readva(vtxarray *va, ushort *&edata, uchar *&vdata)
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
