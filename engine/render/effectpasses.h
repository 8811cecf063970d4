// The renderer's own passes that other targets or effects deliver: the glare
// and depth-effect textures with their debug views, grass, and the motion
// blur of earlier frames. The frame calls each at its place. Grass is
// grass.cpp's; the glare, depth-effect and motion-blur passes are the
// renderpass*.cpp files'.
#ifndef KORVEX_EFFECTPASSES_H
#define KORVEX_EFFECTPASSES_H

#include "cube.h"

// Off-screen: the glare and depth-effect textures of this frame.
void drawglaretex();
void drawdepthfxtex();
// The glare scene itself, into the bound target.
void drawglare();
// Grass: collected from the arrays in view, then drawn.
void generategrass();
void rendergrass();
// Full-screen, over the finished world.
void addmotionblur();
void cleanupmotionblur();
void addglare();
// The HUD's views of the targets, when their debug variables are on; the
// height each took.
int viewglaretex();
int viewdepthfxtex();

// What soft particles and explosions blend against: up to four depth
// ranges (an owner and its nearest depth; owner null for the soft
// particles) and the world box of everything soft, found each frame by
// the particles' finddepthfxranges before the depth-effect pass.
enum { MAXDFXRANGES = 4 };
extern void *depthfxowners[MAXDFXRANGES];
extern float depthfxranges[MAXDFXRANGES];
extern int numdepthfxranges;
extern vec depthfxmin, depthfxmax;
// Set while the depth-effect target draws.
extern bool depthfxing;
extern int &glare, &depthfx, &depthfxblend, &depthfxpartblend, &depthfxmargin, &depthfxparts, &depthfxscissor,
           &depthfxscale, &depthfxbias, &depthfxemuprecision, &depthfxfilter;

// The depth-effect target as the particles see it: whether it has a
// texture, is a rectangle texture, holds 16-bit depths (else 8-bit
// ranges) or spreads depth over three channels.
bool depthfxhastexture();
bool depthfxrectangle();
bool depthfxhighprecision();
bool depthfxemulateprecision();
// Grows the target's region by a sphere or a world box; false when out of
// view.
bool depthfxaddscissor(const vec &center, float radius);
bool depthfxaddscissor(const vec &bbmin, const vec &bbmax);
// How far in front of the camera a point lies.
float depthfxeyedepth(const vec &p);
// Binds the depth texture on unit 2 for a soft pass; false when there is
// none to blend against this frame.
bool binddepthfxtex();
// The fade of a soft edge over blend units of depth, at least minblend;
// owner picks its depth range (null: the soft particles'); without allow,
// or for an owner that has no range, the edge is not softened.
void binddepthfxparams(float blend, float minblend, bool allow = true, void *owner = nullptr);

#endif
