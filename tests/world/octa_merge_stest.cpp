// Face merging: coplanar faces of a small grid of cells joined into
// rectangles, faces shrunk to their uncovered part, and the records
// dropped again when the area changes.
#include <cmath>
#include <vector>

#include "octaworld.h"

using namespace octatest;

struct OctaMerge : worldtest
{
    void TearDown() override
    {
        maxmerge = 6;
        minface = 1;
        worldtest::TearDown();
    }
};

static bool mergedface(const cube &c, int orient) { return (c.merged & (1 << orient)) != 0; }

// The rectangle a cell draws for a face: none when it holds no merge.
static const mergeinfo *mergerect(const cube &c, int orient)
{
    if(!mergedface(c, orient) || !c.ext || !c.ext->merges) return nullptr;
    const mergeinfo &m = c.ext->merges[orient];
    return m.empty() ? nullptr : &m;
}

static void expectrect(const mergeinfo *m, int u1, int u2, int v1, int v2)
{
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->u1, u1);
    EXPECT_EQ(m->u2, u2);
    EXPECT_EQ(m->v1, v1);
    EXPECT_EQ(m->v2, v2);
}

// Top faces: u runs along y, v along x, both in eighths of a unit.
TEST_F(OctaMerge, TwoNeighbouringFloorFacesBecomeOneRectangle)
{
    cube &a = solidcell(64, 64, 0, 8), &b = solidcell(64, 72, 0, 8);
    calcmerges();
    EXPECT_EQ(neighbourdepth, -1);
    EXPECT_TRUE(mergedface(a, O_TOP));
    EXPECT_TRUE(mergedface(b, O_TOP));
    EXPECT_EQ(mergerect(a, O_TOP), nullptr);
    expectrect(mergerect(b, O_TOP), 512, 640, 512, 576);
}

TEST_F(OctaMerge, SquareOfFourFacesBecomesOneRectangle)
{
    cube *cells[4] = { &solidcell(64, 64, 0, 8), &solidcell(64, 72, 0, 8), &solidcell(72, 64, 0, 8), &solidcell(72, 72, 0, 8) };
    calcmerges();
    loopi(4) EXPECT_TRUE(mergedface(*cells[i], O_TOP));
    loopi(3) EXPECT_EQ(mergerect(*cells[i], O_TOP), nullptr);
    expectrect(mergerect(*cells[3], O_TOP), 512, 640, 512, 640);
}

TEST_F(OctaMerge, DifferentTexturesOrShapesNeverMerge)
{
    cube &a = solidcell(64, 64, 0, 8), &b = solidcell(64, 72, 0, 8);
    b.texture[O_TOP] = 2;
    calcmerges();
    EXPECT_FALSE(mergedface(a, O_TOP));
    EXPECT_FALSE(mergedface(b, O_TOP));

    b.texture[O_TOP] = a.texture[O_TOP];
    // The top's two x edges differ: a trapezoid, not a rectangle.
    a.edges[2] = 0x40;
    ivec n;
    int offset;
    cubeface cf;
    EXPECT_FALSE(gencubeface(a, O_TOP, ivec(64, 64, 0), 8, n, offset, cf));
    calcmerges();
    EXPECT_FALSE(mergedface(a, O_TOP));
    EXPECT_FALSE(mergedface(b, O_TOP));
}

TEST_F(OctaMerge, OnlyCellsSmallerThanTheMergeBlockMerge)
{
    struct { int maxmerge; bool merged; } cases[] = { { 0, false }, { 3, false }, { 4, true }, { 12, true } };
    for(auto &t : cases)
    {
        makeworld(10);
        cube &a = solidcell(64, 64, 0, 8), &b = solidcell(64, 72, 0, 8);
        maxmerge = t.maxmerge;
        calcmerges();
        EXPECT_EQ(mergedface(a, O_TOP), t.merged) << t.maxmerge;
        EXPECT_EQ(mergedface(b, O_TOP), t.merged) << t.maxmerge;
    }
}

