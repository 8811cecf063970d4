// Stand-in for the world renderer until it exists. The main menu frame shows
// the background with the console over it, which is what a client without a
// map has to show.
#include "rendererseam.h"
#include "screendraw.h"
#include "physics.h"
#include "startup.h"
#include "renderdataseam.h"

bool envmapping = false;

// The view the renderer keeps: the camera's mode, the fields of view and the
// directions through the cursor.
VAR(thirdperson, 0, 0, 2);
// No editor outline is drawn, and nothing is known to be out of view.
VAR(outline, 0, 0, 1);
int isvisiblesphere(float rad, const vec &cv) { return 0; }
float curfov = 100, aspect = 1;
vec worldpos(0, 0, 0), camdir(0, 1, 0), camright(1, 0, 0), camup(0, 0, 1);
int xtraverts = 0;
VARP(caustics, 0, 1, 1);
VARP(lightmodels, 0, 1, 1);

void gl_drawmainmenu(int w, int h)
{
    renderbackground(nullptr, nullptr, nullptr, nullptr, true, true);
    drawconsolehud(w, h);
}

void gl_drawframe(int w, int h)
{
    drawconsolehud(w, h);
}

void recomputecamera() {}
void mousemove(int dx, int dy) {}
void cleanupgl() {}
void invalidatepostfx() {}
void resetqueries() {}
void drawminimap() {}
void cleanupglare() {}
void cleanupdepthfx() {}

// Its answer would go on the script stack; with the wall clock off there is
// none.
void getwallclock() {}

// Until the renderer exists the camera is the player's body.
void fixcamerarange()
{
    if(!camera1) return;
    camera1->pitch = clamp(camera1->pitch, -90.0f, 90.0f);
    camera1->yaw = fmodf(camera1->yaw, 360.0f);
    if(camera1->yaw < 0) camera1->yaw += 360;
}
