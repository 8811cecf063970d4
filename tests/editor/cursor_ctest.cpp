// The editor's per-frame cursor and the selection variables. Until rays
// meet geometry, a ray leaves the world where it is cut at its boundary:
// looking straight down, the cursor lies on the world's floor.
#include "editortest.h"
#include "startup.h"
#include "kx_vars.h"
#include "editor.h"
#include "octaedit.h"
#include "renderer.h"
#include "localplayer.h"
#include "octa.h"

namespace
{
    using namespace editortest;

    struct cursortest : edittest
    {
        dynent cam;
        dynent *savedcamera = nullptr;

        void SetUp() override
        {
            edittest::SetUp();
            savedcamera = camera1;
            camera1 = &cam;
            camdir = vec(0, 0, -1);
            setvar("gridpower", 3);
            havesel = false;
        }

        void TearDown() override
        {
            setvar("dragging", 0);
            camera1 = savedcamera;
            camdir = vec(0, 1, 0);
            setvar("gridpower", 3);
            edittest::TearDown();
        }

        static void setvar(const char *name, int v) { var::get(name)->set(v, true, true); }

        void lookdownfrom(float x, float y)
        {
            cam.o = vec(x, y, 700);
            updateeditcursor();
        }
    };

    TEST_F(cursortest, thecursorcubefollowstheray)
    {
        // Looking straight down, the ray meets the top of the solid lower
        // half at z 512; the cursor cube is the grid-8 cell just below it.
        lookdownfrom(516, 532);
        EXPECT_EQ(cur, ivec(512, 528, 504));
        EXPECT_EQ(orient, O_TOP) << "the ray enters the cursor cube from above";
        EXPECT_EQ(sel.o, ivec(512, 528, 504));
        EXPECT_EQ(sel.s, ivec(1, 1, 1));
        EXPECT_EQ(sel.grid, 8);
        // The cube there is the solid 512 root octant, 64 grid cells wide.
        EXPECT_EQ(selchildcount, -64);
        EXPECT_EQ(eval("return CAPI.havesel()"), "0") << "nothing is selected yet";
    }

    TEST_F(cursortest, draggingstretchestheselection)
    {
        lookdownfrom(516, 516);
        setvar("dragging", 1);
        lookdownfrom(540, 530);
        EXPECT_TRUE(havesel);
        EXPECT_EQ(sel.o, ivec(512, 512, 504));
        EXPECT_EQ(sel.s, ivec(4, 3, 1));
        EXPECT_EQ(sel.cx, 0) << "without corner selection, whole cubes";
        EXPECT_EQ(sel.cxs % 2, 0);
        setvar("dragging", 0);
        lookdownfrom(100, 100);
        EXPECT_EQ(sel.o, ivec(512, 512, 504)) << "the selection stays once dragging ends";
        eval("CAPI.cancelsel()");
        EXPECT_FALSE(havesel);
    }

    TEST_F(cursortest, thegridfollowsgridpowerwithinhalftheworld)
    {
        setvar("gridpower", 5);
        EXPECT_EQ(gridsize, 32);
        EXPECT_EQ(eval("return CAPI.editing_getgridsize()"), "32");
        setvar("gridpower", 12);
        EXPECT_EQ(gridsize, 512) << "never the whole world";
        setvar("dragging", 1);
        setvar("gridpower", 4);
        EXPECT_EQ(gridsize, 512) << "not while dragging";
    }

    TEST_F(cursortest, pushingandextendingtheselection)
    {
        select(ivec(64, 64, 64), ivec(1, 1, 1), 8, O_TOP);
        orient = O_TOP;
        eval("CAPI.pushsel(1)");
        EXPECT_EQ(sel.o, ivec(64, 64, 56)) << "on an odd face a push goes towards smaller coordinates";
        cur = ivec(64, 64, 56);
        eval("CAPI.selextend()");
        EXPECT_EQ(sel.s, ivec(1, 1, 1)) << "the cursor inside the selection changes nothing";
        cur = ivec(80, 64, 40);
        eval("CAPI.selextend()");
        EXPECT_EQ(sel.o, ivec(64, 64, 40));
        EXPECT_EQ(sel.s, ivec(3, 1, 3));
        select(ivec(0, 0, 1016), ivec(1, 1, 1), 8, O_BOTTOM);
        orient = O_BOTTOM;
        eval("CAPI.pushsel(10)");
        EXPECT_EQ(sel.o, ivec(0, 0, 1016)) << "not out of the world";
    }

    // Cursor at x 516 is half-grid 129 (odd: the second half of cube 512),
    // at 540 it is 135; from 129 to 135 with half cubes: 7 halves from a
    // second half.
    TEST_F(cursortest, draggingcornersselectshalfcubes)
    {
        setvar("selectcorners", 1);
        lookdownfrom(516, 516);
        setvar("dragging", 1);
        lookdownfrom(540, 516);
        EXPECT_EQ(sel.cx, 1);
        EXPECT_EQ(sel.cxs, 7);
        EXPECT_EQ(sel.cy, 1);
        EXPECT_EQ(sel.cys, 1);
        setvar("dragging", 0);
        setvar("selectcorners", 0);
    }

    TEST_F(cursortest, movingoutsidetheselectionstopsatonce)
    {
        select(ivec(64, 64, 64), ivec(1, 1, 1), 8, O_TOP);
        cur = ivec(200, 200, 200);
        setvar("moving", 1);
        EXPECT_EQ(moving, 0);
        cur = ivec(64, 64, 64);
        setvar("moving", 1);
        EXPECT_EQ(moving, 1);
        EXPECT_FALSE(havesel) << "the next cursor update takes the move handle";
        setvar("moving", 0);
    }
}
