// Cube geometry: face classification, corner positions, face planes and the
// conversion of old edge-span cells.
#include <cmath>
#include <random>
#include <string>

#include "octaworld.h"
#include "stdoutcapture.h"

using namespace octatest;

static cube solid()
{
    cube c;
    // The local cube starts with undefined bytes. Zeroing them first leaves it without children or
    // extension before solidfaces fills in the edges.
    memset(&c, 0, sizeof(c));
    solidfaces(c);
    return c;
}

// A solid cell whose top corners stand at the given heights, by (x, y):
// (0,0), (1,0), (0,1), (1,1).
static cube topheights(int h00, int h10, int h01, int h11)
{
    // The z edges are numbered 8 + 2y + x, so edge 9 stands at (1, 0) and edge 10 at (0, 1). All
    // of them start at 0, which keeps the bottom flat.
    cube c = solid();
    c.edges[8] = edgemake(0, h00);
    c.edges[9] = edgemake(0, h10);
    c.edges[10] = edgemake(0, h01);
    c.edges[11] = edgemake(0, h11);
    return c;
}

TEST(OctaGeom, SolidCellFacesAreFullAndFlat)
{
    cube c = solid();
    loop(o, 6)
    {
        EXPECT_TRUE(flataxisface(c, o));
        EXPECT_TRUE(touchingface(c, o));
        EXPECT_EQ(faceconvexity(c, o), 0);
        EXPECT_EQ(faceedges(c, o), F_SOLID);
        EXPECT_EQ(visibleorient(c, o), o);
    }
}

TEST(OctaGeom, LoweredTopIsFlatButOffTheBox)
{
    cube c = topheights(4, 4, 4, 4);
    // At height 4 the top no longer lies on the cell's boundary, but its four corners are still
    // level.
    EXPECT_FALSE(touchingface(c, O_TOP));
    EXPECT_TRUE(flataxisface(c, O_TOP));
    EXPECT_TRUE(touchingface(c, O_BOTTOM));
    vec v;
    // Corner 3 is the high one on all axes. Edge positions are eighths of the cell, so its z is 64
    // + 4 * 8 / 8 = 68. With the last argument true the cell counts as solid and z is 72.
    calcvert(c, 16, 32, 64, 8, v, 3);
    EXPECT_EQ(v, vec(24, 40, 68));
    calcvert(c, 16, 32, 64, 8, v, 3, true);
    EXPECT_EQ(v, vec(24, 40, 72));
}

TEST(OctaGeom, CornerOfASolidCellInWorldUnits)
{
    cube c = solid();
    vec v;
    calcvert(c, 64, 0, 0, 16, v, 3);
    EXPECT_EQ(v, vec(80, 16, 16));
    // Corner numbers are not axis bits: 3 is the high corner on all axes and 6 the low one.
    calcvert(c, 64, 0, 0, 16, v, 6);
    EXPECT_EQ(v, vec(64, 0, 0));
}

// One raised corner bends the top face; the fourth corner's side of the
// plane through the first three picks the split, and each triangle gets a
// plane through its own corners.
TEST(OctaGeom, BentFaceGetsTwoPlanes)
{
    // The sign here follows the sums of the two diagonals. Heights 4, 4, 4, 8 give 4 + 8 against 4
    // + 4 and so 1, while 2, 6, 6, 2 give 2 + 2 against 6 + 6 and so -1.
    struct { cube c; int convexity; } cases[] =
    {
        { topheights(4, 4, 4, 8), 1 },
        { topheights(8, 4, 4, 4), 1 },
        { topheights(4, 8, 4, 4), -1 },
        { topheights(4, 4, 8, 4), -1 },
        { topheights(2, 6, 6, 2), -1 },
    };
    for(auto &t : cases)
    {
        EXPECT_EQ(faceconvexity(t.c, O_TOP), t.convexity);
        EXPECT_EQ(faceorder(t.c, O_TOP), t.convexity < 0 ? 1 : 0);
        vec v[8];
        loopi(8) calcvert(t.c, 0, 0, 0, 8, v[i], i);
        plane p[2];
        // The loop below reads both planes, so the test has to stop here when fewer were made.
        ASSERT_EQ(genclipplane(t.c, O_TOP, v, p), 2);
        int order = faceorder(t.c, O_TOP);
        const int tris[2][3] = { { 0, 1, 2 }, { 0, 2, 3 } };
        loopi(2)
        {
            EXPECT_NEAR(p[i].magnitude(), 1, 1e-5f);
            EXPECT_GT(p[i].z, 0);
            // An order of 1 moves the split to the other diagonal: the triangles become 1, 2, 3
            // and 1, 3, 0 instead of 0, 1, 2 and 0, 2, 3.
            loopj(3) EXPECT_NEAR(p[i].dist(v[fv[O_TOP][(tris[i][j] + order) & 3]]), 0, 1e-4f);
        }
    }
}

