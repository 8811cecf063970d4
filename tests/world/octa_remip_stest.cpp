// Subdivision and remip: splitting leaves into children that reproduce them,
// and collapsing exactly representable families back into one leaf.
#include "octaworld.h"

using namespace octatest;

struct OctaSubdivide : worldtest {};

TEST_F(OctaSubdivide, SolidCellSplitsIntoSolidChildren)
{
    cube &c = solidcell(64, 64, 64, 16, MAT_WATER);
    loopi(6) c.texture[i] = 10 + i;
    EXPECT_TRUE(subdividecube(c));
    ASSERT_NE(c.children, nullptr);
    loopi(8)
    {
        EXPECT_TRUE(isentirelysolid(c.children[i]));
        EXPECT_EQ(c.children[i].material, MAT_WATER);
        loopj(6) EXPECT_EQ(c.children[i].texture[j], 10 + j);
    }
    // A cell that already has children is left alone.
    EXPECT_TRUE(subdividecube(c));
}

TEST_F(OctaSubdivide, HalfHeightSplitsIntoSolidAndEmptyHalves)
{
    cube &c = heightcell(64, 64, 64, 16, 4);
    EXPECT_TRUE(subdividecube(c));
    loopi(8)
    {
        if(i & 4) EXPECT_TRUE(isempty(c.children[i])) << i;
        else EXPECT_TRUE(isentirelysolid(c.children[i])) << i;
    }
}

// Doubled heights always halve onto the grid, so a slope across the cell is
// reproduced exactly unless it crosses the middle height off the middle of
// the cell; subdivision says which. A slope within one half mips back into
// one leaf that splits into the same children.
TEST_F(OctaSubdivide, SlopesAreReproducedExactlyWhenTheSplitCanHoldThem)
{
    for(int h0 = 0; h0 <= 8; h0++) for(int h1 = 0; h1 <= 8; h1++)
    {
        if(!h0 && !h1) continue;
        makeworld(10);
        cube &c = slopecell(64, 64, 64, 16, h0, h1);
        bool onehalf = (h0 <= 4 && h1 <= 4) || (h0 >= 4 && h1 >= 4);
        EXPECT_EQ(subdividecube(c), onehalf || h0 + h1 == 8) << h0 << " " << h1;
        if(!onehalf) continue;
        uint faces[8][3];
        loopi(8) loopj(3) faces[i][j] = c.children[i].faces[j];
        ASSERT_TRUE(remip(c, 64, 64, 64, 8)) << h0 << " " << h1;
        ASSERT_EQ(c.children, nullptr);
        EXPECT_TRUE(subdividecube(c));
        loopi(8) loopj(3) EXPECT_EQ(c.children[i].faces[j], faces[i][j]) << h0 << " " << h1 << " child " << i;
    }
}

TEST(OctaMidedge, CrossingsOfTheMiddlePlane)
{
    struct { ivec a, b; int expect; bool perfect; } cases[] =
    {
        { ivec(0, 4, 0), ivec(16, 4, 0), 4, true },    // level: its height
        { ivec(0, 0, 0), ivec(16, 16, 0), 8, true },   // diagonal through the middle
        { ivec(0, 0, 0), ivec(16, 6, 0), 3, true },
        { ivec(0, 0, 0), ivec(16, 5, 0), 2, false },   // 2.5 is off the grid
        { ivec(0, 2, 0), ivec(6, 6, 0), 6, true },     // both ends below: the nearer one
        { ivec(10, 2, 0), ivec(16, 6, 0), 2, true },   // both ends above: the nearer one
        { ivec(0, 2, 0), ivec(6, 10, 0), 8, false },   // crosses only along the other axis
        { ivec(4, 3, 0), ivec(4, 9, 0), 3, false },    // no extent across the plane
    };
    for(auto &t : cases)
    {
        bool perfect = true;
        EXPECT_EQ(midedge(t.a, t.b, 0, 1, perfect), t.expect) << t.a.x << "," << t.a.y << " " << t.b.x << "," << t.b.y;
        EXPECT_EQ(perfect, t.perfect) << t.a.x << "," << t.a.y << " " << t.b.x << "," << t.b.y;
    }
}

// ---------------------------------------------------------------------------
// Remip

struct OctaRemip : worldtest
{
    void TearDown() override
    {
        mipvis = 0;
        worldtest::TearDown();
    }
};

TEST_F(OctaRemip, EqualSolidChildrenCollapseIntoOneLeaf)
{
    cube &c = solidcell(64, 64, 64, 16);
    subdividecube(c);
    int before = allocnodes;
    EXPECT_TRUE(remip(c, 64, 64, 64, 8));
    EXPECT_EQ(c.children, nullptr);
    EXPECT_TRUE(isentirelysolid(c));
    EXPECT_EQ(allocnodes, before - 1);
}

