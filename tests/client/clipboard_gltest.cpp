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
    // xclip serves one request from the background, then exits.
    auto r = testsupport::shell("printf 'from the desktop' | xclip -selection clipboard -loops 1");
    ASSERT_EQ(r.status, 0) << r.output;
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
