// Bitmap fonts: their definitions from the font script, the current font
// and its stack, the one layout walk that drawing and all measuring share,
// and the drawing of glyphs, colour codes and the cursor.
#include "rendertext.h"
#include "cube.h"
#include "glcaps.h"
#include "renderer.h"
#include "texture.h"
#include "varray.h"

static hashtable<const char *, font> fonts(1024);
font *curfont = nullptr;
static font *fontdef = nullptr;
static vector<font *> fontstack;

// Fonts are never removed while the program runs; their names go at exit.
static struct fontnames
{
    ~fontnames() { enumerate(fonts, font, f, DELETEA(f.name)); }
} fontnamesatexit;

// ---------------------------------------------------------------------------
// Definitions

void newfont(const char *name, const char *tex, int defaultw, int defaulth, int offsetx, int offsety, int offsetw, int offseth)
{
    if(!name) name = "";
    // Tab stops and line heights are multiples of the default size.
    if(defaultw <= 0 || defaulth <= 0)
    {
        conoutf(CON_ERROR, "font %s refused: default glyph size %dx%d is empty", name, defaultw, defaulth);
        fontdef = nullptr;
        return;
    }
    font *f = fonts.access(name);
    if(!f)
    {
        char *key = newstring(name);
        f = &fonts[key];
        f->name = key;
    }
    f->tex = textureload(tex ? tex : "", 0, true, true);
    f->chars.shrink(0);
    f->charoffset = '!';
    f->defaultw = defaultw;
    f->defaulth = defaulth;
    f->offsetx = offsetx;
    f->offsety = offsety;
    f->offsetw = offsetw;
    f->offseth = offseth;
    fontdef = f;
}

void fontoffset(const char *c)
{
    if(!fontdef) return;
    fontdef->charoffset = c ? (signed char)c[0] : 0;
}

void fontchar(int x, int y, int w, int h)
{
    if(!fontdef) return;
    font::charinfo &c = fontdef->chars.add();
    c.x = short(x);
    c.y = short(y);
    c.w = short(w ? w : fontdef->defaultw);
    c.h = short(h ? h : fontdef->defaulth);
}

bool setfont(const char *name)
{
    font *f = name ? fonts.access(name) : nullptr;
    if(!f) return false;
    curfont = f;
    return true;
}

void pushfont()
{
    fontstack.add(curfont);
}

bool popfont()
{
    if(fontstack.empty()) return false;
    curfont = fontstack.pop();
    return true;
}

void reloadfonts()
{
    enumerate(fonts, font, f,
        if(!reloadtexture(*f.tex)) fatal("failed to reload font texture");
    );
}

void gettextres(int &w, int &h)
{
    if(w >= 640 && h >= 480) return;
    // An empty window has no aspect ratio to keep.
    if(w <= 0 || h <= 0) { w = 640; h = 480; return; }
    if(w * 480 / h < 640)
    {
        h = h * 640 / w;
        w = 640;
    }
    else
    {
        w = w * 480 / h;
        h = 480;
    }
}

// ---------------------------------------------------------------------------
// The layout walk
//
// Every operation walks the string the same way and acts at the same points;
// a visitor gives each point its meaning:
//   bool index(i, x, y)    at every byte index, before the byte acts
//   bool moved(i, x, y)    after a tab, space or glyph moved the pen
//   bool lineend(i, x, y)  before a line ends: i is the newline's index, or
//                          the index before a word that wraps
//   void glyph(c, x, y)    a glyph laid out at the pen
//   void color(code)       a colour code met
//   bool wordend(last)     after a wrapped word was placed
// A visitor hook returning true ends the walk. The pen ends in x, y.

// Words never run past this many bytes, so that a long run still wraps.
static const int MAXWORD = 17;

// The last byte of the word that starts with the glyph at i, and its width
// in w: glyphs and colour codes up to the first byte without a glyph, as
// long as the word stays narrower than maxwidth.
static int gatherword(const font &f, const char *str, int i, int maxwidth, int &w)
{
    w = f.glyph((signed char)str[i]).w;
    int last = i;
    for(;;)
    {
        int next = last + 1;
        if(next - i > MAXWORD) break;
        int c = (signed char)str[next];
        if(c == '\f')
        {
            last = str[next + 1] ? next + 1 : next;
            continue;
        }
        if(!f.hasglyph(c)) break;
        int gw = f.glyph(c).w + 1;
        if(w + gw >= maxwidth) break;
        w += gw;
        last = next;
    }
    return last;
}

