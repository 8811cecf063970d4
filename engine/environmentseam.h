// Water reflections and the sky as the world code and the client shell call
// them. Delivered by the environment renderer; until it exists,
// environmentstub.cpp: no reflections and no sky.
#ifndef KORVEX_ENVIRONMENTSEAM_H
#define KORVEX_ENVIRONMENTSEAM_H

void cleanreflections();
void cleanupsky();
// The material code of a material name, -1 for other names.
int findmaterial(const char *name);

#endif
