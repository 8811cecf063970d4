// Generating the potentially visible sets of a map, testing one view cell
// and reporting the sets' sizes, as the editor's script functions call
// them (pvsgen.cpp and pvs.cpp).
#ifndef KORVEX_PVSBUILD_H
#define KORVEX_PVSBUILD_H

// viewcellsize is the largest view cell; 0 or less means 32.
void genpvs(int viewcellsize);
// Computes the view cell of that size (its highest bit; 0 or less means 32)
// at the camera and locks it as the current one.
void testpvs(int viewcellsize);
void pvsstats();

#endif
