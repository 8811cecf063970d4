// SDL events through the client's event pump: which of binds, the command
// line and the camera gets them, release actions, merged mouse motion and
// the key polling of long operations.
#include "clienttest.h"
#include "binds.h"
#include "console.h"
#include "frame.h"
#include "input.h"
#include "startup.h"
#include "restore.h"

#include "SDL.h"
#include "editor.h"
#include "octaedit.h"
#include "ui.h"
#include "localplayer.h"
#include "editentry.h"

// The camera turns through the renderer; record the turns instead.
static std::vector<std::pair<int, int>> camerraturns;
static void recordturn(int dx, int dy) { camerraturns.push_back({ dx, dy }); }

namespace
{
    struct Input : ::testing::Test
    {
        dynent body;
        // turncamera is a function pointer, so the fixture points it at recordturn for the length
        // of each test. A test then reads camerraturns to see how many turns were made and how
        // far.
        testsupport::restore<void (*)(int, int)> turns { turncamera, recordturn };

        void SetUp() override
        {
            // In SDL 1.2 the event queue comes up with the video subsystem, so this must precede
            // the first SDL_PushEvent. An ASSERT here ends SetUp early, and the test body is then
            // skipped.
            ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
            ASSERT_NE(SDL_SetVideoMode(320, 240, 0, 0), nullptr) << SDL_GetError();
            clienttest::freshscripts();
            // Keys must be in the key map before bindkey can find them by name. Mouse buttons have
            // negative codes there: button 1 is -1, which is why pushbutton(1, true) reaches the
            // bind of MOUSE1.
            for(auto key : std::vector<std::pair<int, const char *>>{ { SDLK_F5, "F5" }, { SDLK_F6, "F6" }, { SDLK_a, "A" }, { -1, "MOUSE1" } })
            {
                int code = key.first;
                keymap(&code, key.second);
            }
            // A null pointer closes the command line, while an empty string opens it with no text.
            // The line, the queued events and the mouse state are globals, so each test resets
            // them here.
            inputcommand(nullptr);
            events.setsize(0);
            camerraturns.clear();
            ignoremouse = 0;
            grabinput = true;
            player = &body;
        }

        void TearDown() override
        {
            inputcommand(nullptr);
            events.setsize(0);
            // body is a member of the fixture and dies with it, so the global pointer must not
            // outlive the test.
            player = nullptr;
            gui::mainmenu = 1;
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
        }

        // The symbol selects the bind and unicode carries the character to type, so a key pushed
        // without one adds no text. SDL_PushEvent copies the event into its queue, which lets
        // these helpers use a local one.
        static void pushkey(int sym, bool down, int unicode = 0)
        {
            SDL_Event e;
            memset(&e, 0, sizeof(e));
            e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
            e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
            e.key.keysym.sym = SDLKey(sym);
            e.key.keysym.unicode = unicode;
            SDL_PushEvent(&e);
        }

        static void pushbutton(int button, bool down)
        {
            SDL_Event e;
            memset(&e, 0, sizeof(e));
            e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
            e.button.button = button;
            e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
            SDL_PushEvent(&e);
        }

        static void pushmotion(int dx, int dy)
        {
            SDL_Event e;
            memset(&e, 0, sizeof(e));
            e.type = SDL_MOUSEMOTION;
            e.motion.xrel = dx;
            e.motion.yrel = dy;
            SDL_PushEvent(&e);
        }

        static std::string global(const char *name) { return clienttest::eval(std::string("return ") + name); }
        // Kind 0 is the default bind, 1 the spectator's and 2 the one for edit mode.
        static void bind(const char *key, const char *action, int kind = 0) { bindkey(key, action, kind); }
    };
}

