// Pasting into the command line from the desktop's clipboard, with a real X
// selection owner (xclip) on the test's X server.
#include "clienttest.h"
#include "console.h"
#include "platform.h"

#include <csignal>

#include "SDL.h"

namespace
{
    struct Clipboard : ::testing::Test
    {
        void SetUp() override
        {
            if(testsupport::shell("command -v xclip").status != 0) GTEST_SKIP() << "xclip is not installed";
            ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
            ASSERT_NE(SDL_SetVideoMode(160, 120, 0, 0), nullptr) << SDL_GetError();
            inputcommand("");
        }
        void TearDown() override
        {
            inputcommand(nullptr);
            SDL_SetModState(KMOD_NONE);
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
        }

        static void paste()
        {
            SDL_SetModState(KMOD_LCTRL);
            consolekey(SDLK_v, true, 'v');
            SDL_SetModState(KMOD_NONE);
        }
    };
}

TEST_F(Clipboard, ControlVPastesTheDesktopSelection)
{
    // xclip serves two requests: the first, from a reader of the test's
    // own, shows that it owns the selection (its message that it waits
    // can come before the X server has made it the owner).
    testsupport::tempdir dir;
    testsupport::writefile(dir.file("text"), "from the desktop");
    testsupport::running owner({ "xclip", "-selection", "clipboard", "-loops", "2", "-quiet", dir.file("text") });
    bool owned = false;
    for(int tries = 0; tries < 200 && !owned; tries++)
    {
        owned = testsupport::shell("xclip -selection clipboard -o").output == "from the desktop";
        if(!owned) SDL_Delay(25);
    }
    ASSERT_TRUE(owned) << "xclip never owned the selection";
    platform::setclipboardtext("own text");
    commandbuf[0] = '\0';
    paste();
    EXPECT_STREQ(commandbuf, "from the desktop");
}

TEST_F(Clipboard, WithoutASelectionOwnerTheProgramsOwnTextIsUsed)
{
    // Claim the selection with a short-lived owner and let it go away.
    {
        testsupport::tempdir dir;
        testsupport::writefile(dir.file("x"), "x");
        testsupport::running owner({ "xclip", "-selection", "clipboard", "-loops", "0", "-verbose", dir.file("x") });
        ASSERT_TRUE(owner.waitfor("Waiting for selection requests")) << owner.output;
        owner.stop(SIGTERM);
    }
    platform::setclipboardtext("own text");
    commandbuf[0] = '\0';
    paste();
    EXPECT_STREQ(commandbuf, "own text");
}
