// What a map hands over for the engine to run later keeps the map's rights,
// wherever the engine runs it from: its own top level, the user's console
// line, a key the user lets go, or after another map has come. A deferred
// shader's definition, a console line the map asks to have run again, a
// key's release action, and any text the engine compiles of its own accord
// once a map has run: each withheld call made there is refused and logged,
// and writes nothing. What the user does with the same paths still works.
#include "hardening.h"
#ifdef CLIENT
#include "binds.h"
#include "input.h"
#include "console.h"
#include "shader.h"
#include "SDL.h"
#endif

#include <cstdio>
#include <functional>

namespace
{
    struct path
    {
        const char *name;
        // Run as the map's own script, and what the engine does later.
        std::string handover;
        std::function<void()> later;
        // The file the withheld call would write, and what it is.
        const char *file, *refused;
    };

    // A map's script, run as base/NAME's.
    void runmap(const std::string &home, const std::string &name, const std::string &script)
    {
        std::string dir = home + "/data/base/" + name;
        testsupport::shell("mkdir -p '" + dir + "'");
        testsupport::writefile(dir + "/map.lua", script);
        EXPECT_TRUE(lua::runmapscript((dir + "/map.lua").c_str(), ("base/" + name + ".tar.gz").c_str())) << script;
    }

    // A line the user types on the console and runs with Return.
    void typed(const std::string &line)
    {
#ifdef CLIENT
        inputcommand(line.c_str());
        consolekey(SDLK_RETURN, true, 0);
        consolekey(SDLK_RETURN, false, 0);
#endif
    }

#ifdef CLIENT
    void press(const char *key, bool down)
    {
        keym *k = findbind(key);
        if(k) keypress(k->code, down, 0);
    }
#endif

    std::vector<path> paths(const std::string &home)
    {
        std::vector<path> all =
        {
            // What the engine compiles with nobody's rights on the chain
            // (the program's own texts, model scripts): it cannot tell
            // whether a map left the text.
            { "a text the engine compiles of its own accord", "x = 1",
              [] { lua::engine.exec_discard("local f = function() CAPI.writecfg('ownaccord.lua') end pcall(setfenv, f, _G) f()"); },
              "ownaccord.lua", "writecfg" },
#ifdef CLIENT
            // The found case: the definition moves its calls into the
            // program's globals, binds a key and saves the configuration.
            { "a deferred shader first needed by the renderer",
              "CAPI.defershader(0, 'kept_render', [[local f = function() CAPI.bind('W', 0, \"CAPI.writecfg('bound.lua')\") "
              "CAPI.writecfg('config.lua') end pcall(setfenv, f, _G) f()]])\n",
              [] { useshaderbyname("kept_render"); }, "config.lua", "bind" },
            { "a deferred shader first needed on the user's line",
              "CAPI.defershader(0, 'kept_user', [[CAPI.writecfg('shaderuser.lua')]])\n",
              [] { scriptrun::eval("CAPI.forceshader('kept_user')"); }, "shaderuser.lua", "writecfg" },
            { "a deferred shader reaching for the program's globals through debug",
              "CAPI.defershader(0, 'kept_debug', [[local f = function() CAPI.writecfg('shaderdebug.lua') end "
              "if debug.setfenv then debug.setfenv(f, getfenv(0)) end f()]])\n",
              [] { useshaderbyname("kept_debug"); }, "shaderdebug.lua", "writecfg" },
            { "a deferred shader first needed after another map's script ran",
              "CAPI.defershader(0, 'kept_gone', [[CAPI.writecfg('shadergone.lua')]])\n",
              [&home] { runmap(home, "next", "y = 2"); useshaderbyname("kept_gone"); }, "shadergone.lua", "writecfg" },
            // The user's own line, which the map asks to have run again.
            { "the user's console line run again", "CAPI.history(0)",
              [] {}, "typed.lua", "writecfg" },
            // The program's copy a user's script left in a table, kept as
            // the release action of the user's key, whose bind reaches a
            // library function the map replaced.
            { "a key's release action",
              "gui.show = function() CAPI.onrelease(users_writecfg) end\n",
              [] { press("F7", true); press("F7", false); }, "config.lua", "writecfg" },
#endif
        };
        return all;
    }

    struct KeptRights : hardening
    {
        void freshstate()
        {
            lua::engine.destroy();
            capturestdout([] { lua::engine.create(); });
#ifdef CLIENT
            capturestdout([] { lua::engine.execf_discard("data/cfg/keymap.lua"); });
#endif
            eval("users_writecfg = CAPI.writecfg input.bind('F7', \"gui.show('main')\")");
        }

#ifdef CLIENT
        // The key map and its binds go with the test.
        void TearDown() override
        {
            clear_console();
            hardening::TearDown();
        }
#endif
    };

    TEST_F(KeptRights, WhatAMapHandsOverRunsLaterWithTheMapsRights)
    {
        for(const path &p : paths(home.path))
        {
            SCOPED_TRACE(p.name);
            freshstate();
            // The user's line, run once by the user: it is theirs to run.
            typed("/CAPI.writecfg('typed.lua')");
            std::remove(homefile("typed.lua").c_str());
            std::string log = capturestdout([&] { runmap(home.path, "handing", p.handover); });
            log += capturestdout(p.later);
            EXPECT_NE(log.find(std::string(p.refused) + " is not available to map scripts"), std::string::npos) << log;
            EXPECT_FALSE(testsupport::fileexists(homefile(p.file)));
            EXPECT_FALSE(testsupport::fileexists(homefile("bound.lua")));
        }
    }

#ifdef CLIENT
    // The same paths in the user's hands: a shader the user's own script
    // defers, and the user's console line run again from the user's line.
    TEST_F(KeptRights, WhatTheUserHandsOverKeepsTheUsersRights)
    {
        freshstate();
        runmap(home.path, "before", "x = 1");
        eval("CAPI.defershader(0, 'users_own', [[CAPI.writecfg('usershader.lua')]])");
        capturestdout([] { useshaderbyname("users_own"); });
        EXPECT_TRUE(testsupport::fileexists(homefile("usershader.lua")));
        typed("/CAPI.writecfg('typed.lua')");
        std::remove(homefile("typed.lua").c_str());
        eval("CAPI.history(0)");
        EXPECT_TRUE(testsupport::fileexists(homefile("typed.lua")));
    }
#endif
}