TEST(OctaGeom, PlanarSlopeGetsOnePlane)
{
    cube c = topheights(2, 6, 2, 6);
    EXPECT_EQ(faceconvexity(c, O_TOP), 0);
    vec v[8];
    loopi(8) calcvert(c, 0, 0, 0, 8, v[i], i);
    plane p[2];
    ASSERT_EQ(genclipplane(c, O_TOP, v, p), 1);
    // The top rises by 4 over a run of 8 along x and is level along y, so its upward normal is
    // (-4, 0, 8) before scaling.
    vec n = vec(-4, 0, 8).normalize();
    EXPECT_NEAR(p[0].x, n.x, 1e-5f);
    EXPECT_NEAR(p[0].y, n.y, 1e-5f);
    EXPECT_NEAR(p[0].z, n.z, 1e-5f);
}

TEST(OctaGeom, FaceWithoutAreaGetsNoPlane)
{
    cube c = solid();
    // Both x edges of the bottom face run from 4 to 4.
    c.edges[0] = c.edges[1] = 0x44;
    EXPECT_TRUE(collapsedface(faceedges(c, O_BOTTOM)));
    vec v[8];
    loopi(8) calcvert(c, 0, 0, 0, 8, v[i], i);
    plane p[2];
    EXPECT_EQ(genclipplane(c, O_BOTTOM, v, p), 0);
}

TEST(OctaGeom, CollapsedAndCrushedEdges)
{
    // A face word holds two pairs of parallel edges. It is collapsed when both edges of one pair
    // have zero length; in 0x80804480 only one has, so some area remains.
    struct { uint face; bool collapsed; } faces[] =
    {
        { 0x80800000, true },
        { 0x00008080, true },
        { 0x80804444, true },
        { 0x80804480, false },
        { F_SOLID, false },
        { 0x40404040, false },
    };
    for(auto &t : faces) EXPECT_EQ(collapsedface(t.face), t.collapsed) << std::hex << t.face;

    // An edge is crushed from a side when that side's end has been pushed all the way across. In
    // 0x88 the start has moved to 8, which counts for coord 0 only; in 0x00 the end has moved to
    // 0, which counts for coord 1 only.
    struct { uchar edge; int coord; bool crushed; } edges[] =
    {
        { 0x88, 0, true }, { 0x88, 1, false }, { 0x00, 1, true }, { 0x00, 0, false }, { 0x80, 0, false }, { 0x80, 1, false },
    };
    for(auto &t : edges) EXPECT_EQ(crushededge(t.edge, t.coord), t.crushed) << int(t.edge) << " " << t.coord;
}

TEST(OctaGeom, CrushedFaceShowsAsTheFaceOfItsCrushingAxis)
{
    // Face 0 (-x) is bounded by y edges 4, 5 and z edges 8, 10.
    cube c = solid();
    // Both y edges are pushed from the low side up to 8, so the area belongs to the -y face, 2.
    // The z edges below are pushed down from the high side, which gives +z, 5.
    c.edges[4] = c.edges[5] = 0x88;
    EXPECT_EQ(visibleorient(c, O_LEFT), 2);
    c = solid();
    c.edges[8] = c.edges[10] = 0x00;
    EXPECT_EQ(visibleorient(c, O_LEFT), 5);
    // Off the box the face keeps its own orientation.
    c.edges[0] = 0x81;
    // With 0x81 the first x edge starts at 1, so one corner has left the plane x = 0. That decides
    // the result even though the z edges are still crushed.
    EXPECT_EQ(visibleorient(c, O_LEFT), O_LEFT);
}

