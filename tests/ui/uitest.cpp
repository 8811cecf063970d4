#include "uitest.h"
#include "stdoutcapture.h"
#include "textedit.h"
#include "uidisplay.h"
#include "uiframe.h"
#include "uiseam.h"
#include "video.h"

namespace uitest
{
    void fixedfont(font &f, int w, int h)
    {
        f.name = nullptr;
        f.tex = nullptr;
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

    // No window, queued call, label or editor is left from an earlier
    // test.
    static void emptyinterface()
    {
        if(!gui::world_inst) gui::world_inst = new gui::world;
        gui::world_inst->clearchildren();
        gui::clearqueued();
        gui::clearlabels();
        uieditors.clear();
        scripteditors.clear();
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
        emptyinterface();
        if(lua::engine.hashandle()) lua::engine.destroy();
        capturestdout([] { lua::engine.create(); });
    }

    void Interface::TearDown()
    {
        emptyinterface();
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
        e.popto(top + 1);
        return e.ref();
    }
}
