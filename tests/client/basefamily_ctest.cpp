// The client shell's functions of the base family of CAPI, called from Lua:
// their places in CAPI, chat, the console, variables by name and the names
// scripts may write to.
#include "clienttest.h"
#include "binds.h"
#include "console.h"
#include "frame.h"
#include "quit.h"
#include "kx_lua.h"
#include "editing_system.h"
#include "stream.h"

TEST(BaseFamily, FunctionsHoldTheirPlacesInCAPI)
{
    const std::vector<std::string> expected =
    {
        "log", "echo", "say", "currtime", "getmillis", "keymap", "registersound", "resetsound", "quit", "force_quit",
        "resetgl", "glext", "getfps", "getwallclock", "screenshot", "movie", "showscores", "writecfg", "readfile",
        "addzip", "removezip", "getserverlogfile", "lsh", "rsh", "bor", "band", "bnot", "resetvar", "newvar",
        "setvar", "getvar", "varexists", "toggleconsole", "conskip", "miniconskip", "clearconsole", "bind",
        "getbind", "searchbinds", "prompt", "history", "onrelease"
    };
    ASSERT_GE(lua::CAPI.length(), 42);
    std::vector<std::string> names;
    for(int i = 0; i < 42; i++) names.push_back(lua::CAPI[i].n);
    EXPECT_EQ(names, expected);
}

struct Base : ::testing::Test
{
    void SetUp() override { clienttest::freshscripts(); }
    static std::string eval(const std::string &code) { return clienttest::eval(code); }
};

TEST_F(Base, TheConsoleFunctions)
{
    for(int i = 0; i < 20; i++) conoutf(i % 2 ? CON_ERROR : CON_INFO, "line %d", i);
    fullconsole = 0;
    conskip = 0;
    eval("CAPI.conskip(3)");
    EXPECT_EQ(conskip, 3);
    eval("CAPI.toggleconsole()");
    EXPECT_EQ(fullconsole, 1);
    eval("CAPI.toggleconsole()");
    EXPECT_EQ(fullconsole, 0);
    miniconskip = 0;
    // The mini console shows no type by default: nothing counts, the
    // offset runs to the oldest line.
    eval("CAPI.miniconskip(2)");
    EXPECT_EQ(miniconskip, 19);
    miniconskip = 0;
    eval("CAPI.clearconsole()");
    EXPECT_EQ(conlines.length(), 0);
    conskip = 0;

    eval("CAPI.prompt('start', 'got = engine.get_var(\"commandbuf\")', 'Name:')");
    EXPECT_EQ(commandmillis, totalmillis);
    EXPECT_STREQ(commandbuf, "start");
    EXPECT_STREQ(commandprompt, "Name:");
    inputcommand(nullptr);
}

TEST_F(Base, SayJoinsItsArgumentsIntoOneChatLine)
{
    clienttest::chatlines.clear();
    eval("CAPI.say('a', 1, 'b')");
    eval("CAPI.say()");
    eval("CAPI.say(nil)");
    // A value that is no text sends nothing.
    EXPECT_NE(eval("return select(2, pcall(CAPI.say, 'x', {}))").find("bad argument #2"), std::string::npos);
    EXPECT_EQ(clienttest::chatlines, (std::vector<std::string>{ "a1b", "", "" }));
}

TEST_F(Base, NewVarOnAnEngineVariableKeepsItsRules)
{
    int saved = maxcon;
    // Out of range: clamped, as setvar does.
    eval("CAPI.newvar('maxcon', 0, 5000)");
    EXPECT_EQ(maxcon, 1000);
    eval("CAPI.setvar('maxcon', 5)");
    EXPECT_EQ(maxcon, 10);
    maxcon = saved;

    // Read-only engine variables refuse both.
    var::cvar *readonly = new var::cvar("shelltest_readonly", 5, 1, 0, nullptr, nullptr, 0);
    var::regvar(readonly->name, readonly);
    eval("CAPI.newvar('shelltest_readonly', 0, 3) CAPI.setvar('shelltest_readonly', 4)");
    EXPECT_EQ(readonly->curv.i, 1);
    EXPECT_TRUE(clienttest::consolehas("Variable shelltest_readonly is read-only."));

    // A script's own variable takes any value of its kind.
    eval("CAPI.newvar('shelltest_alias', 2, 'abc') CAPI.newvar('shelltest_alias', 0, 5)");
    EXPECT_EQ(eval("return CAPI.getvar('shelltest_alias')"), "5");
}