TEST_F(Input, AReleaseActionRunsOnceWhenItsKeyGoesUp)
{
    bind("F5", "presses = (presses or 0) + 1 CAPI.onrelease(function() releases = (releases or 0) + 1 end)");
    pushkey(SDLK_F5, true);
    checkinput();
    EXPECT_EQ(global("presses"), "1");
    EXPECT_EQ(global("releases"), "nil");
    pushkey(SDLK_F5, false);
    // The second key-up finds the release action already used up. Without that removal releases
    // would be 2.
    pushkey(SDLK_F5, false);
    checkinput();
    EXPECT_EQ(global("releases"), "1");
}

TEST_F(Input, AKeyHeldWhenTheCommandLineOpensComesUpThroughItsBind)
{
    bind("A", "CAPI.onrelease(function() released_a = true end)");
    pushkey(SDLK_a, true, 'a');
    checkinput();
    inputcommand("");
    // This release belongs to the press that ran the bind, so it must still run the release action
    // although the command line is now open. The press after it is a new one and goes to the
    // command line as text.
    pushkey(SDLK_a, false);
    pushkey(SDLK_a, true, 'a');
    checkinput();
    EXPECT_EQ(global("released_a"), "true");
    // Not held through its bind any more: the next press is typed.
    EXPECT_STREQ(commandbuf, "a");
}

TEST_F(Input, WithTheCommandLineOpenKeysAreTypedAndEntered)
{
    bind("F5", "bound_ran = true");
    inputcommand("");
    // Most characters are sent with SDLK_UNKNOWN, since typed text comes from the unicode value
    // and not from the key symbol. The leading slash makes the line a command, so entering it runs
    // the rest as script.
    for(char c : std::string("/typed = 7")) pushkey(c == '/' ? SDLK_SLASH : SDLK_UNKNOWN, true, c);
    pushkey(SDLK_F5, true);
    pushkey(SDLK_RETURN, true);
    pushkey(SDLK_RETURN, false);
    checkinput();
    EXPECT_EQ(global("typed"), "7");
    EXPECT_EQ(global("bound_ran"), "nil");
    EXPECT_EQ(commandmillis, -1);
}

TEST_F(Input, ADoubledButtonEventPressesOnce)
{
    bind("MOUSE1", "clicks = (clicks or 0) + 1");
    pushbutton(1, true);
    // A second press with no release between changes nothing about the button's state and must not
    // run the bind again.
    pushbutton(1, true);
    pushbutton(1, false);
    checkinput();
    EXPECT_EQ(global("clicks"), "1");
}

TEST_F(Input, QueuedMotionIsMergedIntoOneTurnBeforeTheNextKey)
{
    bind("F5", "key_after_motion = true");
    // The ten motions add up to 1 + 2 + ... + 10 = 55 across and 10 times -1 = -10 down. The key
    // behind them ends the merging and must itself stay in the queue to be handled.
    for(int i = 1; i <= 10; i++) pushmotion(i, -1);
    pushkey(SDLK_F5, true);
    checkinput();
    ASSERT_EQ(camerraturns.size(), 1u);
    EXPECT_EQ(camerraturns[0], std::make_pair(55, -10));
    EXPECT_EQ(global("key_after_motion"), "true");
}

TEST_F(Input, TheFirstMovementsAreIgnoredAndUngrabbedOnesDropped)
{
    ignoremouse = 5;
    for(int i = 1; i <= 5; i++)
    {
        // Each motion gets its own checkinput(), because motions waiting together would be merged
        // and not count as five. The sixth is then the first to reach the camera, with its own 6
        // and nothing left over from the ignored ones.
        pushmotion(i, 0);
        checkinput();
    }
    EXPECT_TRUE(camerraturns.empty());
    pushmotion(6, 0);
    checkinput();
    ASSERT_EQ(camerraturns.size(), 1u);
    EXPECT_EQ(camerraturns[0].first, 6);

    grabinput = false;
    pushmotion(9, 9);
    checkinput();
    EXPECT_EQ(camerraturns.size(), 1u);
}

