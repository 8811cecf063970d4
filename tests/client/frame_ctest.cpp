// The main loop's clock: the frame-rate limit, each frame's game-time step,
// and the frame rate read from the history of frame durations.
#include "clienttest.h"
#include "console.h"
#include "frame.h"
#include "ui.h"
#include "kx_lua.h"
#include "clientsession.h"


TEST(FrameLimit, PeriodsAndTheCarriedRemainder)
{
    int error = 0;
    // 200 fps: exactly 5 ms a frame, nothing carried.
    for(int i = 0; i < 10; i++) EXPECT_EQ(fpsdelay(200, 0, error), 5);
    EXPECT_EQ(error, 0);

    // 60 fps: 16 ms, plus one on 40 frames of every 60.
    error = 0;
    int total = 0, longer = 0;
    for(int i = 0; i < 60; i++)
    {
        int d = fpsdelay(60, 0, error);
        total += d;
        if(d == 17) longer++;
    }
    EXPECT_EQ(total, 1000);
    EXPECT_EQ(longer, 40);
}

TEST(FrameLimit, ALateFrameSleepsNotAndResetsTheRemainder)
{
    int error = 50;
    EXPECT_EQ(fpsdelay(60, 30, error), 0);
    EXPECT_EQ(error, 0);
    // A frame that took part of its period sleeps only the rest.
    EXPECT_EQ(fpsdelay(100, 4, error), 6);
}

TEST(FrameLimit, TheMenuLimitIsLoweredToMaxfps)
{
    // Without a user interface the main menu counts as shown.
    ASSERT_NE(gui::mainmenu, 0);
    int savedmax = maxfps, savedmenu = mainmenufps;
    struct limitcase { int maxfps, menufps, limit; };
    const limitcase cases[] = { { 0, 0, 0 }, { 30, 60, 30 }, { 100, 60, 60 }, { 0, 60, 60 }, { 200, 0, 200 } };
    for(const limitcase &c : cases)
    {
        maxfps = c.maxfps;
        mainmenufps = c.menufps;
        EXPECT_EQ(fpslimit(), c.limit) << c.maxfps << " " << c.menufps;
    }
    maxfps = savedmax;
    mainmenufps = savedmenu;
}

struct FrameStep : ::testing::Test
{
    void SetUp() override
    {
        clienttest::freshscripts();
        ClientSystem::editingAlone = false;
        gamespeed = 100;
        paused = 0;
    }
    void TearDown() override
    {
        ClientSystem::editingAlone = false;
        gamespeed = 100;
        paused = 0;
    }
};

TEST_F(FrameStep, RealTimeOutsidePrivateEditMode)
{
    EXPECT_EQ(framestep(33), 33);
    EXPECT_EQ(framestep(500), 500);

    // Game time may only be bent while editing alone.
    clienttest::eval("CAPI.setvar('gamespeed', 50) CAPI.setvar('paused', 1)");
    EXPECT_EQ(gamespeed, 100);
    EXPECT_EQ(paused, 0);
    EXPECT_TRUE(clienttest::consolehas("You must be in private edit mode for that"));
}

TEST_F(FrameStep, ScaledCappedAndPausedWhileEditingAlone)
{
    ClientSystem::editingAlone = true;
    clienttest::eval("CAPI.setvar('gamespeed', 50)");
    ASSERT_EQ(gamespeed, 50);
    // 33 ms at half speed: the remainder alternates the steps.
    std::vector<int> steps;
    for(int i = 0; i < 4; i++) steps.push_back(framestep(33));
    EXPECT_EQ(steps, (std::vector<int>{ 16, 17, 16, 17 }));

    gamespeed = 1000;
    framestep(0);
    EXPECT_EQ(framestep(50), 200);

    gamespeed = 100;
    clienttest::eval("CAPI.setvar('paused', 1)");
    EXPECT_EQ(paused, 1);
    EXPECT_EQ(framestep(40), 0);
}

TEST(FrameClock, NeverRunsBackwards)
{
    int saved = totalmillis;
    totalmillis = 1 << 30;
    EXPECT_EQ(getclockmillis(), totalmillis);
    totalmillis = saved;
}

TEST(FrameRate, AveragedAndRawFromTheHistory)
{
    clienttest::freshscripts();
    resetfpshistory();
    for(int i = 0; i < 60; i++) updatefpshistory(20);
    int fps, best, worst;
    getfps(fps, best, worst);
    EXPECT_EQ(fps, 50);
    EXPECT_EQ(best, 0);
    EXPECT_EQ(worst, 0);

    // Durations are clamped to 1..1000 ms.
    updatefpshistory(0);
    updatefpshistory(5000);
    getfps(fps, best, worst);
    EXPECT_EQ(best, 1000 - fps);
    EXPECT_EQ(worst, fps - 1);

    // The raw rate is that of the newest frame; it has no deviations.
    updatefpshistory(25);
    int raw = 1;
    int top = lua::engine.gettop();
    getfps_(&raw);
    ASSERT_EQ(lua::engine.gettop(), top + 3);
    EXPECT_EQ(lua::engine.get<int>(top + 1), 40);
    EXPECT_EQ(lua::engine.get<int>(top + 2), 0);
    EXPECT_EQ(lua::engine.get<int>(top + 3), 0);
    lua::engine.popto(top);
}
