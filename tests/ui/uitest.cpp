/*
 * Sets up each interface test with its own home directory, a fake screen, a fixed-size font and a
 * new script engine, then drives the cursor and keys through the gui's own entry points. While a
 * test runs, the globals screen and curfont point into the fixture, so TearDown has to put the
 * saved pointers back before the fixture goes away.
 */
#include "uitest.h"
#include "stdoutcapture.h"
#include "uiframe.h"
#include "ui.h"
#include "video.h"

namespace uitest
{
    void fixedfont(font &f, int w, int h)
    {
        f.name = nullptr;
        f.tex = nullptr;
        // Emptied first, so filling the same font again doesn't append a second set of glyphs.
        f.chars.shrink(0);
        f.charoffset = '!';
        for(int c = '!'; c <= '~'; c++)
        {
            font::charinfo &g = f.chars.add();
            g.x = g.y = 0;
            g.w = short(w);
            g.h = short(h);
        }
        f.defaultw = w;
        f.defaulth = h;
        f.offsetx = f.offsety = f.offsetw = f.offseth = 0;
    }

    void Interface::SetUp()
    {
        copystring(savedhome, homedir);
        sethomedir(home.path.c_str());
        savedscreen = screen;
        memset(&fakescreen, 0, sizeof(fakescreen));
        screensize(800, 600);
        savedfont = curfont;
        fixedfont(testfont, 10, 20);
        curfont = &testfont;
        gui::resetui();
        if(lua::engine.hashandle()) lua::engine.destroy();
        capturestdout([] { lua::engine.create(); });
        gui::setup();
        // The game's screen: windows are placed on the whole of it.
        gui::mainmenu = 0;
    }

    void Interface::TearDown()
    {
        gui::resetui();
        clearchanges(CHANGE_GFX | CHANGE_SOUND);
        screen = savedscreen;
        curfont = savedfont;
        copystring(homedir, savedhome);
    }

    void Interface::screensize(int w, int h)
    {
        fakescreen.w = w;
        fakescreen.h = h;
        screen = &fakescreen;
    }

    int Interface::ref(const std::string &code)
    {
        lua::lua_Engine &e = lua::engine;
        int top = e.gettop();
        if(!e.exec(code.c_str(), false))
        {
            e.popto(top);
            return -1;
        }
        // Keeps just the chunk's first result on top of the stack, for ref() to take.
        e.popto(top + 1);
        return e.ref();
    }

    void Interface::frame()
    {
        gui::update();
    }

    void Interface::pointat(float x, float y)
    {
        // Motion is relative to the current cursor, at 500 units per screen height on both axes:
        // at 800x600, moving x by 0.5 gives 0.5 * 500 * 800 / 600, rounded to 333.
        int dx = int(lround((x - gui::cursorx) * 500 * screen->w / screen->h)), dy = int(lround((y - gui::cursory) * 500));
        gui::movecursor(dx, dy);
        frame();
    }

    void Interface::click()
    {
        gui::keypress(-1, true, 0);
        frame();
        gui::keypress(-1, false, 0);
        frame();
    }

    bool Interface::press(int code, int cooked, bool down)
    {
        return gui::keypress(code, down, cooked);
    }

    void Interface::pointto(const gui::object *o)
    {
        float x = o->w / 2, y = o->h / 2;
        // Stops before adding the root's own offset, which is negative on wide screens; the sum is
        // then a distance from the root's left edge, and dividing by its size gives 0..1.
        for(; o && o != gui::world_inst; o = o->parent)
        {
            x += o->x;
            y += o->y;
        }
        pointat(x / gui::world_inst->w, y / gui::world_inst->h);
    }

    gui::window *Interface::openwindow(const char *name)
    {
        return gui::world_inst ? gui::world_inst->findwindow(name) : nullptr;
    }
}
