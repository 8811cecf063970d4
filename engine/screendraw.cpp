// The background, the progress screen and the console's lines and command
// line on screen.
//
// What is kept between calls (the background's texts and picture for
// restorebackground, the random offsets, the network kept alive during long
// operations) is complete here. The pictures themselves are drawn by the
// draw* functions below, which for now only clear the screen: they are
// filled in with the text and texture services (fonts, texture loading).
#include "screendraw.h"
#include "frame.h"
#include "neighbours.h"
#include "sound.h"
#include "startup.h"
#include "video.h"

#include "SDL.h"
#include "SDL_opengl.h"

string backgroundcaption = "", backgroundmapname = "";
Texture *backgroundmapshot = nullptr;
char *backgroundmapinfo = nullptr;
float backgroundu = 0, backgroundv = 0, detailu = 0, detailv = 0;

// When and at which size the offsets were last drawn.
static int backgroundmillis = -1, backgroundw = -1, backgroundh = -1;

void getbackgroundres(int &w, int &h)
{
    float wk = w < 1024 ? 1024 / float(w) : 1, hk = h < 768 ? 768 / float(h) : 1;
    float k = max(wk, hk);
    w = int(ceilf(w * k));
    h = int(ceilf(h * k));
}

// ---------------------------------------------------------------------------
// Drawing

static void clearscreen()
{
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

static void drawbackground(int w, int h, const char *caption, Texture *mapshot, const char *mapname, const char *mapinfo)
{
    clearscreen();
}

static void drawprogress(int w, int h, float bar, const char *text, GLuint tex)
{
}

int renderconsole(int w, int h, int abovehud)
{
    return 0;
}

int rendercommand(int x, int y, int w)
{
    return 0;
}

// ---------------------------------------------------------------------------
// Background and progress screen

// New offsets once the world was shown since the last background (not while
// the menu is up and time stands still), or when the layout size changed.
static void newoffsets(int w, int h)
{
    bool moved = renderedframe && !gui::mainmenu && lastmillis != backgroundmillis;
    if(moved || w != backgroundw || h != backgroundh)
    {
        backgroundw = w;
        backgroundh = h;
        backgroundu = rndscale(1);
        backgroundv = rndscale(1);
        detailu = rndscale(1);
        detailv = rndscale(1);
    }
    backgroundmillis = lastmillis;
}

static void keepbackground(const char *caption, Texture *mapshot, const char *mapname, const char *mapinfo)
{
    renderedframe = false;
    copystring(backgroundcaption, caption ? caption : "");
    backgroundmapshot = mapshot;
    copystring(backgroundmapname, mapname ? mapname : "");
    if(mapinfo == backgroundmapinfo) return;
    DELETEA(backgroundmapinfo);
    if(mapinfo) backgroundmapinfo = newstring(mapinfo);
}

void renderbackground(const char *caption, Texture *mapshot, const char *mapname, const char *mapinfo, bool restore, bool force)
{
    if((!inbetweenframes && !force) || !screen) return;
    if(!gui::mainmenu) stopsounds();

    int w = screen->w, h = screen->h;
    getbackgroundres(w, h);
    newoffsets(w, h);

    // Three times, so that every buffer of a triple-buffered driver holds it.
    loopi(restore ? 1 : 3)
    {
        drawbackground(w, h, caption, mapshot, mapname, mapinfo);
        if(!restore) swapbuffers();
    }
    if(!restore) keepbackground(caption, mapshot, mapname, mapinfo);
}

void restorebackground()
{
    if(renderedframe) return;
    renderbackground(backgroundcaption[0] ? backgroundcaption : nullptr, backgroundmapshot,
                     backgroundmapname[0] ? backgroundmapname : nullptr, backgroundmapinfo, true);
}

void renderprogress(float bar, const char *text, GLuint tex, bool background)
{
    if(!inbetweenframes || envmapping || !screen) return;
    clientkeepalive();

    renderbackground(nullptr, backgroundmapshot, nullptr, nullptr, true, true);
    if(background || sdl_backingstore_bug > 0) restorebackground();

    int w = screen->w, h = screen->h;
    getbackgroundres(w, h);
    drawprogress(w, h, bar, text, tex);
    swapbuffers();
}
