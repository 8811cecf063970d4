// Face visibility against neighbouring cells, the clipped face polygons it
// rests on, and the collision shapes of cells.
#include <random>
#include <vector>

#include "octaworld.h"

using namespace octatest;

struct OctaVisibility : worldtest {};

TEST_F(OctaVisibility, SolidNeighbourOfTheSameSizeHidesTheFace)
{
    cube &a = solidcell(64, 64, 64, 8);
    solidcell(72, 64, 64, 8);
    EXPECT_FALSE(visibleface(a, O_RIGHT, 64, 64, 64, 8));
    EXPECT_EQ(visibletris(a, O_RIGHT, 64, 64, 64, 8), 0);
    EXPECT_TRUE(visibleface(a, O_LEFT, 64, 64, 64, 8));
    EXPECT_EQ(visibletris(a, O_LEFT, 64, 64, 64, 8), 3);
}

TEST_F(OctaVisibility, FacesOnTheWorldBoundaryAreHidden)
{
    cube &a = solidcell(0, 64, 0, 8);
    EXPECT_FALSE(visibleface(a, O_LEFT, 0, 64, 0, 8));
    EXPECT_EQ(visibletris(a, O_LEFT, 0, 64, 0, 8), 0);
    EXPECT_FALSE(visibleface(a, O_BOTTOM, 0, 64, 0, 8));
    EXPECT_TRUE(visibleface(a, O_TOP, 0, 64, 0, 8));
}

TEST_F(OctaVisibility, AlphaNeighbourHidesOnlyAlphaFaces)
{
    cube &low = solidcell(64, 64, 64, 8);
    solidcell(64, 64, 72, 8, MAT_ALPHA);
    EXPECT_EQ(visibletris(low, O_TOP, 64, 64, 64, 8), 3);
    EXPECT_TRUE(visibleface(low, O_TOP, 64, 64, 64, 8, MAT_AIR, MAT_ALPHA, MAT_ALPHA));
    low.material = MAT_ALPHA;
    EXPECT_EQ(visibletris(low, O_TOP, 64, 64, 64, 8), 0);
    EXPECT_FALSE(visibleface(low, O_TOP, 64, 64, 64, 8, MAT_AIR, MAT_AIR, MAT_ALPHA));
}

TEST_F(OctaVisibility, VolumeFacesHideAgainstTheSameVolumeAndGlass)
{
    struct { int neighbour; bool visible; } cases[] =
    {
        { MAT_GLASS, false }, { MAT_WATER, false }, { MAT_AIR, true }, { MAT_LAVA, true },
    };
    for(auto &t : cases)
    {
        cube &w = cellat(64, 64, 64, 8);
        w.material = MAT_WATER;
        cellat(72, 64, 64, 8).material = t.neighbour;
        EXPECT_EQ(visibleface(w, O_RIGHT, 64, 64, 64, 8, MAT_WATER, MAT_AIR, MATF_VOLUME), t.visible) << t.neighbour;
    }
    // A solid cell's own full face covers its material.
    cube &s = solidcell(128, 64, 64, 8, MAT_WATER);
    EXPECT_FALSE(visibleface(s, O_RIGHT, 128, 64, 64, 8, MAT_WATER, MAT_AIR, MATF_VOLUME));
}

TEST_F(OctaVisibility, SubdividedNeighbourHidesOnlyWhenEveryFacingChildCovers)
{
    cube &a = solidcell(64, 64, 64, 8);
    cube &n = solidcell(72, 64, 64, 8);
    subdividecube(n);
    EXPECT_FALSE(visibleface(a, O_RIGHT, 64, 64, 64, 8));
    EXPECT_EQ(visibletris(a, O_RIGHT, 64, 64, 64, 8), 0);
    // Children with the x bit clear face the cell.
    emptyfaces(n.children[6]);
    EXPECT_TRUE(visibleface(a, O_RIGHT, 64, 64, 64, 8));
    EXPECT_NE(visibletris(a, O_RIGHT, 64, 64, 64, 8), 0);
    // An empty child on the far side hides nothing.
    solidfaces(n.children[6]);
    emptyfaces(n.children[7]);
    EXPECT_FALSE(visibleface(a, O_RIGHT, 64, 64, 64, 8));
}

