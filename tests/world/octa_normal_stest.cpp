// Smoothed vertex normals: gathering the faces at each vertex position,
// the smoothed normal of a face corner, and interpolation across a face.
#include <cmath>

#include "octaworld.h"

using namespace octatest;

struct OctaNormals : worldtest
{
    void TearDown() override
    {
        clearnormals();
        lerpangle = 44;
        lerpsubdiv = 2;
        lerpsubdivsize = 4;
        worldtest::TearDown();
    }
};

static vec unit(float x, float y, float z) { return vec(x, y, z).normalize(); }

static void expectnear(const vec &a, const vec &b)
{
    EXPECT_NEAR(a.x, b.x, 1e-5f);
    EXPECT_NEAR(a.y, b.y, 1e-5f);
    EXPECT_NEAR(a.z, b.z, 1e-5f);
}

static vec smoothed(const vec &pos, const vec &surface)
{
    vec v;
    findnormal(pos, surface, v);
    return v;
}

TEST_F(OctaNormals, NoSmoothingWithoutAnAngle)
{
    slopecell(64, 64, 64, 8, 2, 6);
    lerpangle = 0;
    calcnormals();
    vec s = unit(-0.4f, 0, 1);
    EXPECT_EQ(smoothed(vec(64, 64, 66), s), s);
}

// Two solid cells side by side whose tops meet along x = 72.
static void twofloorcells()
{
    solidcell(64, 64, 0, 8);
    solidcell(72, 64, 0, 8);
    calcnormals();
}

TEST_F(OctaNormals, FlatFacesMeetingAtACorner)
{
    twofloorcells();
    // Both tops touch (72, 64, 8): a face leaning a little is pulled upright.
    expectnear(smoothed(vec(72, 64, 8), unit(0.1f, 0, 1)), vec(0, 0, 1));
    // No +x face touches the corner: a face along +x keeps its own normal.
    EXPECT_EQ(smoothed(vec(72, 64, 8), vec(1, 0, 0)), vec(1, 0, 0));
    // Away from any vertex nothing is known.
    vec s = unit(0.1f, 0, 1);
    EXPECT_EQ(smoothed(vec(68, 68, 8), s), s);
}

TEST_F(OctaNormals, ANormalExactlyAtTheThresholdIsIncluded)
{
    lerpangle = 60;
    solidcell(64, 64, 0, 8);
    calcnormals();
    float t = cosf(lerpangle * RAD) - 1e-5f;
    vec at(sqrtf(1 - t * t), 0, t);
    expectnear(smoothed(vec(64, 72, 8), at), vec(0, 0, 1));
    vec below(sqrtf(1 - t * t), 0, nextafterf(t, 0));
    EXPECT_EQ(smoothed(vec(64, 72, 8), below), below);
}

// Two slopes of different steepness share an edge: their corners there get
// the mean of both, the corners of one alone keep its own normal.
TEST_F(OctaNormals, SmallSlopeSmoothsAcrossTheSharedEdge)
{
    slopecell(64, 64, 64, 8, 2, 4);
    slopecell(72, 64, 64, 8, 4, 8);
    calcnormals();
    vec na = unit(-2, 0, 8), nb = unit(-4, 0, 8);
    expectnear(smoothed(vec(72, 64, 68), na), vec(na).add(nb).normalize());
    expectnear(smoothed(vec(72, 72, 68), nb), vec(na).add(nb).normalize());
    expectnear(smoothed(vec(64, 64, 66), na), na);
    // Beyond the angle nothing mixes.
    lerpangle = 5;
    clearnormals();
    calcnormals();
    expectnear(smoothed(vec(72, 64, 68), na), na);
}

// Large faces get sample points along their edges: with 2^2 pieces of at
// least 4 units, 3 points on a 16 edge, 1 on an 8 edge, none on a 4 edge.
TEST_F(OctaNormals, EdgesOfLargeFacesGetSamplePoints)
{
    struct { int size; int pieces; } cases[] = { { 16, 4 }, { 8, 2 }, { 4, 1 } };
    for(auto &t : cases)
    {
        makeworld(10);
        clearnormals();
        slopecell(64, 64, 64, t.size, 2, 6);
        calcnormals();
        vec n = unit(-4, 0, 8), near = unit(-0.5f, 0.05f, 1);
        // The top's edge along y at x = 64, at height 2 of 8.
        float z = 64 + t.size * 0.25f;
        for(int k = 1; k < 8; k++)
        {
            float y = 64 + t.size * k / 8.0f;
            bool sample = (k * t.pieces) % 8 == 0;
            vec got = smoothed(vec(64, y, z), near);
            if(sample) expectnear(got, n);
            else EXPECT_EQ(got, near) << "size " << t.size << " eighth " << k;
        }
    }
}