// Places the word str[i..last] at the pen; false when the visitor stopped.
template<class V> static bool placeword(const font &f, const char *str, int i, int last, V &v, int &x, int &y)
{
    for(int k = i; k <= last; k++)
    {
        if(k > i && v.index(k, x, y)) return false;
        int c = (signed char)str[k];
        if(c == '\f')
        {
            if(k < last) v.color(str[++k]);
            continue;
        }
        v.glyph(c, x, y);
        x += f.glyph(c).w + 1;
        if(v.moved(k, x, y)) return false;
    }
    return true;
}

// A glyph at i with wrapping: returns the index of the word's last byte, or
// -1 when the visitor stopped.
template<class V> static int wrapword(const font &f, const char *str, int i, int maxwidth, V &v, int &x, int &y)
{
    int w = 0, last = gatherword(f, str, i, maxwidth, w);
    if(x + w >= maxwidth && i > 0)
    {
        if(v.lineend(i - 1, x, y)) return -1;
        x = 0;
        y += f.defaulth;
        if(v.index(i, x, y)) return -1;
    }
    if(!placeword(f, str, i, last, v, x, y) || v.wordend(last)) return -1;
    return last;
}

template<class V> static void walktext(const char *str, int maxwidth, V &v, int &x, int &y)
{
    const font &f = *curfont;
    int tab = 4 * f.defaultw;
    x = y = 0;
    for(int i = 0; str[i]; i++)
    {
        if(v.index(i, x, y)) return;
        int c = (signed char)str[i];
        if(c == '\t' || c == ' ')
        {
            x = c == '\t' ? (x + tab) / tab * tab : x + 2 * f.defaultw / 3;
            if(v.moved(i, x, y)) return;
        }
        else if(c == '\n')
        {
            if(v.lineend(i, x, y)) return;
            x = 0;
            y += f.defaulth;
        }
        else if(c == '\f')
        {
            if(str[i + 1]) v.color(str[++i]);
        }
        else if(!f.hasglyph(c)) continue;
        else if(maxwidth == -1)
        {
            v.glyph(c, x, y);
            x += f.glyph(c).w + 1;
            if(v.moved(i, x, y)) return;
        }
        else
        {
            int last = wrapword(f, str, i, maxwidth, v, x, y);
            if(last < 0) return;
            i = last;
        }
    }
}

// A visitor that does nothing anywhere; the operations override its hooks.
struct textvisitor
{
    bool index(int i, int x, int y) { return false; }
    bool moved(int i, int x, int y) { return false; }
    bool lineend(int i, int x, int y) { return false; }
    void glyph(int c, int x, int y) {}
    void color(int code) {}
    bool wordend(int last) { return false; }
};

// ---------------------------------------------------------------------------
// Measuring

struct boundsvisitor : textvisitor
{
    int width = 0;
    bool lineend(int i, int x, int y) { width = max(width, x); return false; }
};

void text_bounds(const char *str, int &width, int &height, int maxwidth)
{
    boundsvisitor v;
    int x = 0, y = 0;
    walktext(str ? str : "", maxwidth, v, x, y);
    width = max(v.width, x);
    height = y + curfont->defaulth;
}

int text_width(const char *str)
{
    int width = 0, height = 0;
    text_bounds(str, width, height);
    return width;
}

struct posvisitor : textvisitor
{
    int cursor;
    bool found = false;
    int cx = 0, cy = 0;
    explicit posvisitor(int cursor) : cursor(cursor) {}
    bool index(int i, int x, int y)
    {
        if(i != cursor) return false;
        found = true;
        cx = x;
        cy = y;
        return true;
    }
    bool wordend(int last) { return last >= cursor; }
};

void text_pos(const char *str, int cursor, int &cx, int &cy, int maxwidth)
{
    posvisitor v(cursor);
    int x = 0, y = 0;
    walktext(str ? str : "", maxwidth, v, x, y);
    cx = v.found ? v.cx : x;
    cy = v.found ? v.cy : y;
}

struct visiblevisitor : textvisitor
{
    int hitx, hity, lineh;
    int hit = -1;
    visiblevisitor(int hitx, int hity, int lineh) : hitx(hitx), hity(hity), lineh(lineh) {}
    bool moved(int i, int x, int y)
    {
        if(y + lineh > hity && x >= hitx) hit = i;
        return hit >= 0;
    }
    bool lineend(int i, int x, int y)
    {
        if(y + lineh > hity) hit = i;
        return hit >= 0;
    }
};

int text_visible(const char *str, int hitx, int hity, int maxwidth)
{
    if(!str) return 0;
    visiblevisitor v(hitx, hity, curfont->defaulth);
    int x = 0, y = 0;
    walktext(str, maxwidth, v, x, y);
    return v.hit >= 0 ? v.hit : (int)strlen(str);
}