TEST_F(OctaVisibility, FaceWithTwoCornersOffTheBoxIsShownWithoutNeighbourTest)
{
    cube &c = solidcell(64, 64, 64, 8);
    c.edges[8] = c.edges[9] = 0x40;
    solidcell(64, 64, 72, 8);
    EXPECT_EQ(visibletris(c, O_TOP, 64, 64, 64, 8), 3);
    EXPECT_TRUE(visibleface(c, O_TOP, 64, 64, 64, 8));
}

// The side of a cell with its top at height hf (eighths of its edge) against
// a neighbour with its top at hn: covered exactly when the neighbour reaches
// as high, in whole units of the face plane.
TEST_F(OctaVisibility, PartlyCoveredFacesAreTestedExactly)
{
    struct { int hf, hn, nsize; bool visible; } cases[] =
    {
        { 8, 8, 8, false }, { 8, 4, 8, true }, { 4, 8, 8, false }, { 4, 4, 8, false },
        { 4, 3, 8, true }, { 1, 1, 8, false }, { 5, 4, 8, true }, { 3, 5, 8, false },
        // A neighbour twice as large: its height 4 of 16 is the face's 8 of 8.
        { 8, 4, 16, false }, { 8, 3, 16, true }, { 6, 3, 16, false }, { 7, 3, 16, true },
    };
    for(auto &t : cases)
    {
        makeworld(10);
        int x = 64 - 8;
        cube &f = heightcell(x, 64, 64, 8, t.hf);
        heightcell(64, 64, 64, t.nsize, t.hn);
        EXPECT_EQ(visibleface(f, O_RIGHT, x, 64, 64, 8), t.visible) << t.hf << " " << t.hn << " " << t.nsize;
        EXPECT_EQ(visibletris(f, O_RIGHT, x, 64, 64, 8) != 0, t.visible) << t.hf << " " << t.hn << " " << t.nsize;
    }
}

// ---------------------------------------------------------------------------
// Face polygons

// A square of the face plane, wound with its inside on the right.
static void square(facevec *f, int x0, int y0, int x1, int y1)
{
    f[0] = facevec(x0, y0);
    f[1] = facevec(x0, y1);
    f[2] = facevec(x1, y1);
    f[3] = facevec(x1, y0);
}

TEST(OctaFacePolygons, ClippingBySquares)
{
    facevec sq[4], r[MAXFACEVECS];
    square(sq, 64, 64, 128, 128);
    EXPECT_EQ(clipfacevecs(sq, 8, 8, 8, r), 4);
    EXPECT_EQ(clipfacevecs(sq, 32, 32, 8, r), 0);
    EXPECT_EQ(clipfacevecs(sq, 16, 8, 8, r), 2); // only the shared edge touches

    // Half of the polygon lies in the square: the clipped part is a rectangle.
    facevec wide[4];
    square(wide, 32, 64, 96, 128);
    int n = clipfacevecs(wide, 8, 8, 8, r);
    EXPECT_EQ(n, 4);
    facevec half[4];
    square(half, 64, 64, 96, 128);
    EXPECT_TRUE(insideface(r, n, half, 4));
}

TEST(OctaFacePolygons, InsideTestCountsEdgesAsInside)
{
    facevec sq[4];
    square(sq, 0, 0, 80, 80);
    const facevec in[] = { facevec(0, 0), facevec(40, 80), facevec(79, 1) };
    const facevec out[] = { facevec(-1, 40), facevec(40, 81) };
    EXPECT_TRUE(insideface(in, 3, sq, 4));
    loopi(2) EXPECT_FALSE(insideface(&out[i], 1, sq, 4));
    // A polygon of two real edges encloses nothing.
    facevec flat[4] = { facevec(0, 0), facevec(0, 80), facevec(0, 80), facevec(0, 0) };
    EXPECT_FALSE(insideface(in, 1, flat, 4));
}

