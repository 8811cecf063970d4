// The camera's matrices and the frame's statistics, as the world renderer's
// passes share them.
#ifndef KORVEX_RENDERFRAME_H
#define KORVEX_RENDERFRAME_H

#include "cube.h"

struct vtxarray;

extern float fovy;
// The horizontal field of view of the world, degrees.
extern int &fov;
// Mouse look: degrees per count are sensitivity / (33 * sensitivityscale).
extern float &sensitivity, &sensitivityscale, &mouseaccel;
extern int farplane;
// Draw calls and batches of the geometry passes, and arrays drawn, this frame.
extern int glde, gbatches, vavisible;
extern glmatrixf mvmatrix, projmatrix, mvpmatrix;

// Replaces the projection by a perspective of fovy degrees vertically; a
// cube-map face flips it and turns it a quarter, and zscale scales depth.
void project(float fovy, float aspect, int farplane, bool flipx = false, bool flipy = false, bool swapxy = false,
             float zscale = 1);
// The model-view matrix of camera1.
void transplayer();
// Copies the GL matrices and derives their product and inverses.
void readmatrices();
// The class (VFC_*) of the box bbmin..bbmax in the view volume and the fog.
int isvisiblebox(const ivec &bbmin, const ivec &bbmax);
// The distance from p to an array's box, 0 inside.
float vadist(const vtxarray *va, const vec &p);
// The arrays in view, linked through visibleva nearest first; without cull
// every array, unfogged (cube-map and minimap views).
void visiblecubes(bool cull = true);
// The camera keeps its own orientation, apart from the player's.
extern bool detachedcamera;
// Zoom: the animated field of view towards zoomfov and back.
extern int &zoom, &zoomfov, &zoominvel, &zoomoutvel;
extern float curavatarfov;
void computezoom();
void disablezoom();
// The rectangle, in -1..1 screen coordinates and not clamped, that a sphere
// covers in the current view; (1, 1, -1, -1) when it lies behind the eye.
void calcspherescissor(const vec &center, float size, float &sx1, float &sy1, float &sx2, float &sy2);
// Narrows drawing to a rectangle in -1..1 screen coordinates: 0 when it
// changed nothing (the whole screen, or nothing left), 1 when it enabled the
// scissor test, 2 when it narrowed an enabled box; popscissor undoes it.
int pushscissor(float sx1, float sy1, float sx2, float sy2);
void popscissor();
// The two statistics lines of the HUD, as they read now.
void statlines(char *line1, char *line2, size_t len);

#endif
