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
    uint tex, refracttex;
    int height, depth, lastupdate, lastused;
    glmatrixf projmat;
    occludequery *query, *prevquery;
    vector<materialsurface *> matsurfs;

    Reflection()
        : tex(0), refracttex(0), height(-1), depth(0), lastupdate(0), lastused(0), query(nullptr), prevquery(nullptr)
    {
        projmat.identity();
    }
};

extern Reflection reflections[MAXREFLECTIONS];
extern int &oqwater;

// The side of the reflection and refraction textures.
int reflectionsize();
// The textures of a slot claimed while the views that fill them are on.
void genreflectiontextures(Reflection &ref);
// The frame buffer the textures are attached to, 0 before the first.
uint reflectionframebuffer();
// The window the frame is drawn into, as its viewport gives it.
void windowsize(int &w, int &h);
// Frees the textures, the frame buffer and its depth buffer.
void cleanreflectiontextures();
// Whether the views that fill the textures run: the shader path only.
bool drawingwaterviews();
// Loads the slot's projection into texture space into the current matrix,
// taken again when the slot was rendered this frame and init is set.
void setprojtexmatrix(Reflection &ref, bool init);

// Counts the collections of planes, one per frame: slots claimed and
// rendered in this frame hold it.
extern int planeframe;
// A slot claimed in this frame that holds faces.
bool planeinuse(const Reflection &ref);
// Whether the plane's queries let it be seen.
bool planevisible(const Reflection &ref);
// The first slot of a height, or null.
Reflection *findreflection(int height);
// Appends a face rectangle of orient, moved by offset into its box.
void drawmaterial(int orient, int x, int y, int z, int csize, int rsize, float offset);
// Corner k, in drawing order, of the face rectangle drawmaterial draws.
vec materialcorner(int orient, const ivec &o, int csize, int rsize, float offset, int k);

#endif