TEST_F(Base, TheRawFrameRateHasNoDeviations)
{
    for(int i = 0; i < 60; i++) updatefpshistory(20);
    updatefpshistory(10);
    EXPECT_EQ(eval("local a, b, c = CAPI.getfps(1) return a .. ' ' .. b .. ' ' .. c"), "100 0 0");
    EXPECT_EQ(eval("local a, b, c = CAPI.getfps(0) return a .. ' ' .. b .. ' ' .. c"), "50 50 0");
}

TEST_F(Base, WritesNamedByScriptsStayInTheHomeDirectory)
{
    for(const char *name : { "../up.lua", "/tmp/abs.lua", "a/../../b.lua" })
    {
        clearconsole();
        eval(std::string("CAPI.writecfg('") + name + "')");
        EXPECT_TRUE(clienttest::consolehas(std::string("refusing to write outside the home directory: ") + name)) << name;
    }
}

TEST_F(Base, LevelsAndBindKindsOutsideTheirTablesAreSafe)
{
    int saved = logger::current_level;
    logger::current_level = logger::INFO;
    std::string out = capturestdout([] { eval("CAPI.log(-3, 'below') CAPI.log(77, 'above') CAPI.log(1, 'debug')"); });
    logger::current_level = saved;
    EXPECT_EQ(out.find("below"), std::string::npos) << out;
    EXPECT_NE(out.find("[[OFF]] - above"), std::string::npos) << out;
    EXPECT_NE(out.find("[[DEBUG]] - debug"), std::string::npos) << out;

    int code = 300;
    keymap(&code, "SHELLKEY");
    eval("CAPI.bind('SHELLKEY', 7, 'x = 1') CAPI.bind('SHELLKEY', -1, 'x = 1')");
    EXPECT_EQ(eval("return CAPI.getbind('SHELLKEY', 9)"), "");
    EXPECT_EQ(eval("return #CAPI.searchbinds('x = 1', 5)"), "0");
}

// With unsaved edits a window of the scripts asks first: gui.show
// ("can_quit") answers that it opened, and quit returns, as often as asked.
TEST_F(Base, QuitWithUnsavedEditsAsksTheScriptsWindow)
{
    EditingSystem::madeChanges = true;
    eval("asked = 0 gui.show = function(name) if name == 'can_quit' then asked = asked + 1 return true end end");
    eval("CAPI.quit()");
    eval("CAPI.quit()");
    EditingSystem::madeChanges = false;
    EXPECT_EQ(eval("return asked"), "2");
    EXPECT_FALSE(clienttest::consolehas("unsaved changes"));
}

// Without such a window (the script library alone registers none) the
// first quit warns on the console and returns; the next one ends the
// program with status 0.
TEST_F(Base, QuitWithUnsavedEditsAndNoWindowWarnsOnceThenEnds)
{
    // Quitting writes the configuration into the home directory.
    testsupport::tempdir home;
    sethomedir(home.path.c_str());
    EditingSystem::madeChanges = true;
    eval("CAPI.quit()");
    EXPECT_TRUE(clienttest::consolehas("The map has unsaved changes: quit again to leave without saving them"));
    EXPECT_EXIT(eval("CAPI.quit()"), ::testing::ExitedWithCode(0), "");
    EditingSystem::madeChanges = false;
    homedir[0] = '\0';
}
