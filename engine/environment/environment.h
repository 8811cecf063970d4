// Materials, water, the sky and the environment maps made from the world, as
// the world code and the client shell call them, delivered by the
// environment renderer.
#ifndef KORVEX_ENVIRONMENT_H
#define KORVEX_ENVIRONMENT_H

#include "cube.h"

void cleanreflections();
void cleanupsky();
// What the vertex-array builder needs: the environment maps rendered from
// the loaded world, and the name of the sky box whose cube map they fall
// back on (the last one the map's settings gave that was accepted).
void genenvmaps();
const char *skyenvmapname();
// One environment map of edge 2^size drawn from o (blur 0, 1 or 2), as a GL
// cube-map texture.
uint genenvmap(const vec &o, int size, int blur);

// What the editor needs: material surfaces of the arrays made from start
// on; the material volume display; the code of a material name (-1 unknown).
void setupmaterials(int start = 0, int len = 0);
extern int &showmat;
// The material code of a material name, -1 for other names.
int findmaterial(const char *name);

// What the camera's projection services need of a water view being drawn:
// reflected, or refracted below (-1) or above (1) the plane at reflectz
// (1e16 for none); fogging under the surface through fogmatrix and its
// inverse; clipped at the plane through clipmatrix while reflectclip is set.
extern bool reflecting, fogging;
extern int refracting;
extern float reflectz;
extern int &reflectclip;
extern glmatrixf fogmatrix, invfogmatrix, clipmatrix;

// What the geometry passes need: whether a water view is fading at the
// surface, the water's colour and its fog distance.
extern bool fading;
extern bvec watercolor;
extern int &waterfog;
// The frame's sky, water and material passes: whether the sky box goes
// before the geometry, the sky box itself, the reflection queries and
// textures, the water surfaces and the material volumes.
bool limitsky();
void drawskybox(int farplane, bool limited);
void queryreflections();
void drawreflections();
void renderwater();
void rendermaterials();
// Lava's fog colour and distance beside the water's.
extern bvec lavacolor;
extern int &lavafog;
// The reflection planes rendered this frame.
extern int rplanes;
// Whether the water planes get reflection and refraction textures, and
// whether refractions fade at the shores.
extern int &waterreflect, &waterrefract, &waterfade;
// Where the reflection textures are off, whether the water reflects its
// slot's environment map instead.
extern int &waterenvmap;
// How far off the map models of a reflection may lie.
extern int &reflectdist;

#endif
