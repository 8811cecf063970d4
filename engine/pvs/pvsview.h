// The visibility sets as the renderer asks them each view: the view cell of
// the camera, and whether a world box or a water plane is certainly hidden
// from it. Without sets (or with pvs 0) nothing is hidden.
#ifndef KORVEX_PVSVIEW_H
#define KORVEX_PVSVIEW_H

#include "cube.h"
#include "pvs.h"

extern int &usepvs, &usewaterpvs;

// Makes the view cell that holds p the current one (none outside the world
// or where the sets have no cell); a locked view cell stays current instead.
void setviewcell(const vec &p);
// The box from bborigin (inclusive) to bborigin + bbsize (exclusive) is
// hidden from the current view cell.
bool pvsoccluded(const ivec &bborigin, const ivec &bbsize);
bool waterpvsoccluded(int height);

#endif
