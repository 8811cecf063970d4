// Bitmap text drawn into a real frame buffer: what draw_text puts on screen
// against what text_bounds and text_width measure, colour codes, the cursor,
// and fonts that are refused or lack glyphs.
//
// The test font's glyphs are solid white rectangles, so every glyph's quad
// shows exactly where it was laid out.
#include "glcontext.h"
#include "rendertext.h"
#include "texture.h"

using pixeltest::bytes;

namespace
{
    // The origin lies away from the frame's corner, so ink placed too far left or too high still
    // falls inside the frame and is seen.
    const int X0 = 20, Y0 = 30;

    struct inkbox
    {
        // left and top start beyond any frame coordinate and right and bottom below zero, so the
        // first inked pixel sets all four. right stays -1 when there is no ink, which is what
        // any() tests.
        int left = 1 << 20, top = 1 << 20, right = -1, bottom = -1;
        bool any() const { return right >= 0; }
    };

    inkbox findink(const bytes &frame)
    {
        inkbox b;
        for(int y = 0; y < glcontext::HEIGHT; y++) for(int x = 0; x < glcontext::WIDTH; x++)
        {
            const unsigned char *p = &frame[(y * glcontext::WIDTH + x) * 3];
            // One channel of 100 or more makes a pixel ink, so coloured text counts too: blue 96,
            // 160, 255 passes by its green and blue.
            if(p[0] < 100 && p[1] < 100 && p[2] < 100) continue;
            b.left = std::min(b.left, x);
            b.top = std::min(b.top, y);
            b.right = std::max(b.right, x);
            b.bottom = std::max(b.bottom, y);
        }
        return b;
    }

    std::vector<int> pixel(const bytes &frame, int x, int y)
    {
        const unsigned char *p = &frame[(y * glcontext::WIDTH + x) * 3];
        return { p[0], p[1], p[2] };
    }

    struct Text : ::testing::Test
    {
        void SetUp() override
        {
            glcontext::plaintexturesettings();
            glcontext::solidfont("solid");
            // A fatal failure in SetUp keeps the test body from running, so no test measures with
            // the wrong font.
            ASSERT_TRUE(setfont("solid"));
            pixeltest::clearconsole();
            // The cursor blinks by this clock, so it must not carry over from the test before.
            totalmillis = 0;
        }

        // The frame is cleared before drawing and read back after it, so each call sees its own
        // text alone. maxwidth comes before cursor here, but draw_text takes them the other way
        // round.
        static bytes draw(const char *s, int maxwidth = -1, int cursor = -1, int r = 255, int g = 255, int b = 255)
        {
            glcontext::clearframe();
            glcontext::begin2d();
            draw_text(s, X0, Y0, r, g, b, 255, cursor, maxwidth);
            return glcontext::readframe();
        }
    };
}

TEST_F(Text, MeasuringAgreesWithWhatIsDrawn)
{
    // lines 0: as many as wrapping makes
    struct { const char *text; int maxwidth; int lines; } cases[] =
    {
        { "abc", -1, 1 },
        { "a\tb", -1, 1 },
        { "x\f3yz\fs\f1w\frq", -1, 1 },
        { "ab\f", -1, 1 },
        { "ab\ncdefg\nh", -1, 3 },
        { "abcdefghijklmnopqrstuvwxyz", 100, 0 },
        { "abcdefghijklmnopqrstuvwxyz", 60, 0 },
        { "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghij", 1000, 1 },
    };
    for(auto &c : cases)
    {
        inkbox ink = findink(draw(c.text, c.maxwidth));
        ASSERT_TRUE(ink.any()) << c.text;
        int width = 0, height = 0;
        text_bounds(c.text, width, height, c.maxwidth);
        EXPECT_EQ(ink.left, X0) << c.text;
        EXPECT_EQ(ink.top, Y0) << c.text;
        // Glyphs stand one pixel apart: the pen ends one past the last glyph.
        EXPECT_EQ(ink.right + 2, X0 + width) << c.text;
        // bottom is the last inked row, so one more gives the height. Unlike the columns, rows
        // have no gap to add.
        EXPECT_EQ(ink.bottom + 1, Y0 + height) << c.text;
        // A line is 12 pixels high, so the three-line case must measure 36.
        if(c.lines) { EXPECT_EQ(height, 12 * c.lines) << c.text; }
        else { EXPECT_GT(height, 12) << c.text << " did not wrap"; }
        // text_width is given no wrap width, so it can be compared only where the text was not
        // wrapped.
        if(c.maxwidth < 0) { EXPECT_EQ(text_width(c.text), width) << c.text; }
        else { EXPECT_LE(width, c.maxwidth) << c.text; }
    }
}