TEST_F(OctaMerge, FacesInDifferentBlocksStaySeparate)
{
    // 64 is a block boundary for maxmerge 6.
    cube &a = solidcell(64, 56, 0, 8), &b = solidcell(64, 64, 0, 8);
    calcmerges();
    EXPECT_FALSE(mergedface(a, O_TOP));
    EXPECT_FALSE(mergedface(b, O_TOP));
    maxmerge = 7;
    calcmerges();
    EXPECT_TRUE(mergedface(a, O_TOP));
    expectrect(mergerect(b, O_TOP), 448, 576, 512, 576);
}

// A cell above fills only the low half along x: the face below keeps the
// uncovered half as its own rectangle.
TEST_F(OctaMerge, PartlyCoveredFaceShrinksToItsUncoveredPart)
{
    cube &a = solidcell(64, 64, 64, 8);
    cube &above = solidcell(64, 64, 72, 8);
    loopi(4) above.edges[i] = 0x40;
    // A cell beside the face in its plane (of another texture, so that the
    // two do not merge) does not shrink it.
    cube &beside = solidcell(64, 72, 64, 8);
    settextures(beside, 3);
    calcmerges();
    EXPECT_TRUE(mergedface(a, O_TOP));
    expectrect(mergerect(a, O_TOP), 512, 576, 544, 576);
    EXPECT_FALSE(mergedface(beside, O_TOP));

    minface = 0;
    calcmerges();
    EXPECT_FALSE(mergedface(a, O_TOP));
}

// A face narrower than the cells above it: the cell beyond the face's far
// edge must not count as exposing anything of it.
TEST_F(OctaMerge, CellsBesideTheFaceRectangleExposeNothingOfIt)
{
    cube &f = solidcell(64, 64, 64, 8);
    // The top runs along x from 64 to 66 only.
    f.edges[2] = f.edges[3] = 0x20;
    // Above: x 64..65 stays open, x 65..66 is covered, the rest is open.
    for(int y = 64; y < 72; y++) solidcell(65, y, 72, 1);
    ivec n;
    int offset;
    cubeface cf;
    minface = 0;
    ASSERT_TRUE(gencubeface(f, O_TOP, ivec(64, 64, 64), 8, n, offset, cf));
    expectrect(&cf, 512, 576, 512, 528);
    EXPECT_TRUE(mincubeface(f, O_TOP, ivec(64, 64, 64), 8, cf));
    expectrect(&cf, 512, 576, 512, 520);
}

TEST_F(OctaMerge, InvalidationDropsTheMergesOfTheArea)
{
    cube &a = solidcell(64, 64, 0, 8), &b = solidcell(64, 72, 0, 8);
    calcmerges();
    ASSERT_NE(mergerect(b, O_TOP), nullptr);
    invalidatemerges(worldroot[0], true);
    EXPECT_EQ(a.merged, 0);
    EXPECT_EQ(b.merged, 0);
    EXPECT_EQ(b.ext->merges, nullptr);

    // The next pass sees the change.
    b.texture[O_TOP] = 5;
    calcmerges();
    EXPECT_FALSE(mergedface(a, O_TOP));
    EXPECT_FALSE(mergedface(b, O_TOP));
}

TEST_F(OctaMerge, MergedFaceCornersPlaneAndSize)
{
    struct { ivec a, b; int size; } cases[] =
    {
        { ivec(64, 64, 0), ivec(64, 72, 0), 4 },   // both in one aligned 16
        { ivec(72, 80, 0), ivec(72, 88, 0), 4 },
        { ivec(64, 56, 0), ivec(64, 64, 0), 7 },   // across 64: only 128 holds both
    };
    maxmerge = 8;
    for(auto &t : cases)
    {
        makeworld(10);
        solidcell(t.a.x, t.a.y, t.a.z, 8);
        cube &b = solidcell(t.b.x, t.b.y, t.b.z, 8);
        calcmerges();
        const mergeinfo *m = mergerect(b, O_TOP);
        ASSERT_NE(m, nullptr);
        vec v[4];
        plane p;
        genmergedverts(b, O_TOP, t.b, 8, *m, v, &p);
        loopi(4)
        {
            EXPECT_EQ(v[i].z, 8);
            EXPECT_TRUE(v[i].x == t.a.x || v[i].x == t.a.x + 8);
            EXPECT_TRUE(v[i].y == t.a.y || v[i].y == t.b.y + 8);
        }
        EXPECT_NE(v[0], v[2]);
        EXPECT_EQ(vec(p), vec(0, 0, 1));
        EXPECT_EQ(p.offset, -8);
        EXPECT_EQ(calcmergedsize(O_TOP, t.b, 8, *m, v), t.size);
    }

    // A single face of a cell of 8.
    makeworld(10);
    cube &c = solidcell(64, 64, 64, 8);
    mergeinfo single = { 512, 576, 512, 576 };
    vec v[4];
    genmergedverts(c, O_TOP, ivec(64, 64, 64), 8, single, v);
    EXPECT_EQ(calcmergedsize(O_TOP, ivec(64, 64, 64), 8, single, v), 3);
}

