// The console's lines and its command line: recycling, the log copy,
// scrolling, editing keys, the history and what a finished line runs.
#include "clienttest.h"
#include "console.h"
#include "platform.h"

#include "SDL.h"

using clienttest::chatlines;

namespace
{
    struct Console : ::testing::Test
    {
        int savedmaxcon = maxcon, savedhistory = maxhistory;

        void SetUp() override
        {
            clienttest::freshscripts();
            chatlines.clear();
            inputcommand(nullptr);
        }
        void TearDown() override
        {
            maxcon = savedmaxcon;
            maxhistory = savedhistory;
            inputcommand(nullptr);
            SDL_SetModState(KMOD_NONE);
        }

        // Types a text into the open command line, one key per character.
        void type(const std::string &text)
        {
            for(char c : text) consolekey(uchar(c), true, uchar(c));
        }
        void press(int key) { consolekey(key, true, 0); }
        void enter()
        {
            consolekey(SDLK_RETURN, true, 0);
            consolekey(SDLK_RETURN, false, 0);
        }
        // Opens the line, types and enters it.
        void command(const std::string &text, const char *action = nullptr, const char *prompt = nullptr)
        {
            inputcommand("", action, prompt);
            type(text);
            enter();
        }
    };
}

TEST_F(Console, LinesAreRecycledOnlyBeyondTheLimit)
{
    maxcon = 200;
    for(int i = 0; i < 250; i++) conoutf("line %d", i);
    EXPECT_EQ(conlines.length(), 201);
    EXPECT_STREQ(conlines[0].line, "line 249");
    EXPECT_STREQ(conlines[200].line, "line 49");

    // Lowering the limit frees the oldest lines at once.
    clienttest::eval("CAPI.setvar('maxcon', 50)");
    EXPECT_EQ(conlines.length(), 50);
    EXPECT_STREQ(conlines[49].line, "line 200");
}

TEST_F(Console, TheLogCopyLosesColourCodesButNotItsLength)
{
    std::string out = capturestdout([] { conoutf(CON_WARN, "\f3red\f~ and plain"); });
    EXPECT_STREQ(conlines[0].line, "\f3red\f~ and plain");
    EXPECT_EQ(conlines[0].type, CON_WARN);
    EXPECT_EQ(out, "red and plain\n");

    std::string longline(600, 'x');
    out = capturestdout([&] { conoutf("%s", longline.c_str()); });
    EXPECT_EQ(strlen(conlines[0].line), 511u);
    EXPECT_EQ(out, std::string(511, 'x') + "\n");
}

TEST_F(Console, ScrollingCountsOnlyFilteredLines)
{
    for(int i = 0; i < 10; i++) conoutf(i % 2 ? CON_ERROR : CON_INFO, "line %d", i);
    int skip = 0;
    // From the newest (an error line) two error lines back, passing the
    // info lines between them.
    setconskip(skip, CON_ERROR, 2);
    EXPECT_EQ(skip, 4);
    EXPECT_STREQ(conlines[skip].line, "line 5");
    setconskip(skip, CON_ERROR, -1);
    EXPECT_EQ(skip, 2);
    // Past either end the offset stops at the end.
    setconskip(skip, CON_ERROR, 100);
    EXPECT_EQ(skip, 9);
    setconskip(skip, CON_INFO, -100);
    EXPECT_EQ(skip, 0);
    skip = 500;
    setconskip(skip, CON_INFO, 0);
    EXPECT_EQ(skip, 9);
}

