// A map's own script arrives with maps people download: it runs with the
// bindings that write files, mount archives, change the session or end the
// program withheld, also when it reaches them through library functions.
// Its settings and every other binding keep working, and the gate opens
// again when the script ends.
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
        // Outside the map's script the gate is open again.
        eval("CAPI.writecfg('after.lua')");
        EXPECT_TRUE(testsupport::fileexists(homefile("after.lua")));
    }
}
