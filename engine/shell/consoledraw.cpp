// The console on screen: the recent lines that fade out, the full console,
// the mini console of older lines above the HUD, and the command line.
#include "console.h"
#include "cube.h"
#include "gamehooks.h"
#include "glcaps.h"
#include "rendertext.h"
#include "screendraw.h"
#include "ui.h"

// The HUD may draw the console over any state; text needs texturing and
// blending, and the state is left as it was found.
struct textstate
{
    textstate()
    {
        glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_CURRENT_BIT);
        glEnable(GL_TEXTURE_2D);
        glEnable(GL_BLEND);
        glDisable(GL_DEPTH_TEST);
    }
    ~textstate() { glPopAttrib(); }
};

static int lineheight(const cline &l, int width)
{
    int w = 0, h = 0;
    text_bounds(l.line, w, h, width);
    return h;
}

// How many lines from the newest are young enough to show.
static int unfaded(int fade)
{
    loopvrev(conlines) if(totalmillis - conlines[i].outtime < fade * 1000) return i + 1;
    return 0;
}

// One column of console lines at x off, fitted into height; drawn downwards
// from y (oldest first) when dir > 0, else upwards from y (newest first).
// Returns where the column ends, plus off.
static int drawconlines(int skip, int fade, int width, int height, int off, int filter, int y, int dir = 1)
{
    int numl = conlines.length(), offset = min(skip, numl);
    if(fade)
    {
        if(!skip) numl = unfaded(fade);
        else offset--;
    }
    int total = 0;
    loopi(numl)
    {
        int idx = offset + i < conlines.length() ? offset + i : --offset;
        if(!(conlines[idx].type & filter)) continue;
        int h = lineheight(conlines[idx], width);
        if(total + h > height)
        {
            numl = i;
            if(offset == idx) offset++;
            break;
        }
        total += h;
    }
    loopi(numl)
    {
        const cline &l = conlines[offset + (dir > 0 ? numl - i - 1 : i)];
        if(!(l.type & filter)) continue;
        int h = lineheight(l, width);
        if(dir <= 0) y -= h;
        draw_text(l.line, off, y, 255, 255, 255, 255, -1, width);
        if(dir > 0) y += h;
    }
    return y + off;
}

// The margin about the recent lines.
static int conmargin(int fh) { return fh / 4 + fh / 3; }

int conlinesreach(int h)
{
    if(!curfont) return 0;
    int fh = curfont->defaulth, a = conmargin(fh);
    return a + max(min(fh * consize, h - 2 * a), 0);
}

int renderconsole(int w, int h, int abovehud, int below)
{
    if(!curfont) return 0;
    textstate state;
    int fh = curfont->defaulth;
    if(fullconsole)
    {
        int height = min(h - 2 * fh, fh * ((h * fullconsize / 100) / fh)), width = w - 2 * fh;
        consolebox(0, 0, width + 2 * fh, height + 2 * fh);
        drawconlines(conskip, 0, width, height, fh, fullconfilter, fh);
        return height + 2 * fh;
    }
    // The recent lines start below the windows along the screen's top edge
    // (the edit-mode panel) and below what the HUD shows there, not over
    // their buttons.
    int a = conmargin(fh), top = max(int(ceilf(gui::topwindows() * h)), below) + a;
    int height = max(min(fh * consize, h - top - a), 0), width = w - 2 * a - game::clipconsole(w, h);
    int y = drawconlines(conskip, confade, width, height, a, confilter, top);
    if(miniconsize && miniconwidth)
    {
        drawconlines(miniconskip, miniconfade, (w - 2 * a) * miniconwidth / 100, min(fh * miniconsize, abovehud - y), a,
                     miniconfilter, abovehud, -1);
    }
    return y;
}

int rendercommand(int x, int y, int w)
{
    if(commandmillis < 0 || !curfont) return 0;
    textstate state;
    const char *prompt = commandprompt ? commandprompt : ">";
    defformatstring(line)("%s %s", prompt, commandbuf);
    int width = 0, height = 0;
    text_bounds(line, width, height, w);
    int cursor = commandpos >= 0 ? commandpos + 1 + (int)strlen(prompt) : (int)strlen(line);
    draw_text(line, x, y - height, 255, 255, 255, 255, cursor, w);
    return height;
}

void drawconsolehud(int w, int h)
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, w, h, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    int abovehud = h - rendercommand(0, h, w);
    renderconsole(w, h, abovehud);
}
