// The interface's script functions swept where they build: every one is
// called with the hostile values of the main sweep, and with functions that
// fail or pull the tree from under the build (hiding and reopening the
// window, replacing its contents, nesting more calls), inside the contents
// of a window, inside a children function and inside a condition; then the
// window goes through frames, the mouse and keys, and is hidden. Each
// function runs in a child process of its own, as in the main sweep.
#include "kx_lua.h"
#include "uiframe.h"
#include "ui.h"
#include "uitree.h"
#include "video.h"

#include "childprocess.h"
#include "scriptrun.h"
#include "stdoutcapture.h"
#include "testsupport.h"

#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/lsan_interface.h>
#endif

#include "SDL.h"

namespace
{
    const char *const VALUES[] =
    {
        "nil", "{}", "1e300", "-1e300", "2^31", "-2^31", "2^31 - 1", "0/0", "1/0", "-1/0",
        "string.rep('x', 100 * 1024)", "'%s%s%n%p'", "''", "'12p'", "-1", "0", "true", "false",
        "function() end", "function() error('inside') end",
        "function() CAPI.hideui('sweep') CAPI.showui('sweep', function() end) CAPI.replaceui('sweep', 'tag', function() end) end",
        "function() CAPI.uilabel('nested') CAPI.uialign(9, -9) CAPI.uiclamp(1, 1, 1, 1) return true end",
    };
    const char *const LEADS[] = { "", "'x', ", "'uisweepvar', 1, ", "0, 0, ", "1, 2, 3, ", "'x', 1, 2, 3, 4, 5, 6, " };

    std::vector<std::string> uinames()
    {
        std::vector<std::string> names;
        for(int i = 0; i < lua::CAPI.length(); i++)
        {
            std::string n = lua::CAPI[i].n ? lua::CAPI[i].n : "";
            if(n.compare(0, 2, "ui") == 0 || n == "showui" || n == "hideui" || n == "replaceui" ||
               n == "clearchanges" || n == "applychanges" || n == "getchanges")
                names.push_back(n);
        }
        return names;
    }

    // The calls of one function, where they can build.
    std::string sweepcode(const std::string &name)
    {
        std::string calls;
        for(const char *value : VALUES) for(const char *lead : LEADS)
        {
            std::string v = value;
            calls += "do local v = " + v + "\n";
            calls += "pcall(f, " + std::string(lead) + "v)\n";
            calls += "pcall(f, " + std::string(lead) + "v, v, v, v, v, v, v, v)\nend\n";
        }
        return "local f = CAPI['" + name + "']\n"
               "local function calls()\n" + calls + "end\n"
               "CAPI.showui('sweep', function()\n"
               "    CAPI.uitag('tag', function() end)\n"
               "    calls()\n"
               "    CAPI.uivlist(0, calls)\n"
               "    CAPI.uicond(function() calls() return true end, function() CAPI.uicolor(1, 1, 1, 1, 0.5, 0.5) end)\n"
               "end)\n"
               "calls()\n";
    }

    void runsweep(const std::string &code)
    {
        lua::engine.exec_discard(code.c_str(), false);
        for(int i = 0; i < 3; i++)
        {
            gui::update();
            int dx = 7, dy = -3;
            gui::movecursor(dx, dy);
            gui::keypress(-1, true, 0);
            gui::keypress('a', true, 'a');
            gui::keypress(SDLK_RETURN, true, 13);
            gui::keypress(-1, false, 0);
        }
        gui::hideui("sweep");
        gui::update();
        gui::resetui();
#ifdef __SANITIZE_ADDRESS__
        if(__lsan_do_recoverable_leak_check()) _exit(1);
#endif
    }

    struct uisweep : ::testing::Test
    {
        testsupport::tempdir home;
        string savedhome;
        SDL_Surface fakescreen;

        void SetUp() override
        {
            copystring(savedhome, homedir);
            ASSERT_NE(sethomedir(home.path.c_str()), nullptr);
            logger::current_level = logger::WARNING;
            memset(&fakescreen, 0, sizeof(fakescreen));
            fakescreen.w = 800;
            fakescreen.h = 600;
            screen = &fakescreen;
            lua::engine.destroy();
            capturestdout([] { lua::engine.create(); });
            gui::setup();
        }

        void TearDown() override
        {
            screen = nullptr;
            copystring(homedir, savedhome);
        }
    };

    TEST_F(uisweep, everyinterfacefunctionsurvivesbuildingwithhostilearguments)
    {
        std::vector<std::string> names = uinames();
        ASSERT_EQ(names.size(), 41u);
        // The calls do reach a build: the window gets the widgets made.
        lua::engine.exec_discard(sweepcode("uilabel").c_str(), false);
        gui::window *w = gui::world_inst->findwindow("sweep");
        ASSERT_NE(w, nullptr);
        EXPECT_GT(w->children.length(), 100);
        gui::resetui();
        std::vector<std::string> codes;
        std::vector<std::function<void()>> bodies;
        for(const std::string &name : names) codes.push_back(sweepcode(name));
        for(const std::string &code : codes) bodies.push_back([&code] { runsweep(code); });
        std::vector<childprocess::outcome> outcomes = childprocess::runall(bodies, 4, 120);
        for(size_t i = 0; i < names.size(); i++)
        {
            SCOPED_TRACE(names[i]);
            EXPECT_TRUE(outcomes[i].finished) << names[i] << " did not return within two minutes";
            EXPECT_EQ(outcomes[i].signal, 0) << names[i];
            EXPECT_EQ(outcomes[i].status, int(childprocess::EXIT_DONE)) << names[i];
        }
    }
}
