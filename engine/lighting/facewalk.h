// The walk over the world faces inside a box that blob shadows and decals
// share: whole subtrees outside the box are pruned by an integer test, a
// parent whose side is one flat face stands for all its children's faces on
// that side, and each visible face is handed to the caller's face step.
#ifndef KORVEX_FACEWALK_H
#define KORVEX_FACEWALK_H

#include "cube.h"
#include "octa.h"

// The faces of one of the root cells (which carry no masks of the
// vertex-array builder) that can be seen, less those in avoid.
uchar rootvisiblefaces(const cube &c, const ivec &co, int size, bool solid, uchar avoid);
// The corners of a cell its faces in mask use, as calcvert gives them.
void facecorners(const cube &c, const ivec &co, int size, uchar mask, bool solid, vec *v);

// Hands every visible face of the cells cu[0..7] (children of side size of
// the cell at o) inside the box bbo, bbs to step.face(cell, origin, size,
// orient, corners, full), full for a face that is a whole flat square.
template<class Step>
void walkfaces(Step &step, cube *cu, const ivec &o, int size, const uchar *vismasks, uchar avoid, const ivec &bbo,
               const ivec &bbs)
{
    uchar touching = octantrectangleoverlap(o, size, bbo, bbs);
    loopi(8)
    {
        if(!(touching & (1 << i))) continue;
        cube &c = cu[i];
        ivec co(i, o, size);
        if(c.children)
        {
            uchar visclip = c.vismask & c.clipmask & ~avoid;
            if(visclip)
            {
                vec v[8];
                facecorners(c, co, size, visclip, true, v);
                loopj(6) if(visclip & (1 << j)) step.face(c, co, size, j, v, true);
            }
            if(c.vismask & ~avoid) walkfaces(step, c.children, co, size >> 1, c.vismasks, avoid | visclip, bbo, bbs);
            continue;
        }
        bool solid = (c.material & MATF_VOLUME) == MAT_GLASS;
        uchar vismask = vismasks ? vismasks[i] & ~avoid : rootvisiblefaces(c, co, size, solid, avoid);
        if(!vismask) continue;
        vec v[8];
        facecorners(c, co, size, vismask, solid, v);
        loopj(6) if(vismask & (1 << j))
            step.face(c, co, size, j, v, solid || (flataxisface(c, j) && faceedges(c, j) == F_SOLID));
    }
}

#endif