// A merge record for a face that is edge-on to its own axis, as a map may
// carry one, gives flat corners instead of dividing by zero.
TEST_F(OctaMerge, EdgeOnFaceFromAMapStaysFinite)
{
    cube &c = solidcell(64, 64, 64, 8);
    c.edges[8] = c.edges[9] = c.edges[10] = c.edges[11] = 0x80;
    c.edges[0] = c.edges[1] = c.edges[2] = c.edges[3] = 0x44;
    mergeinfo m = { 512, 576, 512, 576 };
    vec v[4];
    plane p;
    genmergedverts(c, O_TOP, ivec(64, 64, 64), 8, m, v, &p);
    loopi(4) EXPECT_TRUE(std::isfinite(v[i].x) && std::isfinite(v[i].y) && std::isfinite(v[i].z));
    EXPECT_TRUE(std::isfinite(p.offset));
}

// ---------------------------------------------------------------------------
// Merging a list of rectangles

TEST(OctaMergeFaces, RectanglesJoinAlongWholeSharedEdges)
{
    struct rect { int u1, u2, v1, v2; };
    struct { std::vector<rect> in; std::vector<rect> out; int marked; } cases[] =
    {
        { { { 0, 8, 0, 8 }, { 8, 16, 0, 8 } }, { { 0, 16, 0, 8 } }, 2 },
        { { { 0, 8, 8, 16 }, { 0, 8, 0, 8 } }, { { 0, 8, 0, 16 } }, 2 },
        // An L of three: the pair along u joins, the third stays.
        { { { 0, 8, 0, 8 }, { 8, 16, 0, 8 }, { 0, 8, 8, 16 } }, { { 0, 16, 0, 8 }, { 0, 8, 8, 16 } }, 2 },
        // Rows of different widths do not join.
        { { { 0, 16, 0, 8 }, { 0, 8, 8, 16 } }, { { 0, 16, 0, 8 }, { 0, 8, 8, 16 } }, 0 },
        // A gap keeps two apart.
        { { { 0, 8, 0, 8 }, { 16, 24, 0, 8 } }, { { 0, 8, 0, 8 }, { 16, 24, 0, 8 } }, 0 },
        // Three in a column become one.
        { { { 0, 8, 16, 24 }, { 0, 8, 0, 8 }, { 0, 8, 8, 16 } }, { { 0, 8, 0, 24 } }, 3 },
    };
    for(auto &t : cases)
    {
        std::vector<cube> cells(t.in.size());
        std::vector<cubeface> faces(t.in.size());
        for(size_t i = 0; i < t.in.size(); i++)
        {
            memset(&cells[i], 0, sizeof(cube));
            faces[i].u1 = t.in[i].u1;
            faces[i].u2 = t.in[i].u2;
            faces[i].v1 = t.in[i].v1;
            faces[i].v2 = t.in[i].v2;
            faces[i].c = &cells[i];
        }
        int n = mergefaces(O_TOP, faces.data(), int(faces.size()));
        ASSERT_EQ(n, int(t.out.size()));
        for(size_t i = 0; i < t.out.size(); i++)
        {
            EXPECT_EQ(faces[i].u1, t.out[i].u1);
            EXPECT_EQ(faces[i].u2, t.out[i].u2);
            EXPECT_EQ(faces[i].v1, t.out[i].v1);
            EXPECT_EQ(faces[i].v2, t.out[i].v2);
        }
        // Every cell whose face was absorbed or absorbed another is marked.
        int marked = 0;
        for(auto &c : cells) if(c.merged & (1 << O_TOP)) marked++;
        EXPECT_EQ(marked, t.marked);
    }
}
