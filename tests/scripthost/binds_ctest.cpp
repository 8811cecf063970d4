// The client's key map, bind table and release actions through the script
// functions that drive them, and the binds section of the saved
// configuration.
#include "binds.h"
#include "config_support.h"
#include "console.h"

namespace
{
    // Checks the key table from both sides: scripts bind keys and the tests read the native
    // entries, or native calls change them and scripts read the outcome. The fixture loads the key
    // map before each test, on top of the saved configuration support of ConfigTest. Release
    // actions depend on the key held in keypressed when they are added, so press() sets it around
    // a script, and runreleaseactions() later plays the part of the key going up or down again.
    enum { KEY_A = 97, KEY_B = 98 };

    // The base fixture is set up first and torn down last, so the key map is loaded and the
    // console cleared while it is in place.
    struct BindsTest : ConfigTest
    {
        void SetUp() override
        {
            ConfigTest::SetUp();
            clear_console();
            // A fatal failure here makes the test framework skip the test body, which could not
            // look up its keys.
            ASSERT_TRUE(lua::engine.execf("data/cfg/keymap.lua"));
            lua::engine.pop(0);
        }
        void TearDown() override
        {
            clear_console();
            clearconsole();
            ConfigTest::TearDown();
        }

        // Runs a bind text as the input does while its key is down.
        void press(int code, const std::string &code_text)
        {
            // CAPI.onrelease ties its action to this key. It is cleared afterwards so that later
            // scripts count as running without a key.
            keypressed = findkey(code);
            run(code_text);
            keypressed = nullptr;
        }

        // Returns the lines between the binds heading and the blank line before the aliases. The
        // added 1 keeps the newline of the last bind. With no binds, the heading's own newline
        // begins the end mark, so the length comes to 0 and the result is empty.
        std::string bindsection(const std::string &text)
        {
            size_t from = text.find("-- binds\n"), to = text.find("\n\n-- aliases");
            if(from == std::string::npos || to == std::string::npos) return "<no binds section>";
            from += strlen("-- binds\n");
            return text.substr(from, to + 1 - from);
        }
    };
}

TEST_F(BindsTest, GlobalsOfTheClientProgram)
{
    EXPECT_EQ(run("return CLIENT, SERVER, VERSION"), (std::vector<std::string> { "true", "false", "0.0.5" }));
    var::cvar *scoreboard = var::get("scoreboard");
    ASSERT_NE(scoreboard, nullptr);
    // No flags, so scoreboard is not persistent and stays out of the saved configuration.
    EXPECT_EQ(scoreboard->flags, 0);
    EXPECT_EQ(eval("scoreboard = 1 return scoreboard"), "1");
    run("scoreboard = 0");
}

TEST_F(BindsTest, KeyMapNamesKeysByCode)
{
    keym *a = findkey(KEY_A);
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(a->name, "A");
    // An unbound action is an empty string, not null.
    EXPECT_STREQ(a->actions[ACTION_DEFAULT], "");
    // Mouse buttons share the table with the keys under negative codes.
    EXPECT_STREQ(findkey(-1)->name, "MOUSE1");
    EXPECT_EQ(findbind("mouse1"), findkey(-1));
    EXPECT_EQ(findkey(5000), nullptr);

    // Mapping a code that is already known renames its entry.
    run("CAPI.keymap(5000, 'EXTRA') CAPI.keymap(5000, 'RENAMED')");
    ASSERT_NE(findkey(5000), nullptr);
    EXPECT_STREQ(findkey(5000)->name, "RENAMED");
}

