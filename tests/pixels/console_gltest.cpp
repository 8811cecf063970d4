// The console as the HUD draws it: fading lines, the number of lines, the
// full console's box, the mini console above the HUD and the command line.
#include "glcontext.h"
#include "console.h"
#include "rendertext.h"
#include "screendraw.h"
#include "glcaps.h"

using pixeltest::bytes;

namespace
{
    // Both rows are inclusive, and -1 means that no text was found.
    struct rows { int top = -1, bottom = -1; };

    // The rows holding text, within the columns [x1, x2).
    rows inkrows(const bytes &frame, int x1 = 0, int x2 = glcontext::WIDTH)
    {
        rows r;
        for(int y = 0; y < glcontext::HEIGHT; y++) for(int x = x1; x < x2; x++)
        {
            const unsigned char *p = &frame[(y * glcontext::WIDTH + x) * 3];
            // Only red is looked at, so text counts when its red is 200 or more; a strongly faded
            // line or a bluish colour is not seen.
            if(p[0] < 200) continue;
            if(r.top < 0) r.top = y;
            r.bottom = y;
        }
        return r;
    }

    // Keeps the console settings from leaking between tests: SetUp saves them through the pointers
    // and TearDown writes them back. The time is not saved, as SetUp sets it anew.
    struct Console : ::testing::Test
    {
        int saved[11];
        // A setting that a test changes belongs in this list, and the 11 in both arrays and both
        // loops must grow with it.
        int *vars[11] = { &fullconsole, &consize, &miniconsize, &miniconwidth, &confade, &miniconfade,
                          &fullconsize, &confilter, &fullconfilter, &miniconfilter, &conskip };

        void SetUp() override
        {
            // Saved before the first assertion, because googletest runs TearDown even when SetUp
            // fails, and TearDown would then restore unset values.
            for(int i = 0; i < 11; i++) saved[i] = *vars[i];
            glcontext::solidfont("console");
            ASSERT_TRUE(setfont("console"));
            clearconsole();
            inputcommand(nullptr);
            // With no mini console lines, the rows measured belong to the normal console unless a
            // test turns the mini one on.
            miniconsize = 0;
            totalmillis = 1000;
        }

        void TearDown() override
        {
            for(int i = 0; i < 11; i++) *vars[i] = saved[i];
            inputcommand(nullptr);
            clearconsole();
        }

        static bytes drawconsole(int abovehud = glcontext::HEIGHT, int *used = nullptr)
        {
            glcontext::clearframe();
            glcontext::begin2d();
            int h = renderconsole(glcontext::WIDTH, glcontext::HEIGHT, abovehud);
            if(used) *used = h;
            return glcontext::readframe();
        }
    };
}

TEST_F(Console, OldLinesFadeUntilScrolledBack)
{
    conoutf("first");
    conoutf("second");
    confade = 0;
    rows both = inkrows(drawconsole());
    // The margin is a quarter plus a third of the line height.
    EXPECT_EQ(both.top, 3 + 4);
    // Two lines of 12 rows start at row 7, so the last inked row is 30.
    EXPECT_EQ(both.bottom, 3 + 4 + 24 - 1);

    confade = 30;
    // The lines are now 31 seconds old, one more than confade allows.
    totalmillis = 1000 + 31000;
    EXPECT_EQ(inkrows(drawconsole()).top, -1) << "lines older than confade still show";
    conskip = 1;
    EXPECT_NE(inkrows(drawconsole()).top, -1) << "scrolling back shows them again";
}

TEST_F(Console, TheNormalConsoleHoldsConsizeLines)
{
    confade = 0;
    for(int i = 0; i < 8; i++) conoutf("line %d", i);
    consize = 3;
    int used = 0;
    rows r = inkrows(drawconsole(glcontext::HEIGHT, &used));
    // Eight lines were printed but three fit: 3 * 12 = 36 rows.
    EXPECT_EQ(r.bottom - r.top + 1, 36);
    EXPECT_EQ(used, 7 + 36 + 7) << "the console reports where its lines end";
}

TEST_F(Console, TheFullConsoleDrawsItsBox)
{
    fullconsole = 1;
    fullconsize = 50;
    conoutf("full");
    // A grey background of about 128 instead of clearframe's black, so that a dark box can be told
    // from the bare screen.
    glClearColor(0.5f, 0.5f, 0.5f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glcontext::begin2d();
    int used = renderconsole(glcontext::WIDTH, glcontext::HEIGHT, glcontext::HEIGHT);
    bytes frame = glcontext::readframe();
    // The division drops any part of a line: 50 percent of 480 is 240, exactly 20 lines of 12. The
    // samples at rows 100 and 270 lie on either side of the box's end at 264.
    int height = 12 * ((glcontext::HEIGHT * 50 / 100) / 12);
    EXPECT_EQ(used, height + 24);
    EXPECT_LT(frame[(100 * glcontext::WIDTH + 300) * 3], 100) << "no box behind the full console";
    EXPECT_GT(frame[((height + 30) * glcontext::WIDTH + 300) * 3], 100) << "the box reaches too far";
}

TEST_F(Console, TheMiniConsoleStandsAboveTheHUD)
{
    // An empty filter keeps the line out of the normal console, so the ink found is the mini
    // console's.
    confilter = 0;
    miniconfilter = CON_INFO;
    miniconsize = 2;
    miniconwidth = 50;
    miniconfade = 0;
    conoutf("mini");
    rows r = inkrows(drawconsole(300));
    // One line of 12 rows ends just above row 300, where the HUD begins.
    EXPECT_EQ(r.bottom, 299);
    EXPECT_EQ(r.top, 288);
}

TEST_F(Console, TheCommandLineEndsAtItsBaseline)
{
    glcontext::clearframe();
    glcontext::begin2d();
    EXPECT_EQ(rendercommand(0, 400, glcontext::WIDTH), 0) << "a closed command line draws";
    EXPECT_EQ(inkrows(glcontext::readframe()).top, -1);

    inputcommand("abc");
    totalmillis = 250;
    glcontext::clearframe();
    glcontext::begin2d();
    // The result is the height used, one line of 12, which fills rows 388 to 399 above the
    // baseline at 400.
    EXPECT_EQ(rendercommand(0, 400, glcontext::WIDTH), 12);
    bytes frame = glcontext::readframe();
    rows r = inkrows(frame);
    EXPECT_EQ(r.top, 388);
    EXPECT_EQ(r.bottom, 399);
    // "> abc" and the cursor after it.
    int width = text_width("> abc");
    EXPECT_NE(inkrows(frame, width, width + 8).top, -1) << "no cursor at the end of the line";
}