TEST_F(OctaNormals, SkyFacesAddNothing)
{
    cube &c = slopecell(64, 64, 64, 8, 2, 6);
    c.texture[O_TOP] = DEFAULT_SKY;
    calcnormals();
    vec s = unit(-0.5f, 0.05f, 1);
    EXPECT_EQ(smoothed(vec(64, 64, 66), s), s);
}

TEST_F(OctaNormals, ClearingForgetsEverything)
{
    twofloorcells();
    clearnormals();
    vec s = unit(0.1f, 0, 1);
    EXPECT_EQ(smoothed(vec(72, 64, 8), s), s);
}

TEST_F(OctaNormals, PerCellNormalsStartAtZero)
{
    cube &c = solidcell(64, 64, 0, 8);
    newnormals(c);
    ASSERT_NE(c.ext->normals, nullptr);
    loopi(6) loopj(4) EXPECT_EQ(c.ext->normals[i].normals[j], bvec(128, 128, 128));
    surfacenormals *kept = c.ext->normals;
    newnormals(c);
    EXPECT_EQ(c.ext->normals, kept);
    freenormals(c);
    EXPECT_EQ(c.ext->normals, nullptr);
}

// ---------------------------------------------------------------------------
// Interpolation

TEST(OctaLerp, RepeatedCornersAreDropped)
{
    vec n[4] = { vec(0, 0, 1), vec(0, 0, 1), vec(0, 0, 1), vec(0, 0, 1) };
    vec2 closing[4] = { vec2(0, 0), vec2(4, 0), vec2(4, 4), vec2(0, 0) };
    lerpvert lv[4];
    int numv = 4;
    calclerpverts(closing, n, lv, numv);
    EXPECT_EQ(numv, 3);

    vec2 repeats[4] = { vec2(0, 0), vec2(0, 0), vec2(4, 4), vec2(4, 4) };
    numv = 4;
    calclerpverts(repeats, n, lv, numv);
    EXPECT_EQ(numv, 2);
    EXPECT_EQ(lv[1].u, 4);

    // A corner with another normal at the same place is kept.
    vec m[4] = { vec(0, 0, 1), vec(1, 0, 0), vec(0, 0, 1), vec(0, 0, 1) };
    vec2 same[4] = { vec2(0, 0), vec2(0, 0), vec2(4, 4), vec2(0, 4) };
    numv = 4;
    calclerpverts(same, m, lv, numv);
    EXPECT_EQ(numv, 4);
}

// A quad of width w and height 10 whose left side has normal a and right
// side b, made ready for the row walk; answers the corners kept.
static int lerpquad(float w, const vec &a, const vec &b, lerpvert *lv, lerpbounds &start, lerpbounds &end)
{
    vec2 c[4] = { vec2(0, 0), vec2(w, 0), vec2(w, 10), vec2(0, 10) };
    vec n[4] = { a, b, b, a };
    int numv = 4;
    calclerpverts(c, n, lv, numv);
    initlerpbounds(lv, numv, start, end);
    return numv;
}

TEST(OctaLerp, NormalsRunAcrossTheRows)
{
    vec a = unit(-1, 0, 1), b = unit(1, 0, 1);
    lerpvert lv[4];
    lerpbounds start, end;
    int numv = lerpquad(10, a, b, lv, start, end);
    ASSERT_EQ(numv, 4);
    for(int row = 0; row < 10; row++)
    {
        vec normal, step;
        lerpnormal(float(row), lv, numv, start, end, normal, step);
        expectnear(normal, a);
        expectnear(step, vec(b).sub(a).div(10));
    }
}

TEST(OctaLerp, RowNarrowerThanOneUnitTakesTheMean)
{
    vec a = unit(-1, 0, 1), b = unit(1, 0, 1);
    lerpvert lv[4];
    lerpbounds start, end;
    int numv = lerpquad(0.5f, a, b, lv, start, end);
    vec normal, step;
    lerpnormal(2, lv, numv, start, end, normal, step);
    EXPECT_EQ(step, vec(0, 0, 0));
    expectnear(normal, vec(a).add(b).normalize());
}
