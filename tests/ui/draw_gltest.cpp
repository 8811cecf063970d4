// Windows drawn into a real frame buffer (640 x 480: one interface unit is
// 480 pixels, x from the centred square's left edge at 80): colour
// rectangles and the multiplying kind, a clipped viewport, images hit only
// where they are opaque, a password field's stars, and a field that writes
// its variable at its first draw after Return took its focus.
#include "glcontext.h"
#include "kx_lua.h"
#include "rendertext.h"
#include "scriptrun.h"
#include "stdoutcapture.h"
#include "textedit.h"
#include "uiframe.h"
#include "ui.h"
#include "uitree.h"

#include "SDL.h"

namespace
{
    using pixeltest::bytes;

    struct Draw : ::testing::Test
    {
        void SetUp() override
        {
            glcontext::plaintexturesettings();
            glcontext::solidfont("solid");
            ASSERT_TRUE(setfont("solid"));
            gui::resetui();
            if(lua::engine.hashandle()) lua::engine.destroy();
            capturestdout([] { lua::engine.create(); });
            gui::setup();
            gui::mainmenu = 0;
        }

        void TearDown() override
        {
            gui::resetui();
        }

        static std::string eval(const std::string &code) { return scriptrun::eval(code); }

        static bytes draw()
        {
            gui::update();
            glcontext::clearframe();
            glcontext::begin2d();
            gui::render();
            return glcontext::readframe();
        }

        static const unsigned char *at(const bytes &frame, int x, int y) { return &frame[(y * glcontext::WIDTH + x) * 3]; }

        // The columns, on one row, whose red is above the limit.
        static int inkwidth(const bytes &frame, int y, int limit = 100)
        {
            int n = 0;
            for(int x = 0; x < glcontext::WIDTH; x++) if(at(frame, x, y)[0] > limit) n++;
            return n;
        }

        // Moves the interface's cursor to a point of the screen (0..1 of
        // the height from the centred square's left edge).
        static void pointat(float x, float y)
        {
            int dx = int(lround((x + 1 / 6.0f) * 480 - gui::cursorx * 640)), dy = int(lround((y - gui::cursory) * 480));
            // 500 pixels of motion cross the height.
            dx = int(lround(dx * 500.0 / 480));
            dy = int(lround(dy * 500.0 / 480));
            gui::movecursor(dx, dy);
            gui::update();
        }
    };
}

// A white 0.4 square with a multiplying grey 0.2 square in its middle.
TEST_F(Draw, AMultiplyingRectangleDarkensWhatLiesUnderIt)
{
    eval("CAPI.showui('t', function()\n"
         "    CAPI.uicolor(1, 1, 1, 1, 0.4, 0.4, function() CAPI.uimodcolor(0.5, 0.5, 0.5, 0.2, 0.2) end)\n"
         "end)");
    bytes frame = draw();
    // Centred: the white square spans 0.3..0.7 of the height, 144..336.
    EXPECT_EQ(at(frame, 240 + 80, 150)[0], 255);
    EXPECT_NEAR(at(frame, 320, 240)[0], 128, 2);
    EXPECT_EQ(at(frame, 320, 140)[0], 0);
    EXPECT_EQ(inkwidth(frame, 240, 100), 192);
    EXPECT_EQ(inkwidth(frame, 240, 200), 96);
}

TEST_F(Draw, AClippedViewportShowsOnlyItsSize)
{
    eval("CAPI.showui('t', function()\n"
         "    CAPI.uiclip(0.1, 0.1, function() CAPI.uicolor(1, 1, 1, 1, 0.3, 0.3) end)\n"
         "end)");
    bytes frame = draw();
    EXPECT_EQ(inkwidth(frame, 240), 48);
    int rows = 0;
    for(int y = 0; y < glcontext::HEIGHT; y++) if(at(frame, 320, y)[0] > 100) rows++;
    EXPECT_EQ(rows, 48);
}

// An image with alpha is hit only where it is opaque; one without alpha
// everywhere in its box.
TEST_F(Draw, ImagesAreHitWhereTheyAreOpaque)
{
    bytes halves(16 * 16 * 4, 255);
    for(int y = 0; y < 16; y++) for(int x = 0; x < 8; x++) halves[(y * 16 + x) * 4 + 3] = 0;
    pixeltest::makeimage(glcontext::home() + "/halves.png", 16, 16, "rgba", halves);
    pixeltest::makeimage(glcontext::home() + "/plain.png", 16, 16, "rgb", bytes(16 * 16 * 3, 200));
    for(const char *file : { "halves.png", "plain.png" })
    {
        eval(std::string("CAPI.showui('t', function() CAPI.uiimage('") + file + "', 0.4, 0.4) end)");
        draw();
        bool alpha = !strcmp(file, "halves.png");
        pointat(0.4f, 0.5f);
        EXPECT_EQ(gui::hascursor(true), !alpha) << file << ": left half";
        pointat(0.6f, 0.5f);
        EXPECT_TRUE(gui::hascursor(true)) << file << ": right half";
        pointat(0.5f, 0.5f);
    }
}

// Seven characters: the font's '*' is 5 pixels wide, its 'a' 6 (each
// followed by a pixel of space, which shows nothing).
TEST_F(Draw, APasswordFieldShowsStars)
{
    eval("CAPI.newvar('uitestpassword', 2, 'aaaaaaa', true)\n"
         "CAPI.showui('t', function() CAPI.uifield('uitestpassword', 10, nil, 1, nil, true) end)");
    bytes frame = draw();
    int best = 0;
    for(int y = 0; y < glcontext::HEIGHT; y++) best = std::max(best, inkwidth(frame, y));
    EXPECT_EQ(best, 7 * 5);
    eval("CAPI.showui('t', function() CAPI.uifield('uitestplain', 10) end) CAPI.setvar('uitestplain', 'x')");
    editor *e = uieditors.find("uitestplain");
    ASSERT_NE(e, nullptr);
    e->lines[0].set("aaaaaaa");
    frame = draw();
    best = 0;
    for(int y = 0; y < glcontext::HEIGHT; y++) best = std::max(best, inkwidth(frame, y));
    EXPECT_EQ(best, 7 * 6);
}

// Return takes a one-line field's focus; the field writes its text to its
// variable at its next draw, and only when the text changed.
TEST_F(Draw, AFieldWritesItsVariableAtTheDrawAfterItLostTheFocus)
{
    eval("changes = 0\n"
         "CAPI.showui('t', function() CAPI.uifield('uitestdrawn', 10, function() changes = changes + 1 end) end)");
    draw();
    pointat(0.5f, 0.5f);
    gui::keypress(-1, true, 0);
    gui::keypress(-1, false, 0);
    ASSERT_NE(gui::focused, nullptr);
    draw();
    for(char c : std::string("typed")) gui::keypress(c, true, c);
    EXPECT_TRUE(gui::keypress(SDLK_RETURN, true, 13));
    EXPECT_EQ(gui::focused, nullptr);
    EXPECT_EQ(eval("return CAPI.getvar('uitestdrawn')"), "");
    draw();
    EXPECT_EQ(eval("return CAPI.getvar('uitestdrawn')"), "typed");
    draw();
    EXPECT_EQ(eval("return changes"), "1");
}