TEST_F(Input, LongOperationsTakeOnlyNewEscapePresses)
{
    bind("F5", "after_intercept = true");
    pushkey(SDLK_ESCAPE, true);
    pushkey(SDLK_F5, true);
    EXPECT_TRUE(interceptkey(SDLK_ESCAPE));
    // The first call took the only escape press, so asking again finds none. The F5 press met on
    // the way is kept, not dropped.
    EXPECT_FALSE(interceptkey(SDLK_ESCAPE));
    // What the polling set aside is handled by the next frame.
    checkinput();
    EXPECT_EQ(global("after_intercept"), "true");
}

TEST_F(Input, ABindMayBindItsOwnKeyAgain)
{
    // The action replaces itself while it is running, so the running text must survive the new
    // bind: first is set only after the call to CAPI.bind. The second press then runs the
    // replacement.
    bind("F5", "CAPI.bind('F5', 0, 'second = true') first = true");
    pushkey(SDLK_F5, true);
    pushkey(SDLK_F5, false);
    pushkey(SDLK_F5, true);
    checkinput();
    EXPECT_EQ(global("first"), "true");
    EXPECT_EQ(global("second"), "true");
    EXPECT_EQ(clienttest::eval("return CAPI.getbind('F5', 0)"), "second = true");
}

// Edit mode is entered by a living player with the rights the server gives,
// and makes the player an editor.
TEST_F(Input, TheModeChoosesTheBindKind)
{
    editentry::player user;
    ASSERT_TRUE(user.login());
    bind("F5", "kind = 'default'");
    bind("F5", "kind = 'spectator'", 1);
    bind("F5", "kind = 'edit'", 2);
    clienttest::eval("input.per_map_keys.F5 = function() kind = 'map' end");

    struct kindcase { int mainmenu; bool editing; int state; const char *kind; };
    // The map function for F5 is present in all four cases but runs only in the last: the menu
    // comes before edit mode and spectating, and these come before the map's keys.
    const kindcase cases[] =
    {
        { 1, true, CS_ALIVE, "default" },
        { 0, true, CS_ALIVE, "edit" },
        { 0, false, CS_SPECTATOR, "spectator" },
        { 0, false, CS_ALIVE, "map" },
    };
    for(const kindcase &c : cases)
    {
        gui::mainmenu = c.mainmenu;
        // Edit mode is left before the state is changed, so that every case enters it, or stays
        // out, from the state just set.
        ASSERT_TRUE(user.edit(false));
        body.state = c.state;
        ASSERT_TRUE(user.edit(c.editing));
        pushkey(SDLK_F5, true);
        pushkey(SDLK_F5, false);
        checkinput();
        EXPECT_EQ(global("kind"), c.kind) << c.kind;
    }

    // Without a map function and without a bind of its kind, the default runs.
    clienttest::eval("input.per_map_keys.F5 = nil");
    // An empty action clears the spectator bind. The last case left kind at 'map', so reading
    // 'default' shows that the press really ran something.
    bind("F5", "", 1);
    body.state = CS_SPECTATOR;
    pushkey(SDLK_F5, true);
    checkinput();
    EXPECT_EQ(global("kind"), "default");
}

TEST_F(Input, FocusAndVisibilityEvents)
{
    SDL_Event e;
    memset(&e, 0, sizeof(e));
    e.type = SDL_ACTIVEEVENT;
    // One event carries both flags: losing the input focus releases the mouse, and losing
    // visibility marks the window as minimized.
    e.active.state = SDL_APPINPUTFOCUS | SDL_APPACTIVE;
    e.active.gain = 0;
    SDL_PushEvent(&e);
    checkinput();
    EXPECT_FALSE(grabinput);
    EXPECT_TRUE(minimized);
    e.active.gain = 1;
    SDL_PushEvent(&e);
    checkinput();
    EXPECT_TRUE(grabinput);
    EXPECT_FALSE(minimized);
}
