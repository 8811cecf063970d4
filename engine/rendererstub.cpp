// Stand-in for the world renderer until it exists. The main menu frame shows
// the background with the console over it, which is what a client without a
// map has to show.
#include "neighbours.h"
#include "screendraw.h"

#define STANDIN __attribute__((weak))

STANDIN bool envmapping = false;
VARP(caustics, 0, 1, 1);
VARP(lightmodels, 0, 1, 1);

static void drawconsolehud(int w, int h)
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, w, h, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    int abovehud = h - rendercommand(0, h, w);
    renderconsole(w, h, abovehud);
}

STANDIN void gl_drawmainmenu(int w, int h)
{
    renderbackground(nullptr, nullptr, nullptr, nullptr, true, true);
    drawconsolehud(w, h);
}

STANDIN void gl_drawframe(int w, int h)
{
    drawconsolehud(w, h);
}

STANDIN void recomputecamera() {}
STANDIN void mousemove(int dx, int dy) {}
STANDIN void cleanupgl() {}
STANDIN void cleanupva() {}
STANDIN void cleanupglare() {}
STANDIN void cleanupdepthfx() {}

// Its answer would go on the script stack; with the wall clock off there is
// none.
STANDIN void getwallclock() {}
