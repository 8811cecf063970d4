// The water planes of a frame: sixteen slots, each holding the water tops
// of one height that the view shows, with the occlusion queries that let
// the water pass skip hidden planes.
#ifndef KORVEX_WATERPLANES_H
#define KORVEX_WATERPLANES_H

#include "cube.h"
#include "material.h"
#include "rendercull.h"

enum { MAXREFLECTIONS = 16 };

struct Reflection
{
    int height, depth, lastused;
    occludequery *query, *prevquery;
    vector<materialsurface *> matsurfs;

    Reflection() : height(-1), depth(0), lastused(0), query(nullptr), prevquery(nullptr) {}
};

extern Reflection reflections[MAXREFLECTIONS];
extern int &oqwater;

// A slot claimed in this frame that holds faces.
bool planeinuse(const Reflection &ref);
// Whether the plane's queries let it be seen.
bool planevisible(const Reflection &ref);
// The first slot of a height, or null.
Reflection *findreflection(int height);
// Appends a face rectangle of orient, moved by offset into its box.
void drawmaterial(int orient, int x, int y, int z, int csize, int rsize, float offset);

#endif
