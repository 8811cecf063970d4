// What the frame's own passes share among themselves: the medium the camera
// is in and its fog, the map models, the sky faces, the editor's overlays and
// the HUD with its damage effects and crosshair.
#ifndef KORVEX_RENDERPASSES_H
#define KORVEX_RENDERPASSES_H

#include "cube.h"
#include "octa.h"

// Set once the game's entities are drawn this frame (particles read it).
extern bool renderedgame;
extern bool dopostfx;
extern int &wireframe, &hidehud, &hidestats;
// The air's fog colour, 0xRRGGBB.
extern int &fogcolour;
void rendergame(bool mainpass);
// The first-person avatar, when the camera is the player's own.
void renderavatarview();
// Draws the geometry that receives model shadows into the shadow map.
void rendershadowmapreceivers();

// The liquid around the camera: the fog material, how much of it shows,
// the material above its surface and the caustics strength for the
// geometry pass.
struct framemedium
{
    int fogmat, abovemat;
    float fogblend, causticspass;
};
bool isliquid(int mat);
framemedium findmedium(const vec &camera);
// GL fog and clear colour for a camera in fogmat, blended with abovemat.
void setfog(int fogmat, float blend = 1, int abovemat = MAT_AIR);
// The slow sway of the view inside a liquid.
void wobbleview(const framemedium &m, float &fovy, float &aspect);
// Tints the whole screen for a camera inside a liquid.
void drawfogoverlay(int fogmat, float fogblend, int abovemat);

// The world seen in the water plane at height z (-1 for none): mirrored,
// or through the surface with refract; into the current target.
void drawreflection(float z, bool refract);
extern int &reflectmms, &refractsky;

// The map models of the arrays in view, front to back; one in oqmm groups
// drawn takes an occlusion query (0: none).
extern int &oqmm;
void rendermapmodels();
void rendermapmodel(extentity &e);

// The sky faces of the arrays in view (only the explicit ones with
// explicitonly); true when any sky is in view.
bool rendersky(bool explicitonly = false);
extern int renderedsky, renderedexplicitsky, renderedskyfaces, renderedskyclip;

// The editor's wireframe outline of the world, and the blend-brush preview
// texture tex laid over the world rectangle x..x+w, y..y+h.
void renderoutline();
void renderblendbrush(uint tex, float x, float y, float w, float h);

// The HUD over the finished frame, and its parts.
extern int &crosshairsize, &outlinecolour;
void gl_drawhud(int w, int h);
// The share of the screen's height, from its top, that the console's recent
// lines may take as the HUD lays them out with nothing above them.
float consolereach();
// The editor's cursor, selection and blend brush in the world's view, drawn
// before the interface's windows so that those stay on top.
void draweditoverlay();
void damageblend(int n);
void damagecompass(int n, const vec &loc);
void drawdamagescreen(int w, int h);
void drawdamagecompass(int w, int h);
void drawcrosshair(int w, int h);
extern int damageblendmillis;
extern float dcompass[8];
extern int &damagecompassfade;

#endif
