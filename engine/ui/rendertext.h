// Bitmap fonts and the drawing and measuring of colour-coded text.
//
// Text is laid out in virtual pixels from its top-left corner, y growing
// downwards: tabs stop every four default widths, a space is two thirds of
// one, every line is the font's default height, and with a wrap width words
// move to the next line whole. A form feed followed by a byte is a colour
// code: '0' to '7' pick a colour, 's' saves the colour in force, 'r' goes
// back to the saved one, any other byte returns to the caller's colour.
#ifndef KORVEX_RENDERTEXT_H
#define KORVEX_RENDERTEXT_H

#include "cube.h"

struct Texture;

struct font
{
    struct charinfo
    {
        short x, y, w, h;  // the glyph's rectangle in the texture, in texels
    };

    char *name;              // also its key in the font table; never freed
    Texture *tex;
    vector<charinfo> chars;  // entry k is character code charoffset + k
    int charoffset;
    int defaultw, defaulth;  // default glyph size; defaulth is the line height
    int offsetx, offsety, offsetw, offseth;

    // Whether byte c (taken as a signed character) has a glyph.
    bool hasglyph(int c) const { return c != 0 && chars.inrange(c - charoffset); }
    const charinfo &glyph(int c) const { return chars[c - charoffset]; }
};

extern font *curfont;

// The font script's definitions. A font whose default glyph size is empty
// is refused (nothing is defined until the next valid newfont).
void newfont(const char *name, const char *tex, int defaultw, int defaulth,
             int offsetx = 0, int offsety = 0, int offsetw = 0, int offseth = 0);
void fontoffset(const char *c);
void fontchar(int x, int y, int w, int h);

bool setfont(const char *name);
void pushfont();
bool popfont();
void reloadfonts();

// The virtual screen size text is laid out on: at least 640 x 480 with the
// window's aspect ratio.
void gettextres(int &w, int &h);

// cursor: a byte index at which a blinking cursor shows, negative for none;
// maxwidth: the wrap width, -1 for no wrapping.
void draw_text(const char *str, int left, int top, int r = 255, int g = 255, int b = 255, int a = 255,
               int cursor = -1, int maxwidth = -1);
void draw_textf(const char *fstr, int left, int top, ...) __attribute__((format(printf, 1, 4)));
void text_bounds(const char *str, int &width, int &height, int maxwidth = -1);
int text_width(const char *str);
// Where byte index cursor is laid out, relative to the text's origin.
void text_pos(const char *str, int cursor, int &cx, int &cy, int maxwidth = -1);
// The byte index under the point (hitx, hity) relative to the text's origin.
int text_visible(const char *str, int hitx, int hity, int maxwidth = -1);

#endif