TEST_F(BindsTest, BindGetbindAndSearchbinds)
{
    // White space around a bind text is trimmed, and key names match in either case. The last
    // number picks the action: 0 normal, 1 spectator, 2 edit.
    run("CAPI.bind('a', 0, ' \\t CAPI.echo(\"x\")\\n ') CAPI.bind('B', 0, 'CAPI.echo(\"x\")') CAPI.bind('A', 2, 'edit')");
    EXPECT_STREQ(findkey(KEY_A)->actions[ACTION_DEFAULT], "CAPI.echo(\"x\")");
    // Unknown keys and kinds read as empty text and raise no error.
    EXPECT_EQ(run("return CAPI.getbind('A', 0), CAPI.getbind('a', 2), CAPI.getbind('A', 1), CAPI.getbind('NOPE', 0), CAPI.getbind('A', 9)"),
        (std::vector<std::string> { "CAPI.echo(\"x\")", "edit", "", "", "" }));
    // Sorted in the script so that the test does not depend on the order of the search.
    EXPECT_EQ(eval("local t = CAPI.searchbinds('CAPI.echo(\"x\")', 0) table.sort(t) return table.concat(t, ',')"), "A,B");
    EXPECT_EQ(eval("return #CAPI.searchbinds('edit', 2) .. ',' .. #CAPI.searchbinds('edit', 0) .. ',' .. #CAPI.searchbinds('x', 7)"), "1,0,0");
}

TEST_F(BindsTest, RefusedBindsChangeNothing)
{
    run("CAPI.bind('A', 0, 'kept')");
    // Rows marked true run with overridevars on, when binds and key names may not be changed at
    // all. The other rows are refused for their key or kind.
    struct { const char *code, *message; bool overriding; } cases[] = {
        { "CAPI.bind('NOPE', 0, 'x')", "unknown key \"NOPE\"", false },
        { "CAPI.bind('A', 3, 'x')", "unknown bind kind 3 for key \"A\"", false },
        { "CAPI.bind('A', -1, 'x')", "unknown bind kind -1 for key \"A\"", false },
        { "CAPI.bind('A', 2, 'x')", "cannot override editbind \"A\"", true },
        { "CAPI.bind('A', 1, 'x')", "cannot override specbind \"A\"", true },
        { "CAPI.bind('A', 0, 'x')", "cannot override bind \"A\"", true },
        { "CAPI.keymap(97, 'Z')", "cannot override keymap Z", true },
    };
    for(auto &c : cases)
    {
        var::overridevars = c.overriding;
        std::string log = output(c.code);
        EXPECT_NE(log.find(c.message), std::string::npos) << c.code << ": " << log;
        // The switch is global, so it goes off before the next row and before the final checks.
        var::overridevars = false;
    }
    EXPECT_STREQ(findkey(KEY_A)->name, "A");
    EXPECT_STREQ(findkey(KEY_A)->actions[ACTION_DEFAULT], "kept");
    EXPECT_STREQ(findkey(KEY_A)->actions[ACTION_EDITING], "");
}

TEST_F(BindsTest, ReleaseActionRunsOnceWhenTheKeyGoesUp)
{
    press(KEY_A, "pressed_name = CAPI.onrelease(function() released = (released or 0) + 1 end)");
    EXPECT_EQ(releaseactions.length(), 1);
    EXPECT_EQ(eval("return type(pressed_name)"), "function") << "onrelease returns its function";

    runreleaseactions(findkey(KEY_B), false);
    EXPECT_EQ(eval("return released"), "nil") << "another key's release runs nothing";
    // Running an action also removes it, so the second release below leaves the count at 1.
    runreleaseactions(findkey(KEY_A), false);
    EXPECT_EQ(eval("return released"), "1");
    runreleaseactions(findkey(KEY_A), false);
    EXPECT_EQ(eval("return released"), "1");

    // A second press drops the action without running it.
    press(KEY_A, "CAPI.onrelease(function() released = 99 end)");
    runreleaseactions(findkey(KEY_A), true);
    EXPECT_EQ(releaseactions.length(), 0);
    EXPECT_EQ(eval("return released"), "1");
}

