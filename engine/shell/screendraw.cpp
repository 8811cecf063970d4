// The background, the progress screen and the console's lines and command
// line on screen.
//
// What is kept between calls: the background's texts and picture for
// restorebackground, the random offsets, the network kept alive during long
// operations. The console itself is drawn in consoledraw.cpp.
#include "screendraw.h"
#include "cube.h"
#include "frame.h"
#include "glcaps.h"
#include "netclient.h"
#include "renderer.h"
#include "rendertext.h"
#include "sound.h"
#include "texture.h"
#include "ui.h"
#include "varray.h"
#include "video.h"

#include "SDL.h"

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
//
// Both pictures are laid out on the virtual screen in an orthographic
// projection, y downwards; m is the smaller edge of that screen.

static void beginpicture(int w, int h)
{
    glViewport(0, 0, screen->w, screen->h);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0, w, h, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glColor3f(1, 1, 1);
}

static void endpicture()
{
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}

static void blend(bool on)
{
    if(on)
    {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
    else glDisable(GL_BLEND);
}

// The bound texture over the rectangle, with texture coordinates from
// (u1, v1) at its top left to (u2, v2) at its bottom right.
static void drawquad(float x, float y, float w, float h, float u1 = 0, float v1 = 0, float u2 = 1, float v2 = 1)
{
    varray::enable();
    varray::defattrib(varray::ATTRIB_VERTEX, 2, GL_FLOAT);
    varray::defattrib(varray::ATTRIB_TEXCOORD0, 2, GL_FLOAT);
    varray::begin(GL_QUADS);
    varray::attrib<float>(x, y); varray::attrib<float>(u1, v1);
    varray::attrib<float>(x + w, y); varray::attrib<float>(u2, v1);
    varray::attrib<float>(x + w, y + h); varray::attrib<float>(u2, v2);
    varray::attrib<float>(x, y + h); varray::attrib<float>(u1, v2);
    varray::end();
    varray::disable();
}

static void drawimage(const char *name, int clamp, float x, float y, float w, float h)
{
    settexture(name, clamp);
    drawquad(x, y, w, h);
}

// Text scaled about the origin, its top left at (x, y) on the virtual screen.
static void drawscaledtext(const char *text, float x, float y, float scale, int maxwidth = -1)
{
    glPushMatrix();
    glScalef(scale, scale, 1);
    draw_text(text, int(x / scale), int(y / scale), 255, 255, 255, 255, -1, maxwidth);
    glPopMatrix();
}

static void drawcaption(int w, int h, const char *caption)
{
    float m = min(w, h), fh = curfont->defaulth, scale = 0.04f * m / fh;
    float x = (w - text_width(caption) * scale) / 2, y = h - 0.1125f * m - 1.25f * fh * scale;
    drawscaledtext(caption, x, y, scale);
}

// The map name ends at 0.9 s from the square's left with the bottom of its
// line at 0.9 s from its top; a name too long for that shrinks to fit
// between 0.1 s and 0.9 s.
static void drawmapname(const char *mapname, float x, float y, float s)
{
    float fh = curfont->defaulth, scale = s / (8 * fh), width = text_width(mapname) * scale;
    if(width > 0.8f * s)
    {
        scale *= 0.8f * s / width;
        width = 0.8f * s;
    }
    drawscaledtext(mapname, x + 0.9f * s - width, y + 0.9f * s - fh * scale, scale);
}

static void drawmapshot(int w, int h, float logobottom, Texture *mapshot, const char *mapname, const char *mapinfo)
{
    float m = min(w, h), fh = curfont->defaulth, s = 0.35f * m;
    float x = (w - s) / 2, y = logobottom - s / 15, ms = (0.75f * m - s) / (13 * fh);
    if(mapinfo)
    {
        int iw = 0, ih = 0;
        text_bounds(mapinfo, iw, ih, int(12 * fh));
        x -= (iw + fh) * ms / 2;
    }
    if(mapshot && mapshot != notexture)
    {
        glBindTexture(GL_TEXTURE_2D, mapshot->id);
        drawquad(x, y, s, s);
    }
    else
    {
        blend(true);
        float qs = s / 2 / fh;
        drawscaledtext("?", x + (s - text_width("?") * qs) / 2, y + (s - fh * qs) / 2, qs);
    }
    blend(true);
    drawimage("data/textures/ui/mapshot_frame.png", 3, x, y, s, s);
    if(mapname) drawmapname(mapname, x, y, s);
    if(mapinfo) drawscaledtext(mapinfo, x + s + fh * ms, y, ms, int(12 * fh));
    blend(false);
}

static const char *const LOGO = "data/textures/ui/logo.png";

// The part of the logo's picture its letters cover (the texels that are not
// transparent), as texture coordinates; found once, the whole picture when
// it cannot be read.
struct logobox
{
    float u1 = 0, v1 = 0, u2 = 1, v2 = 1, aspect = 2;

    logobox()
    {
        ImageData d;
        if(!texturedata(d, LOGO, nullptr, false) || !d.data || d.bpp != 4 || d.compressed) return;
        int x1 = d.w, y1 = d.h, x2 = -1, y2 = -1;
        loop(y, d.h) loop(x, d.w)
        {
            if(!d.data[y * d.pitch + x * 4 + 3]) continue;
            x1 = min(x1, x);
            y1 = min(y1, y);
            x2 = max(x2, x);
            y2 = max(y2, y);
        }
        if(x2 < x1 || y2 < y1) return;
        u1 = float(x1) / d.w;
        v1 = float(y1) / d.h;
        u2 = float(x2 + 1) / d.w;
        v2 = float(y2 + 1) / d.h;
        aspect = float(x2 + 1 - x1) / (y2 + 1 - y1);
    }
};

// On the main menu the letters fill the room that the interface leaves
// between the console's lines and the windows (top to bottom, shares of the
// height), at most nine tenths of the width across.
static void drawmenulogo(int w, int h, float top, float bottom)
{
    static const logobox box;
    float lh = (bottom - top) * h, lw = lh * box.aspect;
    if(lw > 0.9f * w)
    {
        lh *= 0.9f * w / lw;
        lw = 0.9f * w;
    }
    settexture(LOGO, 3);
    drawquad((w - lw) / 2, (top + bottom) / 2 * h - lh / 2, lw, lh, box.u1, box.v1, box.u2, box.v2);
}

static void drawbackground(int w, int h, const char *caption, Texture *mapshot, const char *mapname, const char *mapinfo,
                           bool menu)
{
    beginpicture(w, h);
    settexture("data/textures/ui/background.png", 0);
    drawquad(0, 0, w, h, 0, 0, w * 0.67f / 256 + backgroundu, h * 0.67f / 256 + backgroundv);

    float m = min(w, h), lh = m / 2, logoy = (h / 2.0f - lh) / 2, top, bottom;
    blend(true);
    if(!menu) drawimage(LOGO, 3, (w - 2 * lh) / 2, logoy, 2 * lh, lh);
    else if(gui::menulogo(top, bottom)) drawmenulogo(w, h, top, bottom);
    if(curfont)
    {
        if(caption) drawcaption(w, h, caption);
        if(mapshot || mapname) drawmapshot(w, h, logoy + lh, mapshot, mapname, mapinfo);
    }
    endpicture();
}

// The bar area inside the loading frame: three quads of the bar texture,
// the caps of width sw around a middle of up to mw.
struct progressbar
{
    float bx, by, bh, sw, mw;

    progressbar(float fx, float fy, float fw, float fh)
        : bx(fx + fw * 17 / 511), by(fy + fh * 16 / 52), bh(fh * 20 / 52), sw(fw * 7 / 511), mw(fw * 477 / 511 - 2 * sw)
    {}

    void draw(float start, float middle) const
    {
        drawquad(start, by, sw, bh, 0, 0, 0.21875f, 0.625f);
        drawquad(start + sw, by, middle, bh, 0.21875f, 0, 0.71875f, 0.625f);
        drawquad(start + sw + middle, by, sw, bh, 0.71875f, 0, 0.9375f, 0.625f);
    }

    // A fraction done, or (negative) a segment moving back and forth.
    void show(float bar) const
    {
        if(bar > 0)
        {
            draw(bx, max(mw * bar, sw));
            return;
        }
        float p = -bar - floorf(-bar), t = p < 0.5f ? p : 1 - p;
        draw(bx + mw * 2 * t * 0.618f, max(0.382f * mw, sw));
    }

    void label(const char *text) const
    {
        float fh = curfont->defaulth, scale = 0.8f * bh / fh, tw = text_width(text);
        if(tw * scale > mw) scale = mw / tw;
        drawscaledtext(text, bx + sw, by + (bh - fh * scale) / 2, scale);
    }
};

static void drawprogress(int w, int h, float bar, const char *text, GLuint tex)
{
    beginpicture(w, h);
    float m = min(w, h), unit = 0.075f * m, fw = 10 * unit;
    float fx = renderedframe ? w - fw - unit / 4 : (w - fw) / 2, fy = renderedframe ? unit / 4 : h - 1.5f * unit;
    blend(true);
    settexture("data/textures/ui/loading_frame.png", 3);
    drawquad(fx, fy, fw, unit, 0, 0, 511.0f / 512, 0.8125f);

    progressbar pb(fx, fy, fw, unit);
    if(bar != 0)
    {
        settexture("data/textures/ui/loading_bar.png", 3);
        pb.show(bar);
    }
    if(text && curfont) pb.label(text);
    if(tex)
    {
        float side = 0.35f * m, x = (w - side) / 2, y = m / 2 - side / 15;
        glBindTexture(GL_TEXTURE_2D, tex);
        drawquad(x, y, side, side);
        drawimage("data/textures/ui/mapshot_frame.png", 3, x, y, side, side);
    }
    endpicture();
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

static void showbackground(const char *caption, Texture *mapshot, const char *mapname, const char *mapinfo, bool restore,
                           bool force, bool menu)
{
    if((!inbetweenframes && !force) || !screen) return;
    if(!gui::mainmenu) stopsounds();

    int w = screen->w, h = screen->h;
    getbackgroundres(w, h);
    newoffsets(w, h);

    // Three times, so that every buffer of a triple-buffered driver holds it.
    loopi(restore ? 1 : 3)
    {
        drawbackground(w, h, caption, mapshot, mapname, mapinfo, menu);
        if(!restore) swapbuffers();
    }
    if(!restore) keepbackground(caption, mapshot, mapname, mapinfo);
}

void renderbackground(const char *caption, Texture *mapshot, const char *mapname, const char *mapinfo, bool restore, bool force)
{
    showbackground(caption, mapshot, mapname, mapinfo, restore, force, false);
}

void rendermenubackground()
{
    showbackground(nullptr, nullptr, nullptr, nullptr, true, true, true);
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
