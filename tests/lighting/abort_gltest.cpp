// Escape during a lighting run cancels it: the run says so, and the pages
// and the map are exactly as before it started.
#include "lightfixture.h"
#include "maptest.h"
#include "shaderenv.h"
#include "stdoutcapture.h"
#include "worldio.h"

#include "SDL.h"

namespace
{
    using namespace lighttest;

    std::string savedmap(const testsupport::tempdir &home)
    {
        EXPECT_TRUE(save_world("base/abort"));
        return ::maptest::gunzipfile(home.file("data/base/abort.ogz"));
    }

    void pressescape()
    {
        SDL_Event e;
        memset(&e, 0, sizeof(e));
        e.type = SDL_KEYDOWN;
        e.key.type = SDL_KEYDOWN;
        e.key.state = SDL_PRESSED;
        e.key.keysym.sym = SDLK_ESCAPE;
        SDL_PushEvent(&e);
    }

    TEST(abort, escapeleavesthepreviouslightmapsandmap)
    {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_TIMER), 0);
        testsupport::tempdir home;
        sethomedir(home.path.c_str());
        buildworld();
        capturestdout([] { calclight(-1); });
        ASSERT_GT(lightmaps.length(), 0);
        std::string pages = pagebytes(), file = savedmap(home);
        for(int threads : { 1, 4 })
        {
            SCOPED_TRACE(threads);
            setvar("lightthreads", threads);
            // A run long enough (fine lumels, every ray) for the 250 ms timer
            // to poll the keys.
            setvar("lightprecision", 8);
            pressescape();
            std::string out = capturestdout([] { calclight(1); });
            setvar("lightprecision", 32);
            EXPECT_NE(out.find("calclight aborted"), std::string::npos) << out;
            EXPECT_EQ(out.find("generated "), std::string::npos) << out;
            EXPECT_TRUE(pagebytes() == pages) << "the pages changed";
            EXPECT_TRUE(savedmap(home) == file) << "the map changed";
        }
        clearworld();
        homedir[0] = '\0';
    }
}