TEST_F(BindsTest, ReleaseActionsNeedAKeyBeingExecuted)
{
    // Without a pressed key, onrelease still hands back its argument but queues nothing, and the
    // native call returns null instead of a key name.
    EXPECT_EQ(eval("return type(CAPI.onrelease(function() end))"), "function");
    EXPECT_EQ(eval("return select('#', CAPI.onrelease())"), "1");
    EXPECT_EQ(releaseactions.length(), 0);
    EXPECT_EQ(addreleaseaction("released = 10"), nullptr);

    keypressed = findkey(KEY_B);
    EXPECT_STREQ(addreleaseaction("released = 10"), "B");
    keypressed = nullptr;
    // The action remembers its key from when it was added, so keypressed may be null by now.
    runreleaseactions(findkey(KEY_B), false);
    EXPECT_EQ(eval("return released"), "10");

    // An action that fails is logged and does not stop the others.
    press(KEY_A, "CAPI.onrelease(function() error('boom', 0) end) CAPI.onrelease(function() after = 1 end)");
    std::string log = capturestdout([] { runreleaseactions(findkey(KEY_A), false); });
    EXPECT_NE(log.find("boom"), std::string::npos) << log;
    EXPECT_EQ(eval("return after"), "1");
    EXPECT_EQ(lua::engine.gettop(), 0);
}

TEST_F(BindsTest, RebindingTheRunningBindKeepsItsTextAlive)
{
    run("CAPI.bind('A', 0, 'old')");
    // Stands for a bind that is being executed. Rebinding must not free the text keyaction points
    // to; it passes to whoever runs the bind, so the test deletes it itself.
    keyaction = findkey(KEY_A)->actions[ACTION_DEFAULT];
    run("CAPI.bind('A', 0, 'new')");
    EXPECT_STREQ(keyaction, "old");
    EXPECT_STREQ(findkey(KEY_A)->actions[ACTION_DEFAULT], "new");
    delete[] keyaction;
    keyaction = nullptr;
}

TEST_F(BindsTest, BindsAreSavedNormalThenSpectatorThenEdit)
{
    // Bound out of order on purpose: the file groups binds by kind, and A precedes B though B was
    // bound first.
    run("CAPI.bind('B', 0, 'b normal') CAPI.bind('A', 2, 'a edit') CAPI.bind('A', 0, 'a normal') CAPI.bind('SPACE', 1, 'jump')");
    tools::writecfg("binds.lua");
    EXPECT_EQ(bindsection(testsupport::readfile(home.file("binds.lua"))),
        "input.bind(\"A\", \"a normal\")\n"
        "input.bind(\"B\", \"b normal\")\n"
        "input.bind_spec(\"SPACE\", \"jump\")\n"
        "input.bind_edit(\"A\", \"a edit\")\n");
}

TEST_F(BindsTest, BindTextsReadBackUnchangedAndNeverRun)
{
    const char *tricky = "CAPI.echo(\"a \\\\ b\") ]] CAPI.echo('injected') --[[ \\";
    keym *a = findkey(KEY_A);
    // Bound natively, so the text needs no further layer of Lua quoting.
    bindkey("A", tricky, ACTION_DEFAULT);
    tools::writecfg("binds.lua");
    std::string text = testsupport::readfile(home.file("binds.lua"));
    // Quotes gain a backslash and backslashes are doubled, so the two in the text become four. The
    // last one, left single, would escape the closing quote.
    EXPECT_NE(text.find("input.bind(\"A\", \"CAPI.echo(\\\"a \\\\\\\\ b\\\") ]] CAPI.echo('injected') --[[ \\\\\")\n"), std::string::npos) << text;

    // Emptied first, so that only reading the file can bring the text back.
    bindkey("A", "", ACTION_DEFAULT);
    freshstate();
    std::string log = capturestdout([] { EXPECT_TRUE(tools::execcfg("binds.lua")); });
    // Had any of the bind text run while loading, its echo would show here.
    EXPECT_EQ(log, "");
    EXPECT_STREQ(a->actions[ACTION_DEFAULT], tricky);
}

TEST_F(BindsTest, StartUpDefaultsBindKeys)
{
    capturestdout([] { tools::execsavedcfg(); });
    EXPECT_STREQ(findkey(KEY_A)->actions[ACTION_DEFAULT], "CAPI.left()");
    std::string restore = testsupport::readfile(home.file("restore.lua"));
    EXPECT_NE(restore.find("input.bind(\"W\", \"CAPI.forward()\")\n"), std::string::npos) << restore;
}
