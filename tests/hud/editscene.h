// What the editor's display tests put in front of the camera: a selection
// of whole cubes, and world entities in the storage (freed with it).
#ifndef KORVEX_TEST_EDITSCENE_H
#define KORVEX_TEST_EDITSCENE_H

#include "cube.h"
#include "editor.h"
#include "entities.h"
#include "octa.h"
#include "octaedit.h"

namespace editscene
{
    // s cubes of grid from o, on face orient, every half cube chosen.
    inline void selectcubes(const ivec &o, const ivec &s, int grid, int orient)
    {
        int d = dimension(orient);
        sel.o = o;
        sel.s = s;
        sel.grid = grid;
        sel.orient = orient;
        sel.cx = sel.cy = 0;
        sel.cxs = 2 * s[R[d]];
        sel.cys = 2 * s[C[d]];
        havesel = true;
    }

    inline extentity &addentity(int type, const vec &o, int a1 = 0, int a2 = 0, int a3 = 0, int a4 = 0)
    {
        extentity *e = new extentity;
        e->type = type;
        e->o = o;
        e->attr1 = a1;
        e->attr2 = a2;
        e->attr3 = a3;
        e->attr4 = a4;
        e->attr5 = 0;
        entities::storage.add(e);
        return *e;
    }
}

#endif