TEST(OctaGeom, ThreePlanesMeetInOnePoint)
{
    // A point lies on a plane when its dot product with the normal plus the offset is 0, so an
    // offset of -1 along x means x = 1. The second set holds x = 1 and x = 4, which are parallel
    // and never meet.
    vec p;
    EXPECT_TRUE(threeplaneintersect(plane(vec(1, 0, 0), -1), plane(vec(0, 1, 0), -2), plane(vec(0, 0, 1), -3), p));
    EXPECT_NEAR(p.x, 1, 1e-6f);
    EXPECT_NEAR(p.y, 2, 1e-6f);
    EXPECT_NEAR(p.z, 3, 1e-6f);
    EXPECT_FALSE(threeplaneintersect(plane(vec(1, 0, 0), -1), plane(vec(1, 0, 0), -4), plane(vec(0, 0, 1), -3), p));
}

// ---------------------------------------------------------------------------
// Old edge-span cells

TEST(OctaEdgeSpan, FlatTopsConvertToThemselves)
{
    for(int h = 1; h < 8; h++)
    {
        // The conversion works in place, so o keeps the edges from before it.
        cube c = topheights(h, h, h, h), o = c;
        edgespan2vectorcube(c);
        loopi(12) EXPECT_EQ(c.edges[i], o.edges[i]) << "height " << h << " edge " << i;
    }
    cube s = solid(), e;
    memset(&e, 0, sizeof(e));
    edgespan2vectorcube(s);
    edgespan2vectorcube(e);
    EXPECT_TRUE(isentirelysolid(s));
    EXPECT_TRUE(isempty(e));
}

// Cells of any bytes, however odd, come out with corner positions on the
// 0..8 grid: planes that meet nowhere must not leave garbage nibbles.
TEST(OctaEdgeSpan, AnyCellConvertsToPositionsOnTheGrid)
{
    // The fixed seed gives the same cells on each run, so the case number in a failure message
    // identifies the cell.
    std::mt19937 rng(1234);
    const uchar odd[] = { 0x00, 0x88, 0x80, 0x08, 0xFF, 0x0F, 0xF0, 0x44 };
    for(int n = 0; n < 3000; n++)
    {
        cube c = solid();
        // The first 1000 cells mix extreme bytes, such as reversed edges and nibbles of 15; the
        // rest take any byte.
        loopi(12) c.edges[i] = n < 1000 ? odd[rng() % sizeof(odd)] : uchar(rng());
        if(isempty(c)) c.edges[0] = 0x80;
        edgespan2vectorcube(c);
        loopi(12)
        {
            // A nibble can hold up to 15 but never a negative number, so only the upper bound
            // needs a test.
            EXPECT_LE(edgeget(c.edges[i], 0), 8) << "case " << n;
            EXPECT_LE(edgeget(c.edges[i], 1), 8) << "case " << n;
        }
    }
}

TEST(OctaEdgeSpan, WholeWorldConversionWarnsAndConvertsChildren)
{
    makeworld(10);
    cube &c = cellat(0, 0, 0, 8);
    c = topheights(4, 4, 4, 4);
    std::string out = capturestdout([] { converttovectorworld(); });
    EXPECT_NE(out.find("WARNING: old map, use savecurrentmap"), std::string::npos) << out;
    // The cell lies several levels below the roots, so a correct edge here also shows that the
    // conversion left a nested cell's flat top at 4.
    EXPECT_EQ(c.edges[8], 0x40);
    // This test has no world fixture to tidy up after it, so it ends by replacing the converted
    // world with a solid one.
    makeworld(10, F_SOLID);
}
