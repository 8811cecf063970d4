// Generating the potentially visible sets of a map, testing one view cell
// and reporting the sets' sizes, as the editor's script functions call
// them. Delivered by the visibility generator; until it exists,
// pvsgenstub.cpp, which says it cannot.
#ifndef KORVEX_PVSGENSEAM_H
#define KORVEX_PVSGENSEAM_H

void genpvs(int viewcellsize);
void testpvs(int viewcellsize);
void pvsstats();

#endif
