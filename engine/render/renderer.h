// The world renderer as the client shell calls it: the frame, the main menu
// frame, the camera, the release of its GL objects, and
// its frame statistics. Delivered by the renderer.
#ifndef KORVEX_RENDERER_H
#define KORVEX_RENDERER_H

#include "cube.h"

// Set while a cube-map face or the minimap is drawn.
extern bool envmapping;
// One face of an environment map seen from o, turned by yaw and pitch and
// as side asks, drawn into the current target of size by size.
struct cubemapside;
void drawcubemap(int size, const vec &o, float yaw, float pitch, const cubemapside &side);
// The camera state: the directions through the cursor and the point it
// meets, the field of view and the window's aspect ratio.
extern vec worldpos, camdir, camright, camup;
extern float curfov, aspect;
// The editor's wireframe outline of every array in view.
extern int &outline;
// Extra vertices drawn this frame outside the world geometry.
extern int xtraverts;
// The caustic light and model lighting, lowered on cards with few texture units.
extern int &caustics, &lightmodels;
// Marks the caustics as needed when force is set (a world with water) and
// loads their frames once they are needed and on.
void loadcaustics(bool force = false);

void gl_drawframe(int w, int h);
void gl_drawmainmenu(int w, int h);
void recomputecamera();
// Turns the camera by a mouse motion.
void mousemove(int dx, int dy);
void cleanupgl();
void cleanupglare();
void cleanupdepthfx();
// Pushes its result on the script stack.
void getwallclock();
// Keeps the camera's pitch within -90..90 and its yaw within [0, 360).
void fixcamerarange();

// The highest texture unit a slot's extra layers may take: min(units, 8) - 1
// with units the driver's count on the active path, so a slot with more
// layers than units shares the last unit instead of running past the table.
int lastslotunit();

// The world seen from above for the HUD: the texture (bound to the 2D
// target by bindminimap), the middle and half extent of the world it shows
// and the scale from world units to its texture coordinates; minimapping
// while it is drawn. clearminimap frees it.
extern vec minimapcenter, minimapradius, minimapscale;
extern bool minimapping;
void bindminimap();
void clearminimap();

#endif
