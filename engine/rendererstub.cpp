// Stand-in for the world renderer until it exists. The main menu frame shows
// the background with the console over it, which is what a client without a
// map has to show.
#include "neighbours.h"
#include "kx_lua.h"
#include "screendraw.h"

#include "SDL_opengl.h"

#define STANDIN __attribute__((weak))

STANDIN bool envmapping = false;
static int backingstorebug = 0;
STANDIN int &sdl_backingstore_bug = backingstorebug;

STANDIN void gl_checkextensions() {}

STANDIN void gl_init(int w, int h, int bpp, int depth, int fsaa)
{
    glViewport(0, 0, w, h);
}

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

// The script functions get their answer on the script stack: no extension
// is known, and the wall clock is off.
STANDIN void glext(const char *name) { lua::engine.push(false); }
STANDIN void getwallclock() {}