TEST_F(Console, EditingKeysMoveTheCursorAndChangeTheText)
{
    struct editcase { const char *what; std::vector<int> keys; const char *text; int pos; };
    const editcase cases[] =
    {
        { "backspace at the end", { SDLK_BACKSPACE }, "ab", -1 },
        { "left from the end", { SDLK_LEFT }, "abc", 2 },
        { "left twice, backspace", { SDLK_LEFT, SDLK_LEFT, SDLK_BACKSPACE }, "bc", 0 },
        { "home, delete", { SDLK_HOME, SDLK_DELETE }, "bc", 0 },
        { "left, delete the last", { SDLK_LEFT, SDLK_DELETE }, "ab", -1 },
        { "home, right to the end", { SDLK_HOME, SDLK_RIGHT, SDLK_RIGHT, SDLK_RIGHT }, "abc", -1 },
        { "home, end", { SDLK_HOME, SDLK_END }, "abc", -1 },
        { "delete at the end does nothing", { SDLK_DELETE }, "abc", -1 },
    };
    for(const editcase &c : cases)
    {
        inputcommand("abc");
        for(int key : c.keys) press(key);
        EXPECT_STREQ(commandbuf, c.text) << c.what;
        EXPECT_EQ(commandpos, c.pos) << c.what;
    }

    // Typing inserts at the cursor.
    inputcommand("ac");
    press(SDLK_LEFT);
    type("b");
    EXPECT_STREQ(commandbuf, "abc");
    EXPECT_EQ(commandpos, 2);
}

TEST_F(Console, TheLineHoldsAtMost259Characters)
{
    inputcommand(std::string(258, 'a').c_str());
    type("bcd");
    EXPECT_EQ(strlen(commandbuf), 259u);
    EXPECT_EQ(commandbuf[258], 'b');

    // Pasting appends only what fits.
    platform::setclipboardtext("0123456789");
    inputcommand(std::string(250, 'a').c_str());
    SDL_SetModState(KMOD_LCTRL);
    press(SDLK_v);
    SDL_SetModState(KMOD_NONE);
    EXPECT_EQ(std::string(commandbuf), std::string(250, 'a') + "012345678");
}

TEST_F(Console, AFinishedLineRunsAsScriptOrChat)
{
    command("/console_ran = 42");
    EXPECT_EQ(clienttest::eval("return console_ran"), "42");
    EXPECT_EQ(commandmillis, -1);

    command("hello there");
    EXPECT_EQ(chatlines, (std::vector<std::string>{ "hello there" }));

    // With an action, the line reaches it through the variable commandbuf.
    command("typed text", "seen = engine.get_var('commandbuf')", "name?");
    EXPECT_EQ(clienttest::eval("return seen"), "typed text");

    // A failing line is logged and stays in the history.
    command("/error('boom')");
    EXPECT_TRUE(clienttest::consolehas("boom"));
    inputcommand("");
    press(SDLK_UP);
    EXPECT_STREQ(commandbuf, "/error('boom')");
}

TEST_F(Console, EscapeAndEmptyLinesRunNothing)
{
    inputcommand("/never = 1");
    consolekey(SDLK_ESCAPE, false, 0);
    EXPECT_EQ(commandmillis, -1);
    command("");
    EXPECT_EQ(clienttest::eval("return never"), "nil");
    EXPECT_TRUE(chatlines.empty());
}

TEST_F(Console, TheHistoryKeepsDistinctLinesUpToItsLimit)
{
    maxhistory = 3;
    command("/n = (n or 0) + 1");
    command("/n = (n or 0) + 1");
    command("/n = (n or 0) + 1", nullptr, "again");
    command("/m = 1");
    command("/k = 1");

    // Oldest first: the repeated line was kept once, then dropped for the
    // fourth distinct one.
    inputcommand("");
    std::vector<std::string> seen;
    for(int i = 0; i < 4; i++)
    {
        press(SDLK_UP);
        seen.push_back(commandbuf);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{ "/k = 1", "/m = 1", "/n = (n or 0) + 1", "/n = (n or 0) + 1" }));
    EXPECT_STREQ(commandprompt, "again");
    press(SDLK_DOWN);
    EXPECT_STREQ(commandbuf, "/m = 1");
    EXPECT_EQ(commandprompt, nullptr);
}

TEST_F(Console, HistoryRunsAnEntryAgain)
{
    command("/h = (h or 0) + 1");
    command("/g = (g or 0) + 1");
    int n = 1;
    history_(&n);
    EXPECT_EQ(clienttest::eval("return h"), "2");
    n = 5;
    history_(&n);
    n = -1;
    history_(&n);
    EXPECT_EQ(clienttest::eval("return g"), "1");

    // An entry that runs the history again runs once more, not endlessly.
    command("/r = (r or 0) + 1 CAPI.history(0)");
    EXPECT_EQ(clienttest::eval("return r"), "2");
}
