// The HUD over the finished frame, in its order: the damage effects, the
// statistics or the game's HUD, the scripts' lines, the console and, last,
// the crosshair or the mouse cursor; and the editor's cursor and brush,
// which the frame draws under the interface's windows.
#include <cctype>
#include <ctime>
#include "blendbrush.h"
#include "console.h"
#include "cube.h"
#include "editor.h"
#include "environment.h"
#include "gamehooks.h"
#include "glcaps.h"
#include "kx_lua.h"
#include "lighting.h"
#include "lightmap.h"
#include "octa.h"
#include "octaedit.h"
#include "pvs.h"
#include "rendercull.h"
#include "renderer.h"
#include "renderframe.h"
#include "renderpasses.h"
#include "effectpasses.h"
#include "rendertext.h"
#include "renderva.h"
#include "screendraw.h"
#include "shader.h"
#include "ui.h"
#include "video.h"
#include "vtxarray.h"

#include "SDL.h"

VAR(hidestats, 0, 0, 1);
VAR(hidehud, 0, 0, 1);
VAR(showeditstats, 0, 0, 1);
VAR(statrate, 1, 200, 1000);
// 1, not a third: the font is drawn at its own 29-pixel height, so a third
// of it would not be readable.
FVARP(conscale, 1e-3f, 1, 1e3f);
VAR(debugsm, 0, 0, 1);
VAR(debugglare, 0, 0, 1);
VAR(debugdepthfx, 0, 0, 1);
VARP(wallclock, 0, 0, 1);
VARP(wallclock24, 0, 0, 1);
VARP(wallclocksecs, 0, 0, 1);
// Read by the scripts, not by the engine.
VARP(crosshairfx, 0, 1, 1);
VARP(showfps, 0, 1, 1);
VARP(showfpsrange, 0, 0, 1);

// Each figure changes at most once per statrate milliseconds, so that the
// lines stay readable while the numbers flicker from frame to frame.
static int curstats[8], prevstats[8], laststats = 0;

void statlines(char *line1, char *line2, size_t len)
{
    if(totalmillis - laststats >= statrate)
    {
        memcpy(prevstats, curstats, sizeof(prevstats));
        laststats = totalmillis - totalmillis % statrate;
    }
    int next[8] = { vtris * 100 / max(wtris, 1), vverts * 100 / max(wverts, 1), xtraverts / 1024, xtravertsva / 1024,
                    glde, gbatches, getnumqueries(), rplanes };
    loopi(8) if(curstats[i] == prevstats[i]) curstats[i] = next[i];
    snprintf(line1, len, "wtr:%dk(%d%%) wvt:%dk(%d%%) evt:%dk eva:%dk", wtris / 1024, curstats[0], wverts / 1024, curstats[1],
             curstats[2], curstats[3]);
    snprintf(line2, len, "ond:%d va:%d gl:%d(%d) oq:%d lm:%d rp:%d pvs:%d", allocnodes * 8, allocva, curstats[4], curstats[5],
             curstats[6], lightmaps.length(), curstats[7], getnumviewcells());
}

static void drawstats(int lineh, int &abovehud)
{
    char line1[256], line2[256];
    statlines(line1, line2, sizeof(line1));
    abovehud -= 2 * lineh;
    draw_text(line1, lineh / 2, abovehud);
    draw_text(line2, lineh / 2, abovehud + lineh);
}

// Calls the script global name for one string; false when there is none.
static bool scriptline(const char *name, char *buf, size_t len)
{
    lua::lua_Engine &e = lua::engine;
    if(!e.hashandle()) return false;
    int top = e.gettop();
    e.getg(name);
    bool got = false;
    if(e.is<void *>(-1) && e.framecall(nullptr, name, 0, 1) && e.is<const char *>(-1))
    {
        copystring(buf, e.get<const char *>(-1), len);
        got = true;
    }
    e.popto(top);
    return got;
}

static void drawedithud(int lineh, int &abovehud)
{
    abovehud -= lineh;
    draw_textf("cube %s%d", lineh / 2, abovehud, selchildcount < 0 ? "1/" : "", abs(selchildcount));
    char line[512];
    if(!scriptline("edithud", line, sizeof(line))) return;
    abovehud -= lineh;
    draw_text(line, lineh / 2, abovehud);
}

