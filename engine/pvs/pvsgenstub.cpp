// Stand-in for the visibility generator until it exists: no sets are made,
// and saying so is all a request gets.
#include "notbuilt.h"
#include "pvsgenseam.h"

void genpvs(int viewcellsize) { notbuilt("genpvs", KORVEX_MISSING_pvsgen); }
void testpvs(int viewcellsize) { notbuilt("testpvs", KORVEX_MISSING_pvsgen); }
void pvsstats() { notbuilt("pvsstats", KORVEX_MISSING_pvsgen); }