// Polygons from odd cells need not be convex, or even simple; the clipped
// point set must stay within its room for any of them.
TEST(OctaFacePolygons, ClippedPointsNeverOverrunTheirBuffer)
{
    std::vector<std::vector<facevec>> polygons =
    {
        { facevec(-10, 20), facevec(90, 20), facevec(-10, 60), facevec(90, 60) },   // a bowtie
        { facevec(40, -30), facevec(40, 110), facevec(40, 110), facevec(40, -30) }, // no area
        { facevec(14, 20), facevec(-10, 78), facevec(113, 100), facevec(-8, -14) },
        { facevec(0, 0), facevec(80, 80), facevec(0, 80), facevec(80, 0) },
    };
    std::mt19937 rng(99);
    for(int n = 0; n < 20000; n++)
    {
        std::vector<facevec> o(4);
        loopi(4) o[i] = facevec(int(rng() % 200) - 60, int(rng() % 200) - 60);
        polygons.push_back(o);
    }
    for(const auto &o : polygons)
    {
        std::vector<facevec> r(MAXFACEVECS);
        ASSERT_LE(clipfacevecs(o.data(), 0, 0, 10, r.data()), int(MAXFACEVECS));
    }
}

// ---------------------------------------------------------------------------
// Collision shapes

struct OctaClipPlanes : worldtest {};

TEST_F(OctaClipPlanes, SolidCellIsItsBox)
{
    cube &c = solidcell(64, 32, 16, 8);
    c.visible = 0x2A;
    clipplanes p;
    genclipplanes(c, 64, 32, 16, 8, p);
    EXPECT_EQ(p.size, 0);
    EXPECT_EQ(p.visible, 0x2A);
    EXPECT_EQ(p.o, vec(68, 36, 20));
    EXPECT_EQ(p.r, vec(4, 4, 4));
}

TEST_F(OctaClipPlanes, FlatLoweredTopIsTheBoxTop)
{
    cube &c = heightcell(64, 32, 16, 8, 4);
    c.visible = 0;
    clipplanes p;
    genclipplanes(c, 64, 32, 16, 8, p);
    EXPECT_EQ(p.size, 0);
    EXPECT_EQ(p.visible, 1 << O_TOP);
    EXPECT_EQ(p.o.z + p.r.z, 20);
}

TEST_F(OctaClipPlanes, SlopedTopsGetOneOrTwoPlanes)
{
    cube &c = slopecell(64, 32, 16, 8, 2, 6);
    clipplanes p;
    genclipplanes(c, 64, 32, 16, 8, p);
    ASSERT_EQ(p.size, 1);
    EXPECT_EQ(p.side[0], O_TOP);
    // Every corner is inside its own shape.
    loopi(8) EXPECT_TRUE(pointincube(p, p.v[i]));
    EXPECT_FALSE(pointincube(p, vec(65, 33, 21)));
    EXPECT_TRUE(pointincube(p, vec(65, 33, 18)));

    c.edges[11] = edgemake(0, 2);
    genclipplanes(c, 64, 32, 16, 8, p);
    EXPECT_EQ(p.size, 2);
    EXPECT_TRUE(isvalidcube(c));
}

TEST_F(OctaClipPlanes, PlainShapesAreValid)
{
    cube s, e, h;
    memset(&e, 0, sizeof(e));
    s = e;
    solidfaces(s);
    h = s;
    loopi(4) h.edges[8 + i] = 0x40;
    EXPECT_TRUE(isvalidcube(s));
    EXPECT_TRUE(isvalidcube(e));
    EXPECT_TRUE(isvalidcube(h));
}