TEST_F(Text, TabsStopEveryFourDefaultWidthsAndSpacesAreTwoThirds)
{
    // The figures follow from a default width of 10: tab stops every 4 * 10 = 40 pixels, and
    // spaces of two thirds, 6 in whole pixels, so two make 12.
    bytes frame = draw("a\tb");
    EXPECT_EQ(pixel(frame, X0 + 40, Y0 + 5)[0], 255) << "the letter after the tab starts at 40";
    EXPECT_EQ(pixel(frame, X0 + 39, Y0 + 5)[0], 0);
    EXPECT_EQ(text_width("  "), 12);
    EXPECT_EQ(text_width("\t\t"), 80) << "a tab at a stop moves a full stop";
    EXPECT_EQ(text_width(""), 0);
    int w = 0, h = 0;
    text_bounds("", w, h);
    // Empty text still measures one line high.
    EXPECT_EQ(h, 12);
}

TEST_F(Text, ColourCodesColourWhatFollowsAndTakeNoWidth)
{
    // \fs saves the red set by \f3, \f1 changes to blue, \fr brings the red back, and \fw returns
    // to the colour given to draw_text.
    const char *coded = "\f3abc\fs\f1defg\frhij\fwklmno";
    EXPECT_EQ(text_width(coded), text_width("abcdefghijklmno"));
    // The base colour is grey rather than white, so a return to it can be told from untinted
    // glyphs.
    bytes frame = draw(coded, -1, -1, 200, 200, 200);
    const std::vector<int> red = { 255, 64, 64 }, blue = { 96, 160, 255 }, base = { 200, 200, 200 };
    // The indices count bytes, codes included: "\f3" takes bytes 0 and 1, so 'a' is byte 2, and
    // 'd' after "\fs\f1" is byte 9.
    struct { int index; std::vector<int> colour; } glyphs[] =
    {
        { 2, red }, { 9, blue }, { 12, blue }, { 15, red }, { 17, red }, { 20, base }, { 24, base },
    };
    for(auto &g : glyphs)
    {
        int cx = 0, cy = 0;
        text_pos(coded, g.index, cx, cy);
        // The offset of 2 across and 6 down lands inside the solid glyph, away from its edges.
        EXPECT_EQ(pixel(frame, X0 + cx + 2, Y0 + cy + 6), g.colour) << "byte " << g.index;
    }
}

TEST_F(Text, ColourStackHoldsTenEntries)
{
    std::string s = "\f1";
    // Eleven saves are one more than the stack holds, and the twelve restores below are one more
    // than the saves. The last letter must still come out in the blue set first.
    for(int i = 0; i < 11; i++) s += "\fs";
    s += "\f3x";
    for(int i = 0; i < 12; i++) s += "\fr";
    s += "y";
    bytes frame = draw(s.c_str());
    int cx = 0, cy = 0;
    text_pos(s.c_str(), int(s.size()) - 1, cx, cy);
    EXPECT_EQ(pixel(frame, X0 + cx + 2, Y0 + 6), (std::vector<int>{ 96, 160, 255 })) << "restores stop at the bottom entry";
    // Codes take no width, so 'x' is the first glyph and stands at the origin.
    EXPECT_EQ(pixel(frame, X0 + 2, Y0 + 6), (std::vector<int>{ 255, 64, 64 }));
}

TEST_F(Text, CursorBlinksAndWrapsAtTheWrapWidth)
{
    totalmillis = 250;
    inkbox plain = findink(draw("ab"));
    inkbox shown = findink(draw("ab", -1, 2));
    // One pixel of gap, then the underscore's width: '_' is 95, 95 % 3 is 2, so it is 7 wide and
    // the ink ends 8 pixels further right.
    EXPECT_EQ(shown.right, plain.right + 1 + (5 + '_' % 3)) << "the cursor follows the text";
    // 250 / 250 is 1, an odd step that shows the cursor; 500 / 250 is 2, an even one that hides
    // it.
    totalmillis = 500;
    EXPECT_EQ(findink(draw("ab", -1, 2)).right, plain.right) << "the cursor shows only every other 250 ms";

    totalmillis = 250;
    // The wrap width is exactly that of the eight letters. They fit on one line, and only the
    // cursor behind them needs a second: 2 * 12 = 24.
    int w = text_width("abcdefgh");
    inkbox wrapped = findink(draw("abcdefgh", w, 8));
    EXPECT_EQ(wrapped.bottom + 1, Y0 + 24) << "a cursor at the wrap width moves to the next line";
    inkbox empty = findink(draw("", -1, 0));
    ASSERT_TRUE(empty.any());
    EXPECT_EQ(empty.left, X0);
    EXPECT_EQ(empty.top, Y0);
}

