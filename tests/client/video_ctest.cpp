// Choosing the window size from what SDL offers, and the order in which the
// GL attribute sets are tried.
#include "clienttest.h"
#include "screendraw.h"
#include "video.h"

namespace
{
    const videomode desktopmodes[] = { { 1280, 720 }, { 1366, 768 }, { 1600, 900 }, { 1920, 1080 } };

    struct modecase
    {
        const char *what;
        bool haslist, full;
        int deskw, deskh, w, h;
        int wantw, wanth;
    };
}

TEST(VideoMode, ChoiceFromModesDesktopAndWish)
{
    const modecase cases[] =
    {
        // The narrowest mode of exactly the desktop's ratio that holds 1024 x 768.
        { "fullscreen, desktop ratio", true, true, 1920, 1080, -1, -1, 1600, 900 },
        // A window keeps the wish; nothing wished gives 1024 x 768.
        { "window, no wish", true, false, 1920, 1080, -1, -1, 1024, 768 },
        { "window, width only", true, false, 1920, 1080, 800, -1, 800, 600 },
        { "window, height only", true, false, 1920, 1080, -1, 600, 800, 600 },
        // Wider than any mode: clamped to the widest.
        { "window, too large", true, false, 1920, 1080, 4000, 3000, 1920, 1080 },
        { "fullscreen, exact wish", true, true, 1920, 1080, 1366, 768, 1366, 768 },
        // No desktop size: the widest mode gives the ratio.
        { "fullscreen, no desktop", true, true, 0, 0, -1, -1, 1600, 900 },
        // SDL accepts any size: only the completion applies.
        { "any size", false, true, 1920, 1080, -1, 700, 933, 700 },
        { "any size, nothing", false, false, 0, 0, -1, -1, 1024, 768 },
    };
    for(const modecase &c : cases)
    {
        int w = c.w, h = c.h;
        choosemode(c.haslist ? desktopmodes : nullptr, c.haslist ? 4 : 0, c.full, c.deskw, c.deskh, w, h);
        EXPECT_EQ(w, c.wantw) << c.what;
        EXPECT_EQ(h, c.wanth) << c.what;
    }
}

TEST(VideoMode, AnEmptyListKeepsTheWish)
{
    videomode none[1] = { { 0, 0 } };
    int w = 700, h = -1;
    choosemode(none, 0, false, 0, 0, w, h);
    EXPECT_EQ(w, 700);
    EXPECT_EQ(h, 525);
}

TEST(VideoMode, AttributeSetsSkipWhatIsNotAskedFor)
{
    struct setcase { int depth, stencil, aa; std::vector<int> sets; };
    const setcase cases[] =
    {
        { 24, 8, 4, { 7, 6, 5, 3, 4, 2, 1, 0 } },
        { 0, 0, -1, { 0 } },
        { 24, 0, 0, { 1, 0 } },
        { 0, 8, 2, { 6, 4, 2, 0 } },
    };
    for(const setcase &c : cases)
    {
        int sets[8];
        int n = videoconfigs(c.depth, c.stencil, c.aa, sets);
        EXPECT_EQ(std::vector<int>(sets, sets + n), c.sets) << c.depth << " " << c.stencil << " " << c.aa;
    }
}

TEST(LoadingScreen, LaidOutOnAtLeast1024x768WithTheWindowsShape)
{
    struct rescase { int w, h, vw, vh; };
    const rescase cases[] = { { 800, 600, 1024, 768 }, { 1920, 1080, 1920, 1080 }, { 640, 480, 1024, 768 }, { 1280, 600, 1639, 768 }, { 1024, 768, 1024, 768 } };
    for(const rescase &c : cases)
    {
        int w = c.w, h = c.h;
        getbackgroundres(w, h);
        EXPECT_EQ(w, c.vw) << c.w << "x" << c.h;
        EXPECT_EQ(h, c.vh) << c.w << "x" << c.h;
    }
}
