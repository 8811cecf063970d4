// The server's world replays the edits its clients announce, with the copy
// buffer a client sent packed; selections no world of this size has are
// refused. (Whether the sender may edit at all is decided before.)
#include <gtest/gtest.h>

#include "testsupport.h"
#include "octaedit.h"
#include "world.h"

namespace
{
    struct serverreplay : ::testing::Test
    {
        editinfo *theirs = nullptr, *made = nullptr;

        void SetUp() override { emptymap(10, true, nullptr, false); }
        void TearDown() override
        {
            freeeditinfo(theirs);
            freeeditinfo(made);
            emptymap(10, true, nullptr, false);
        }

        static selinfo one(const ivec &o, int grid, int orient = O_TOP)
        {
            selinfo s;
            s.o = o;
            s.s = ivec(1, 1, 1);
            s.grid = grid;
            s.orient = orient;
            s.cxs = s.cys = 2;
            return s;
        }

        static cube &cell(int x, int y, int z, int size) { return lookupcube(x, y, z, -size); }
    };

    TEST_F(serverreplay, editsarriveontheserversworld)
    {
        selinfo s = one(ivec(0, 0, 448), 64);
        ASSERT_TRUE(replayedit(EDIT_DELCUBE, s, 0, 0, 0, theirs));
        EXPECT_TRUE(isempty(cell(0, 0, 448, 64)));
        s = one(ivec(64, 0, 448), 64);
        ASSERT_TRUE(replayedit(EDIT_TEX, s, 4, 1, 0, theirs));
        loopi(6) EXPECT_EQ(cell(64, 0, 448, 64).texture[i], 4) << i;
        s = one(ivec(128, 0, 448), 64);
        ASSERT_TRUE(replayedit(EDIT_MAT, s, MAT_LAVA, -1, 0, theirs));
        EXPECT_EQ(cell(128, 0, 448, 64).material, MAT_LAVA | MAT_DEATH) << "lava is also deadly";
        s = one(ivec(0, 0, 512), 64);
        ASSERT_TRUE(replayedit(EDIT_FACE, s, -1, 1, 0, theirs));
        EXPECT_TRUE(isentirelysolid(cell(0, 0, 576, 64))) << "a cube added on the selected top face";
    }

    TEST_F(serverreplay, apastewiththecopythatwassent)
    {
        // The client's copy, packed as the client sends it.
        selinfo s = one(ivec(64, 0, 448), 64);
        loopi(6) lookupcube(64, 0, 448, 64).texture[i] = 6;
        mpcopy(made, s, false);
        int inlen = 0, outlen = 0;
        uchar *out = nullptr;
        ASSERT_TRUE(packeditinfo(made, inlen, out, outlen));
        ASSERT_TRUE(unpackeditinfo(theirs, out, outlen, inlen));
        delete[] out;
        selinfo at = one(ivec(512, 512, 512), 64);
        ASSERT_TRUE(replayedit(EDIT_PASTE, at, 0, 0, 0, theirs));
        EXPECT_TRUE(isentirelysolid(cell(512, 512, 512, 64)));
        EXPECT_EQ(cell(512, 512, 512, 64).texture[O_TOP], 6);
    }

    TEST_F(serverreplay, badselectionsarerefused)
    {
        selinfo s = one(ivec(0, 0, 448), 64);
        s.grid = 1 << 20;
        EXPECT_FALSE(replayedit(EDIT_DELCUBE, s, 0, 0, 0, theirs));
        s = one(ivec(-64, 0, 448), 64);
        EXPECT_FALSE(replayedit(EDIT_DELCUBE, s, 0, 0, 0, theirs));
        s = one(ivec(0, 0, 448), 64);
        s.s = ivec(1 << 20, 1 << 20, 1);
        EXPECT_FALSE(replayedit(EDIT_TEX, s, 1, 0, 0, theirs));
        EXPECT_TRUE(isentirelysolid(cell(0, 0, 448, 512)));
    }

    // A player's undo step holds the cube as that player's world has it,
    // here textured (which split the floor down to it there); the server
    // replays no texture edit, so its floor is whole and of other textures.
    // The step still puts that cube back whole, as every player's world
    // does, so that later edits give the server's world their shape.
    TEST_F(serverreplay, astepmendsthecubeitsplitwhatevertexturestheserverkept)
    {
        selinfo s = one(ivec(16, 16, 480), 8);
        loopi(6) lookupcube(0, 0, 448, 64).texture[i] = 5;
        undoblock *u = newundocube(s);
        ASSERT_EQ(u->gridmap()[0], 64) << "the cell lies in the cube of 64";
        int inlen = 0, outlen = 0;
        uchar *out = nullptr;
        ASSERT_TRUE(packundostep(*u->block(), u, inlen, out, outlen));
        freeundo(u);
        emptymap(10, true, nullptr, false);
        selinfo deleted = s;
        ASSERT_TRUE(replayedit(EDIT_DELCUBE, deleted, 0, 0, 0, theirs));
        ivec co;
        int size = 0;
        lookupcube(20, 20, 484, 0, co, size);
        ASSERT_EQ(size, 8);

        ASSERT_TRUE(unpackeditinfo(theirs, out, outlen, inlen));
        delete[] out;
        selinfo at = s;
        ASSERT_TRUE(replayedit(EDIT_PASTE, at, 0, 0, 0, theirs));
        EXPECT_TRUE(isentirelysolid(lookupcube(20, 20, 484, 0, co, size)));
        EXPECT_EQ(size, 64) << "whole again";
    }
}
