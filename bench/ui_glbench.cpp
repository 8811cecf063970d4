// A menu of 1,000 widgets with 50 conditionals, built by the ui script
// functions, updated and drawn frame after frame at 1024x768 (run under an X
// server: sh tests/support/xserver.sh build/bench/ui_glbench). The floor is
// the same number of text lines drawn straight with draw_text, in the same
// run, interleaved repetition by repetition.
//  - menu_over_text: a menu frame's time (update and drawing) over the text
//    lines', goal at most 3: the widgets, their layout and their script
//    conditions cost at most twice the text they show.
//  - luacalls_per_conditional: the script calls of the conditions per
//    frame, per conditional, goal at most 7: each condition runs at every
//    walk over its children, and a frame has two layouts of three walks
//    each here (the sizes, the table placing its cells while it measures,
//    the places) and one drawing; the hover test reaches only the one
//    under the cursor.
#include "kx_lua.h"
#include "ratio.h"
#include "rendertext.h"
#include "texture.h"
#include "ui.h"
#include "uitree.h"
#include "video.h"

#include "SDL.h"
#include "glcaps.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
    const int W = 1024, H = 768, FRAMES = 20, CONDITIONALS = 50, ROW = 9;

    // Each conditional shows a row of nine labels with rectangles between
    // them, or one label instead: 20 widgets; 50 of them in a table of two
    // columns in a panel.
    const char *const MENU =
        "condcalls = 0\n"
        "local function row(n)\n"
        "    CAPI.uicond(function() condcalls = condcalls + 1 return true end, function()\n"
        "        CAPI.uihlist(0.002, function()\n"
        "            for i = 1, 9 do\n"
        "                if i > 1 then CAPI.uicolor(0.3, 0.3, 0.4, 0.8, 0.01, 0.01) end\n"
        "                CAPI.uilabel('item ' .. n .. '.' .. i, 0.5)\n"
        "            end\n"
        "        end)\n"
        "        CAPI.uilabel('hidden ' .. n)\n"
        "    end)\n"
        "end\n"
        "CAPI.showui('bench', function()\n"
        "    CAPI.uicolor(0, 0, 0, 0.6, 0, 0, function()\n"
        "        CAPI.uitable(2, 0.01, function() for n = 1, 50 do row(n) end end)\n"
        "    end)\n"
        "end)\n";

    int countwidgets(const gui::object *o)
    {
        int n = 1;
        loopv(o->children) n += countwidgets(o->children[i]);
        return n;
    }

    std::vector<std::string> lines;

    void textframes()
    {
        for(int f = 0; f < FRAMES; f++)
        {
            glClear(GL_COLOR_BUFFER_BIT);
            // The window's pixels, the labels' half-size glyphs.
            glMatrixMode(GL_PROJECTION);
            glLoadIdentity();
            glOrtho(0, 2 * W, 2 * H, 0, -1, 1);
            glMatrixMode(GL_MODELVIEW);
            glEnable(GL_BLEND);
            glEnable(GL_TEXTURE_2D);
            glPushMatrix();
            glLoadIdentity();
            for(size_t i = 0; i < lines.size(); i++) draw_text(lines[i].c_str(), int(i % (2 * ROW)) * 110, int(i / (2 * ROW)) * 30);
            glPopMatrix();
            SDL_GL_SwapBuffers();
        }
        glFinish();
    }

    void menuframes()
    {
        for(int f = 0; f < FRAMES; f++)
        {
            glClear(GL_COLOR_BUFFER_BIT);
            gui::update();
            gui::render();
            SDL_GL_SwapBuffers();
        }
        glFinish();
    }

    int condcalls()
    {
        int top = lua::engine.gettop();
        int n = lua::engine.getg("condcalls").get<int>(-1);
        lua::engine.popto(top);
        return n;
    }
}

int main()
{
    setenv("LP_NUM_THREADS", "4", 0);
    if(SDL_Init(SDL_INIT_VIDEO) < 0) return 1;
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    screen = SDL_SetVideoMode(W, H, 0, SDL_OPENGL);
    if(!screen) return 1;
    char dir[] = "/tmp/korvex-uibench-XXXXXX";
    std::string home = mkdtemp(dir);
    sethomedir(home.c_str());
    gl_checkextensions();
    gl_init(W, H, 0, 0, 0);
    notexture = textureload("data/textures/core/notexture.png");
    lua::engine.create();
    lua::engine.execf_discard("data/cfg/font.lua");
    if(!setfont("default")) return 1;
    gui::setup();
    gui::mainmenu = 0;
    lua::engine.exec_discard(MENU);
    gui::window *menu = gui::world_inst->findwindow("bench");
    if(!menu) return 1;
    gui::update();
    printf("menu: %d widgets, %d conditionals\n", countwidgets(menu), CONDITIONALS);
    for(int n = 1; n <= CONDITIONALS; n++) for(int i = 1; i <= ROW; i++) lines.push_back("item " + std::to_string(n) + "." + std::to_string(i));
    printf("text: %d lines\n", int(lines.size()));

    benchratio::report report;
    int reps = benchratio::repetitions(7);
    report.compare("menu_over_text", reps, textframes, menuframes, 3);

    int before = condcalls();
    menuframes();
    double perframe = double(condcalls() - before) / FRAMES;
    printf("condition calls: %.1f per frame\n", perframe);
    report.add("luacalls_per_conditional", perframe / CONDITIONALS, 7);
    report.finish();

    gui::hideui("bench");
    std::string cmd = "rm -rf '" + home + "'";
    if(system(cmd.c_str())) {}
    return 0;
}
