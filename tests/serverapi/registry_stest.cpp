// The server's script registry, seen from a map script that a real server
// process runs: the client's families without the user-interface one, and
// the globals that tell a script which program runs it.
#include "serverapi.h"

#include <gtest/gtest.h>

namespace
{
    std::string lualist(const std::vector<std::string> &names)
    {
        std::string list = "{";
        for(const std::string &n : names) list += " \"" + n + "\",";
        return list + " }";
    }

    // Counts the functions in CAPI and calls each user-interface name,
    // logging what it found.
    std::string registryscript()
    {
        return "local function report(text) CAPI.log(CAPI.ERROR, text) end\n"
               "local n = 0\n"
               "for _, v in pairs(CAPI) do if type(v) == 'function' then n = n + 1 end end\n"
               "report('COUNT ' .. n)\n"
               "for _, name in ipairs(" + lualist(serverapi::UIFAMILY) + ") do\n"
               "    local ok, err = pcall(function() return CAPI[name]() end)\n"
               "    report('UI ' .. name .. ' ' .. type(CAPI[name]) .. ' ' .. tostring(ok) .. ' ' .. tostring(err))\n"
               "end\n"
               "report('SIDES ' .. type(CLIENT) .. ' ' .. tostring(CLIENT) .. ' ' .. type(SERVER) .. ' ' .. tostring(SERVER))\n";
    }

    struct ServerRegistry : ::testing::Test
    {
        static std::string output;

        static void SetUpTestSuite()
        {
            testsupport::tempdir home;
            output = serverapi::runmapscript(home.path, "registry", registryscript());
        }

        void SetUp() override { ASSERT_FALSE(output.empty()) << "the map did not load"; }
    };

    std::string ServerRegistry::output;
}

TEST_F(ServerRegistry, HoldsTheClientsFamiliesWithoutTheUserInterface)
{
    int all = 0;
    for(const serverapi::family &f : serverapi::families()) all += f.members;
    // The client's 452 functions less its 41 of the user interface.
    EXPECT_EQ(all, 452 - 41);
    std::vector<std::string> count = serverapi::tagged(output, "COUNT");
    ASSERT_EQ(count.size(), 1u);
    EXPECT_EQ(count[0], std::to_string(all));
}

TEST_F(ServerRegistry, HasNoUserInterfaceFunction)
{
    std::vector<std::string> ui = serverapi::tagged(output, "UI");
    ASSERT_EQ(ui.size(), serverapi::UIFAMILY.size());
    for(size_t i = 0; i < ui.size(); i++)
    {
        // A call finds nothing to call: the plain Lua error for a nil value.
        EXPECT_EQ(ui[i].rfind(serverapi::UIFAMILY[i] + " nil false ", 0), 0u) << ui[i];
        EXPECT_NE(ui[i].find("(a nil value)"), std::string::npos) << ui[i];
    }
}

TEST_F(ServerRegistry, AMapScriptSeesItRunsOnTheServer)
{
    std::vector<std::string> sides = serverapi::tagged(output, "SIDES");
    ASSERT_EQ(sides.size(), 1u);
    EXPECT_EQ(sides[0], "boolean false boolean true");
}
