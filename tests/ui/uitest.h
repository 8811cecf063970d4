// The interface's tests: a fresh script state with an empty interface over
// a screen of a chosen size, the cursor and the mouse button driven the way
// the client shell drives them, references to script values, and a font
// whose glyphs are all one size (for measuring text without a window).
#ifndef KORVEX_TEST_UITEST_H
#define KORVEX_TEST_UITEST_H

#include "cube.h"
#include "kx_lua.h"
#include "rendertext.h"
#include "scriptrun.h"
#include "testsupport.h"
#include "uilayout.h"
#include "uitree.h"

#include "SDL.h"

#include <gtest/gtest.h>
#include <string>

namespace uitest
{
    // A surface of a minimum size that hit tests find, as images and
    // colour rectangles are found.
    struct solid : gui::filler
    {
        solid(float w, float h) : gui::filler(w, h) {}
        gui::object *target(float cx, float cy)
        {
            gui::object *child = gui::object::target(cx, cy);
            return child ? child : this;
        }
    };

    // A font of w x h glyphs for every printable character.
    void fixedfont(font &f, int w, int h);

    struct Interface : ::testing::Test
    {
        SDL_Surface fakescreen;
        SDL_Surface *savedscreen = nullptr;
        font testfont;
        font *savedfont = nullptr;
        testsupport::tempdir home;
        string savedhome;

        void SetUp() override;
        void TearDown() override;

        // The screen's size in pixels (the root spans its aspect ratio).
        void screensize(int w, int h);
        std::string eval(const std::string &code) { return scriptrun::eval(code); }
        // The value a chunk returns, held by a new reference.
        int ref(const std::string &code);
        // One frame of the interface: the update the main loop runs.
        void frame();
        // The cursor to (x, y) in 0..1 of the screen, by mouse motion.
        void pointat(float x, float y);
        // A press and release of the left button, each with the update the
        // next frame would run.
        void click();
        bool press(int code, int cooked, bool down = true);
        // The open window of that name.
        gui::window *openwindow(const char *name);
        // The cursor to the middle of a widget.
        void pointto(const gui::object *o);
    };
}

#endif