// ---------------------------------------------------------------------------
// Drawing

// Texture sizes of 0 (an image that never loaded) count as 1.
static void draw_char(const font &f, int c, int x, int y)
{
    const font::charinfo &g = f.glyph(c);
    float xs = max(f.tex->xs, 1), ys = max(f.tex->ys, 1);
    float tc1x = (g.x + f.offsetx) / xs, tc1y = (g.y + f.offsety) / ys,
          tc2x = (g.x + g.w + f.offsetw) / xs, tc2y = (g.y + g.h + f.offseth) / ys;
    varray::attrib<float>(x, y); varray::attrib<float>(tc1x, tc1y);
    varray::attrib<float>(x + g.w, y); varray::attrib<float>(tc2x, tc1y);
    varray::attrib<float>(x + g.w, y + g.h); varray::attrib<float>(tc2x, tc2y);
    varray::attrib<float>(x, y + g.h); varray::attrib<float>(tc1x, tc2y);
}

static void beginglyphs()
{
    varray::defattrib(varray::ATTRIB_VERTEX, 2, GL_FLOAT);
    varray::defattrib(varray::ATTRIB_TEXCOORD0, 2, GL_FLOAT);
    varray::begin(GL_QUADS);
}

static void flushglyphs()
{
    xtraverts += varray::end();
}

struct colorcode
{
    char code;
    uchar r, g, b;
};

static const colorcode colorcodes[] =
{
    { '0', 64, 255, 128 },  // green
    { '1', 96, 160, 255 },  // blue
    { '2', 255, 192, 64 },  // yellow
    { '3', 255, 64, 64 },   // red
    { '4', 128, 128, 128 }, // grey
    { '5', 192, 64, 192 },  // magenta
    { '6', 255, 128, 0 },   // orange
    { '7', 255, 255, 255 }, // white
};

struct drawvisitor : textvisitor
{
    enum { STACKSIZE = 10 };

    const font &f;
    int left, top, r, g, b, a, cursor;
    int cx = -1, cy = -1;
    char stack[STACKSIZE];
    int depth = 0;

    drawvisitor(const font &f, int left, int top, int r, int g, int b, int a, int cursor)
        : f(f), left(left), top(top), r(r), g(g), b(b), a(a), cursor(cursor)
    {
        stack[0] = 'c';
    }

    bool index(int i, int x, int y)
    {
        if(i == cursor) { cx = x; cy = y; }
        return false;
    }

    void glyph(int c, int x, int y) { draw_char(f, c, left + x, top + y); }

    void apply(char code)
    {
        for(const colorcode &k : colorcodes) if(k.code == code)
        {
            glColor4ub(k.r, k.g, k.b, a);
            return;
        }
        glColor4ub(r, g, b, a);
    }

    // Saving changes no colour; everything else draws what is gathered in
    // the colour in force before switching.
    void color(int code)
    {
        if(code == 's')
        {
            if(depth < STACKSIZE - 1) { stack[depth + 1] = stack[depth]; depth++; }
            return;
        }
        flushglyphs();
        if(code == 'r') { if(depth > 0) depth--; }
        else stack[depth] = char(code);
        apply(stack[depth]);
    }
};

// The cursor blinks: 250 ms on, 250 ms off. It is the font's underscore,
// when the font has one.
static void draw_cursor(const drawvisitor &v, int x, int y, int maxwidth)
{
    if(v.cursor < 0 || !((totalmillis / 250) & 1) || !v.f.hasglyph('_')) return;
    glColor4ub(v.r, v.g, v.b, v.a);
    if(v.cx >= 0) { x = v.cx; y = v.cy; }
    if(maxwidth != -1 && x >= maxwidth)
    {
        x = 0;
        y += v.f.defaulth;
    }
    draw_char(v.f, '_', v.left + x, v.top + y);
    flushglyphs();
}

void draw_text(const char *str, int left, int top, int r, int g, int b, int a, int cursor, int maxwidth)
{
    if(!str) str = "";
    const font &f = *curfont;
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glBindTexture(GL_TEXTURE_2D, f.tex->id);
    glColor4ub(r, g, b, a);

    varray::enable();
    beginglyphs();
    drawvisitor v(f, left, top, r, g, b, a, cursor);
    int x = 0, y = 0;
    walktext(str, maxwidth, v, x, y);
    flushglyphs();
    draw_cursor(v, x, y, maxwidth);
    varray::disable();
}

void draw_textf(const char *fstr, int left, int top, ...)
{
    defvformatstring(str, top, fstr);
    draw_text(str, left, top);
}
