// Stand-in for the world renderer until it exists. The main menu frame shows
// the background with the console over it, which is what a client without a
// map has to show.
#include "rendererseam.h"
#include "screendraw.h"

bool envmapping = false;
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
void cleanupva() {}
void cleanupglare() {}
void cleanupdepthfx() {}

// Its answer would go on the script stack; with the wall clock off there is
// none.
void getwallclock() {}
