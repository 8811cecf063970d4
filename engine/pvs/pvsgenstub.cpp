// Stand-in for the visibility generator until it exists: no sets are made,
// and saying so is all a request gets.
#include "cube.h"
#include "iengine.h"
#include "pvsgenseam.h"

void genpvs(int viewcellsize) { conoutf(CON_ERROR, "visibility sets cannot be generated yet"); }
void testpvs(int viewcellsize) { conoutf(CON_ERROR, "visibility sets cannot be generated yet"); }
void pvsstats() {}