static void drawgamehud(int lineh, int conw, int conh)
{
    char line[512];
    if(!scriptline("gamehud", line, sizeof(line))) return;
    draw_text(line, conw - max(text_width(line) + 2 * lineh, 5 * lineh), conh - 3 * lineh / 2);
}

static void scaledtext(bool on)
{
    if(on)
    {
        glPushMatrix();
        glScalef(conscale, conscale, 1);
    }
    else glPopMatrix();
}

void draweditoverlay()
{
    if(!editmode || hidehud || gui::mainmenu) return;
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    renderblendbrush();
    rendereditcursor();
    glDepthMask(GL_TRUE);
    glDisable(GL_DEPTH_TEST);
}

// The debug views of the off-screen maps, at the left edge below the windows
// along the top (the edit-mode panel); returns where the lowest ends, so
// that the console's lines start below them instead of under them. They show
// the maps' texels as they are: blended by their alpha, an empty map would
// not show at all.
static int drawdebugviews(int h)
{
    int top = int(ceilf(gui::topwindows() * h)), bottom = 0;
    glDisable(GL_BLEND);
    glPushMatrix();
    glTranslatef(0, top, 0);
    if(debugsm) bottom = max(bottom, viewshadowmap());
    if(debugglare) bottom = max(bottom, viewglaretex());
    if(debugdepthfx) bottom = max(bottom, viewdepthfxtex());
    glPopMatrix();
    return bottom ? top + bottom : 0;
}

// Step 7: the statistics and the scripts' lines, or the game's own HUD.
static void drawtexthud(int w, int h, int lineh, int conw, int conh, int &abovehud)
{
    bool stats = editmode || showeditstats;
    // Without a font there are no lines to draw, only the game's HUD.
    if(!hidestats && curfont)
    {
        scaledtext(true);
        if(stats) drawstats(lineh, abovehud);
        if(editmode) drawedithud(lineh, abovehud);
        else drawgamehud(lineh, conw, conh);
        scaledtext(false);
    }
    if(hidestats || !stats)
    {
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        game::gameplayhud(w, h);
        abovehud = min(abovehud, int(conh * game::abovegameplayhud()));
    }
}

float consolereach()
{
    if(!screen || screen->h <= 0) return 0;
    int w = screen->w, h = screen->h;
    gettextres(w, h);
    return conlinesreach(int(h / conscale)) * conscale / h;
}

void gl_drawhud(int w, int h)
{
    gettextres(w, h);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, w, h, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glColor3f(1, 1, 1);
    int debugviews = drawdebugviews(h);

    glEnable(GL_BLEND);
    if(!gui::mainmenu)
    {
        drawdamagescreen(w, h);
        drawdamagecompass(w, h);
    }
    glEnable(GL_TEXTURE_2D);
    if(defaultshader) defaultshader->set();
    int conw = int(w / conscale), conh = int(h / conscale), lineh = curfont ? curfont->defaulth : 0;
    int abovehud = conh - lineh;
    if(!hidehud && !gui::mainmenu)
    {
        drawtexthud(w, h, lineh, conw, conh, abovehud);
        rendertexturepanel(w, h);
    }

    scaledtext(true);
    int roff = rendercommand(lineh / 2, abovehud - lineh / 2, conw - lineh);
    if(!hidehud || fullconsole) renderconsole(conw, conh, abovehud - lineh / 2 - roff, int(ceilf(debugviews / conscale)));
    scaledtext(false);

    drawcrosshair(w, h);
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
}

// Wall-clock seconds at program time 0, fixed on first use (never 0).
static time_t walltime = 0;

void getwallclock()
{
    if(!wallclock) return;
    if(!walltime)
    {
        walltime = time(nullptr) - totalmillis / 1000;
        if(!walltime) walltime = 1;
    }
    time_t t = walltime + totalmillis / 1000;
    struct tm *lt = localtime(&t);
    if(!lt) return;
    const char *format = wallclock24 ? (wallclocksecs ? "%H:%M:%S" : "%H:%M") : (wallclocksecs ? "%I:%M:%S%p" : "%I:%M%p");
    char buf[260];
    if(!strftime(buf, sizeof(buf), format, lt)) return;
    const char *s = buf;
    if(!wallclock24 && buf[0] == '0') s++;
    for(char *c = buf; *c; c++) *c = tolower(*c);
    lua::engine.push(s);
}
