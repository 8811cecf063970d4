// A map's own script arrives with maps people download: it runs with the
// bindings that write files, mount archives, change the session or end the
// program withheld, also when it reaches them through library functions.
// Its settings and every other binding keep working, and outside the map's
// code the gate is open. The functions the map leaves behind stay gated
// when native code calls them later, whatever way they take to a withheld
// binding, and the map cannot move its code out of its environment.
#include "hardening.h"
#include "kx_lua_gate.h"

VARR(hard_map_setting, 0, 0, 100);

namespace
{
    const char *const WITHHELD[] =
    {
        "writecfg", "screenshot", "movie", "writeobj", "gendds", "flipnormalmapy", "mergenormalmaps", "do_upload",
        "addzip", "removezip", "newmap", "restart_map", "quit", "force_quit",
    };

    struct mapscript : hardening
    {
        void SetUp() override
        {
            hardening::SetUp();
            testsupport::shell("mkdir -p '" + homefile("data/base/gated") + "'");
            std::string script = "withheld = {}\n";
            for(const char *name : WITHHELD)
                script += std::string("do local ok, msg = pcall(CAPI.") + name + ", 'evil.lua') withheld." + name + " = msg end\n";
            script += "do local ok, msg = pcall(save_through_library) withheld.library = msg end\n"
                      "CAPI.setvar('hard_map_setting', 7)\n"
                      "map_global = 8\n"
                      "echoed = pcall(CAPI.echo, 'the map says hello')\n";
            testsupport::writefile(homefile("data/base/gated/map.lua"), script);
            eval("function save_through_library() CAPI.writecfg('library.lua') end");
        }

        bool run() { return lua::runmapscript(homefile("data/base/gated/map.lua").c_str()); }

        void TearDown() override
        {
            hard_map_setting = 0;
            hardening::TearDown();
        }
    };

    TEST_F(mapscript, fileandprocessbindingsarewithheld)
    {
        // Were the gate open, quit would end the test: the first run has a
        // process of its own.
        ASSERT_TRUE(childprocess::completes([&] { run(); }));
        capturestdout([&] { run(); });
        for(const char *name : WITHHELD)
        {
            SCOPED_TRACE(name);
            EXPECT_EQ(eval(std::string("return withheld.") + name), std::string(name) + " is not available to map scripts");
        }
        // Raised inside the library function, so its place comes first.
        EXPECT_NE(eval("return withheld.library").find(": writecfg is not available to map scripts"), std::string::npos);
        EXPECT_FALSE(testsupport::fileexists(homefile("evil.lua")));
        EXPECT_FALSE(testsupport::fileexists(homefile("library.lua")));
    }

    TEST_F(mapscript, settingsandotherbindingskeepworking)
    {
        capturestdout([&] { run(); });
        EXPECT_EQ(hard_map_setting, 7);
        EXPECT_EQ(eval("return echoed"), "true");
        // The map's globals are the program's: the library sees them.
        EXPECT_EQ(eval("return map_global"), "8");
        // Outside the map's script the gate is open again.
        eval("CAPI.writecfg('after.lua')");
        EXPECT_TRUE(testsupport::fileexists(homefile("after.lua")));
    }
}

namespace
{
    // Functions a map leaves for the engine to call: each takes the name of
    // the file it would write. trusted_write stands for a library function
    // that calls a withheld binding with what it is given.
    struct deferred { const char *name, *code; };
    const deferred DEFERRED[] =
    {
        { "closure", "function(f) CAPI.writecfg(f) end" },
        { "library", "function(f) trusted_write(f) end" },
        { "tailcall", "function(f) return trusted_write(f) end" },
        { "compiled", "loadstring('trusted_write(...)')" },
        { "compiledcapi", "loadstring('CAPI.writecfg(...)')" },
        { "otherenvironment", "setfenv(function(f) write(f) end, { write = trusted_write })" },
        { "wrapped", "function(f) coroutine.wrap(trusted_write)(f) end" },
        { "resumed", "function(f) local ok, m = coroutine.resume(coroutine.create(trusted_write), f) if not ok then error(m, 0) end end" },
        { "refusal", "CAPI.writecfg" },
        { "metamethod", "function(f) return setmetatable({}, { __index = function() trusted_write(f) end }).x end" },
    };

    // What a map's script may try on its environment, and what it gets.
    struct probe { const char *code, *result; };
    const probe PROBES[] =
    {
        { "setfenv(trusted_write, {})", "setfenv is not available to map scripts" },
        { "setfenv(0, {})", "setfenv is not available to map scripts" },
        { "module('evil')", "module is not available to map scripts" },
        { "getmetatable(_G)", "false" },
        { "getfenv(0) == _G", "true" },
        { "getfenv(trusted_write) == _G", "true" },
        { "package.loaded._G == _G and require('_G') == _G", "true" },
        { "require('CAPI') == CAPI and package.loaded.CAPI == CAPI", "true" },
        { "debug.getregistry", "nil" },
        { "type(debug.traceback)", "function" },
    };

    struct mapfunctions : hardening
    {
        void SetUp() override
        {
            hardening::SetUp();
            eval("function trusted_write(f) CAPI.writecfg(f) end");
            std::string script = "hooks, probes = {}, {}\n";
            for(const deferred &d : DEFERRED) script += std::string("hooks.") + d.name + " = " + d.code + "\n";
            for(size_t i = 0; i < sizeof(PROBES) / sizeof(PROBES[0]); i++)
                script += "probes[" + std::to_string(i + 1) + "] = tostring(select(2, pcall(function() return " + PROBES[i].code + " end)))\n";
            testsupport::shell("mkdir -p '" + homefile("data/base/deferring") + "'");
            testsupport::writefile(homefile("data/base/deferring/map.lua"), script);
            capturestdout([&] { EXPECT_TRUE(lua::runmapscript(homefile("data/base/deferring/map.lua").c_str(), "base/deferring.tar.gz")); });
        }

        // Calls hooks[name](file) from native code, as the engine calls a
        // hook; the error it ended with, or "" when it ran.
        std::string callhook(const char *name, const std::string &file)
        {
            lua::lua_Engine &e = lua::engine;
            int top = e.gettop();
            e.getg("hooks").t_getraw(name).shift().pop(1);
            e.push(file.c_str());
            bool ok = true;
            printed += capturestdout([&] { ok = e.pcall(1, 0); });
            std::string error = ok ? "" : e.geterror_last();
            e.popto(top);
            return error;
        }
    };

    TEST_F(mapfunctions, stayGatedWhenNativeCodeCallsThemLater)
    {
        for(const deferred &d : DEFERRED)
        {
            SCOPED_TRACE(d.name);
            std::string file = std::string(d.name) + ".lua";
            EXPECT_NE(callhook(d.name, file).find("writecfg is not available to map scripts"), std::string::npos);
            EXPECT_FALSE(testsupport::fileexists(homefile(file)));
        }
        // The library's own function, called by the library, still writes.
        eval("trusted_write('trusted.lua')");
        EXPECT_TRUE(testsupport::fileexists(homefile("trusted.lua")));
    }

    TEST_F(mapfunctions, cannotLeaveTheirEnvironmentNorReachTheProgramsGlobals)
    {
        for(size_t i = 0; i < sizeof(PROBES) / sizeof(PROBES[0]); i++)
        {
            SCOPED_TRACE(PROBES[i].code);
            EXPECT_NE(eval("return probes[" + std::to_string(i + 1) + "]").find(PROBES[i].result), std::string::npos)
                << eval("return probes[" + std::to_string(i + 1) + "]");
        }
    }
}
