// Height-map brushes on the flat ground of the empty world (its top at
// z = 512), at grid 16, the cursor on the top face of the cube at
// (256, 256, 496) and its corner 0: map vertex (33, 33) is the world point
// (256, 256).
#include "editortest.h"

namespace
{
    using namespace editortest;

    struct hmaptest : edittest
    {
        void SetUp() override
        {
            edittest::SetUp();
            gridpower = 4;
            gridsize = 16;
            hmapedit = 1;
            hmapsel = true;
            havesel = false;
            htextures.setsize(0);
            aim(ivec(256, 256, 496));
            eval("CAPI.clearbrush()");
        }

        void TearDown() override
        {
            hmapedit = 0;
            hmapsel = false;
            gridpower = 3;
            gridsize = 8;
            clearbrush();
            edittest::TearDown();
        }

        void aim(const ivec &at)
        {
            cur = at;
            sel = selection(at, ivec(1, 1, 1), 16, O_TOP);
            sel.corner = 0;
        }

        cube &ground(int x, int y) { return lookupcube(x, y, 496, -16); }
    };

    TEST_F(hmaptest, aweighteightbrushlowersitsvertexonecell)
    {
        eval("CAPI.brushvert(32, 32, 8)");
        totalmillis++;
        eval("CAPI.editface(1, 0)");
        // The four cubes around (256, 256) each have that corner at the
        // bottom of their top face; their other corners stay on top.
        EXPECT_EQ(cubeedge(ground(256, 256), 2, 0, 0), 0x00);
        EXPECT_EQ(cubeedge(ground(256, 256), 2, 1, 1), 0x80);
        EXPECT_EQ(cubeedge(ground(240, 256), 2, 1, 0), 0x00);
        EXPECT_EQ(cubeedge(ground(256, 240), 2, 0, 1), 0x00);
        EXPECT_EQ(cubeedge(ground(240, 240), 2, 1, 1), 0x00);
        EXPECT_EQ(cubeedge(ground(240, 240), 2, 0, 0), 0x80);
        EXPECT_TRUE(isentirelysolid(ground(288, 288))) << "cells the brush does not reach";
        totalmillis++;
        eval("CAPI.undo()");
        loopi(4) EXPECT_TRUE(isentirelysolid(ground(240 + 16 * (i & 1), 240 + 16 * (i >> 1)))) << i;
    }

    TEST_F(hmaptest, raisingbuildsaslopeofatmostonecube)
    {
        eval("CAPI.brushvert(32, 32, 8)");
        totalmillis++;
        eval("CAPI.editface(-1, 0) CAPI.editface(-1, 0)");
        // Two strokes of one frame raise the vertex two cells: the cube
        // above the ground at (256, 256) rises to it, and no cube of the
        // slope spans more than its own height.
        cube &above = lookupcube(256, 256, 512, -16);
        EXPECT_FALSE(isempty(above));
        loopi(4)
        {
            int x = 240 + 16 * (i & 1), y = 240 + 16 * (i >> 1);
            EXPECT_TRUE(isvalidcube(lookupcube(x, y, 512, -16))) << i;
            EXPECT_TRUE(isvalidcube(lookupcube(x, y, 528, -16))) << i;
        }
        totalmillis++;
        eval("CAPI.undo()");
        EXPECT_TRUE(isempty(lookupcube(256, 256, 512, -16))) << "one undo takes the whole stroke back";
        EXPECT_TRUE(isentirelysolid(ground(256, 256)));
    }

    TEST_F(hmaptest, strokesneedagridofeightandaheightmapface)
    {
        eval("CAPI.brushvert(32, 32, 8)");
        std::string before = describeworld();
        gridsize = 4;
        eval("CAPI.editface(1, 0)");
        EXPECT_EQ(describeworld(), before);
        gridsize = 16;
        hmapsel = false;
        eval("CAPI.editface(1, 0)");
        EXPECT_EQ(describeworld(), before);
        EXPECT_TRUE(undos.empty());
    }

    TEST_F(hmaptest, anemptybrushsmoothsaflatground)
    {
        eval("CAPI.brushvert(32, 32, 0)");
        EXPECT_FALSE(paintbrush);
        totalmillis++;
        eval("CAPI.editface(1, 0)");
        EXPECT_TRUE(isentirelysolid(ground(256, 256))) << "smoothing flat ground keeps it flat";
    }

    TEST_F(hmaptest, atthecorneroftheworldnothingoutsideistouched)
    {
        aim(ivec(0, 0, 496));
        eval("for x = 0, 64 do for y = 0, 64 do CAPI.brushvert(x, y, 8) end end");
        totalmillis++;
        eval("CAPI.editface(1, 0)");
        EXPECT_NE(cubeedge(ground(0, 0), 2, 1, 1), 0x80) << "the corner cell changed";
        aim(ivec(1008, 1008, 496));
        totalmillis++;
        eval("CAPI.editface(-1, 0)");
    }

    TEST_F(hmaptest, brushverticesoutsidethebrushareignored)
    {
        eval("CAPI.brushvert(2147483647, 0, 8) CAPI.brushvert(-2147483648, 5, 8) CAPI.brushvert(100, 100, 8)");
        EXPECT_FALSE(paintbrush);
        eval("CAPI.brushvert(0, 0, 20)");
        EXPECT_TRUE(paintbrush);
        EXPECT_EQ(brush[1][1], 8) << "weights clamp to 8";
        EXPECT_EQ(brushminx, 0);
        EXPECT_EQ(brushmaxx, 2);
    }

    TEST_F(hmaptest, excludedtexturesarenotchanged)
    {
        ground(256, 256).texture[O_TOP] = 5;
        htextures.add(5);
        eval("CAPI.brushvert(32, 32, 8)");
        totalmillis++;
        eval("CAPI.editface(1, 0)");
        EXPECT_TRUE(isentirelysolid(ground(256, 256)));
    }
}

namespace
{
    // The brush the client sets up at start-up is a round hill centred on
    // the cursor's corner.
    TEST_F(hmaptest, thedefaultbrush)
    {
        ASSERT_TRUE(lua::engine.execf_discard("data/cfg/brush.lua"));
        EXPECT_TRUE(paintbrush);
        EXPECT_EQ(brush[33][33], 3) << "the handle vertex";
        EXPECT_EQ(brush[34][33], 2);
        EXPECT_EQ(brush[33][36], 0);
        EXPECT_EQ(brush[32][34], brush[34][32]) << "round";
    }
}

namespace
{
    // A hill one cell high on one vertex is the mean of nine heights of
    // which eight are level: smoothing the selection levels it again.
    TEST_F(hmaptest, smoothingaselectionlevelsahill)
    {
        eval("CAPI.brushvert(32, 32, 8)");
        totalmillis++;
        eval("CAPI.editface(-1, 0)");
        ASSERT_FALSE(isempty(lookupcube(256, 256, 512, -16))) << "the hill";
        select(ivec(192, 192, 496), ivec(8, 8, 1), 16, O_TOP);
        sel.corner = 0;
        totalmillis++;
        eval("CAPI.editface(1, -1)");
        EXPECT_TRUE(isempty(lookupcube(256, 256, 512, -16))) << "levelled";
        loopi(4) EXPECT_TRUE(isentirelysolid(ground(240 + 16 * (i & 1), 240 + 16 * (i >> 1)))) << i;
    }
}