TEST_F(Text, GlyphsOutsideTheFontAreSkipped)
{
    glcontext::solidfont("abc", 'a', 'c');
    ASSERT_TRUE(setfont("abc"));
    // A time at which the cursor would be shown, so its absence below comes from the missing
    // underscore and not from blinking.
    totalmillis = 250;
    EXPECT_EQ(text_width("abc"), text_width("abcz_~\x80\xff"));
    inkbox ink = findink(draw("abcz\x80", -1, 1));
    EXPECT_EQ(ink.right + 2, X0 + text_width("abc")) << "a cursor without an underscore glyph drew something";
    int cx = 0, cy = 0;
    // An index past the end gives the position after the last glyph.
    text_pos("abc", 99, cx, cy);
    EXPECT_EQ(cx, text_width("abc"));
    EXPECT_EQ(text_visible("ab\ncd", 500, 2), 2) << "right of a line: its newline";
    EXPECT_EQ(text_visible("ab\ncd", 0, 100), 5) << "below the text: its length";
    EXPECT_EQ(text_visible("", 0, 0), 0);
}

TEST_F(Text, FontsWithoutADefaultSizeAreRefused)
{
    newfont("flat", "solid.png", 10, 0);
    // The font gets a glyph, so the refusal comes from its zero height and not from an empty font.
    fontchar(0, 0, 5, 5);
    EXPECT_FALSE(setfont("flat"));
    EXPECT_TRUE(pixeltest::consolehas("font flat refused")) << pixeltest::consoletext();
    newfont("narrow", "solid.png", 0, 12);
    EXPECT_FALSE(setfont("narrow"));
}

TEST_F(Text, RedefiningAFontReplacesItsGlyphs)
{
    glcontext::solidfont("again", 'a', 'z');
    ASSERT_TRUE(setfont("again"));
    // Kept across the redefinition: the same object must take the new glyphs, going from 26 to 3,
    // because other code may hold its address.
    font *f = curfont;
    int before = f->chars.length();
    glcontext::solidfont("again", 'a', 'c');
    EXPECT_EQ(curfont, f) << "pointers to a font stay valid";
    EXPECT_EQ(f->chars.length(), 3);
    EXPECT_EQ(before, 26);
    fontoffset("");
    EXPECT_EQ(f->charoffset, 0);
}

TEST_F(Text, FontStackAndUnknownFonts)
{
    font *solid = curfont;
    // This needs an empty font stack, so a test that pushes a font must also pop it.
    EXPECT_FALSE(popfont());
    EXPECT_EQ(curfont, solid);
    pushfont();
    // A failed setfont leaves the current font in place, so there is always one to draw with here.
    EXPECT_FALSE(setfont("nosuchfont"));
    EXPECT_EQ(curfont, solid);
    EXPECT_TRUE(popfont());
    EXPECT_EQ(curfont, solid);
}

TEST(TextResolution, SmallWindowsScaleUpToSixFortyByFourEighty)
{
    // The larger of the two scales wins and keeps the shape: 400x200 needs 640 / 400 = 1.6 and 480
    // / 200 = 2.4, so it becomes 960x480. 300x400 needs 2.13 and 1.2, and 400 * 640 / 300 is 853.
    // A 0x0 window has no shape to keep and gets the minimum.
    struct { int w, h, tw, th; } cases[] =
    {
        { 800, 600, 800, 600 }, { 320, 240, 640, 480 }, { 400, 200, 960, 480 }, { 300, 400, 640, 853 }, { 0, 0, 640, 480 },
    };
    for(auto &c : cases)
    {
        // gettextres changes its arguments in place, so copies keep the case's own size for the
        // messages.
        int w = c.w, h = c.h;
        gettextres(w, h);
        EXPECT_EQ(w, c.tw) << c.w << "x" << c.h;
        EXPECT_EQ(h, c.th) << c.w << "x" << c.h;
    }
}