TEST_F(OctaRemip, AVisibleFaceOfAnotherTextureKeepsTheChildren)
{
    cube &c = solidcell(64, 64, 64, 16);
    subdividecube(c);
    c.children[7].texture[O_TOP] = 9;
    EXPECT_FALSE(remip(c, 64, 64, 64, 8));
    EXPECT_NE(c.children, nullptr);

    // The same texture on a face hidden inside the cell does not matter.
    c.children[7].texture[O_TOP] = 1;
    c.children[0].texture[O_TOP] = 9;
    EXPECT_TRUE(remip(c, 64, 64, 64, 8));
    EXPECT_EQ(c.children, nullptr);
}

TEST_F(OctaRemip, SplitHeightsCollapseButUnrepresentableShapesDoNot)
{
    cube &c = heightcell(64, 64, 64, 16, 4);
    subdividecube(c);
    EXPECT_TRUE(remip(c, 64, 64, 64, 8));
    EXPECT_EQ(c.children, nullptr);
    EXPECT_EQ(c.edges[8], 0x40);

    // One raised child corner no single cell of the grid can hold.
    cube &d = solidcell(128, 64, 64, 16);
    subdividecube(d);
    heightcell(128, 64, 72, 8, 4);
    d.children[4].edges[8] = edgemake(0, 3);
    EXPECT_FALSE(remip(d, 128, 64, 64, 8));
    EXPECT_NE(d.children, nullptr);
}

TEST_F(OctaRemip, MaterialsMustAgree)
{
    struct { int mats[8]; bool collapse; int mat; } cases[] =
    {
        { { 0, 0, 0, 0, 0, 0, 0, 0 }, true, 0 },
        { { 1, 1, 1, 1, 1, 1, 1, 1 }, true, 1 },
        { { 0, 0, 0, 1, 0, 0, 0, 0 }, true, 0 },        // solid children take any plain material
        { { 8, 8, 8, 8, 8, 8, 8, 8 }, true, 8 },        // noclip only when all agree
        { { 8, 8, 8, 8, 8, 8, 8, 0 }, false, 0 },
        { { 0, 128, 128, 128, 128, 128, 128, 128 }, false, 0 },
    };
    for(auto &t : cases)
    {
        makeworld(10);
        cube &c = solidcell(64, 64, 64, 16);
        subdividecube(c);
        loopi(8) c.children[i].material = t.mats[i];
        EXPECT_EQ(remip(c, 64, 64, 64, 8), t.collapse);
        if(t.collapse) EXPECT_EQ(c.material, t.mat);
        else EXPECT_NE(c.children, nullptr);
    }
}

TEST_F(OctaRemip, NoLeafLargerThan4096)
{
    makeworld(14, F_SOLID);
    mpremip(false);
    loopi(8)
    {
        ASSERT_NE(worldroot[i].children, nullptr);
        loopj(8) EXPECT_EQ(worldroot[i].children[j].children, nullptr);
    }
    // A world of 4096 collapses into its roots of 2048 only.
    makeworld(12, F_SOLID);
    cellat(8, 8, 8, 8);
    mpremip(false);
    loopi(8) EXPECT_EQ(worldroot[i].children, nullptr);
}

TEST_F(OctaRemip, MipvisKeepsSidesThatShowOnlySomeChildren)
{
    cube &c = solidcell(64, 64, 64, 16);
    subdividecube(c);
    // Two of the four top children are covered from above.
    solidcell(64, 64, 80, 8);
    solidcell(72, 64, 80, 8);
    mipvis = 1;
    EXPECT_FALSE(remip(c, 64, 64, 64, 8));
    EXPECT_NE(c.children, nullptr);
    mipvis = 0;
    EXPECT_TRUE(remip(c, 64, 64, 64, 8));
}

TEST_F(OctaRemip, WorldRemipRecomputesMerges)
{
    subdividecube(solidcell(64, 64, 0, 16));
    solidcell(64, 80, 0, 16);
    // Something no single cell of 32 can hold keeps the two floor cells apart.
    solidcell(88, 88, 24, 8);
    mpremip(false);
    EXPECT_EQ(neighbourdepth, -1);
    ivec ro;
    int rsize;
    cube &floor = lookupcube(64, 64, 0, 0, ro, rsize);
    EXPECT_EQ(rsize, 16);
    EXPECT_TRUE(isentirelysolid(floor));
    EXPECT_TRUE(floor.merged & (1 << O_TOP));
    cube &beside = lookupcube(64, 80, 0, 0, ro, rsize);
    EXPECT_EQ(rsize, 16);
    EXPECT_TRUE(beside.merged & (1 << O_TOP));
}
