// Portal refinement on every pair of shapes the system asks about: apart,
// nearly touching, just overlapping and deep, in both forms of the test.
#include "phystest.h"
#include "mpr.h"

#include <functional>

namespace
{
    using namespace physicstest;

    // A pair of shapes whose gap along +x is given (negative: overlap).
    struct paircase
    {
        const char *name;
        // Contact picks which form of the test runs; the result is true when the shapes are found
        // to overlap.
        std::function<bool(float gap, bool contact)> overlaps;
    };

    // Runs one pair through either form and returns only the yes or no. The contact point of the
    // longer form is dropped, so both forms can be held to the same expected answer.
    template<class A, class B>
    bool decide(const A &a, const B &b, bool contact)
    {
        if(!contact) return mpr::collide(a, b);
        vec cp;
        return mpr::collide(a, b, nullptr, nullptr, &cp);
    }

    // The default body: half width 4.1, 14 below the eyes, 1 above.
    const float R = 4.1f;

    // Each entry builds its shapes anew on every call. The shapes are placed so that they share
    // ground in y and z, which leaves the gap along x alone to decide the answer.
    std::vector<paircase> pairs()
    {
        return {
            { "solidcube-obb", [](float gap, bool contact) {
                  // The cube ends at x = 16 and the body's centre lies R + gap beyond that, so its
                  // near face is at 16 + gap. In z the body spans -4 to 11, well across the cube's
                  // 0 to 16.
                  physent d = body(vec(16 + R + gap, 8, 10), ENT_PLAYER, COLLIDE_OBB);
                  return decide(mpr::SolidCube(ivec(0, 0, 0), 16), mpr::EntOBB(&d), contact);
              } },
            { "solidcube-turnedobb", [](float gap, bool contact) {
                  // Turned by 45 degrees the box reaches R * sqrt(2) along x.
                  physent d = body(vec(16 + R * sqrtf(2) + gap, 8, 10), ENT_PLAYER, COLLIDE_OBB);
                  // Set before the EntOBB is made from the body. R * sqrt(2) is about 5.8, and a
                  // vertical edge of the box, not a face, now points at the cube.
                  d.yaw = 45;
                  return decide(mpr::SolidCube(ivec(0, 0, 0), 16), mpr::EntOBB(&d), contact);
              } },
            { "solidcube-capsule", [](float gap, bool contact) {
                  physent d = body(vec(16 + R + gap, 8, 10));
                  // The rounded side reaches its full R along x only on the line through its
                  // centre, which at y = 8 meets the middle of the cube's face.
                  return decide(mpr::SolidCube(ivec(0, 0, 0), 16), mpr::EntCapsule(&d), contact);
              } },
            { "cubeplanes-obb", [](float gap, bool contact) {
                  // The same cube as above, but taken from a real octree cell through its
                  // generated clip planes, so the same gaps must give the same answers.
                  cube &c = octatest::solidcell(0, 0, 0, 16);
                  clipplanes p;
                  genclipplanes(c, 0, 0, 0, 16, p);
                  physent d = body(vec(16 + R + gap, 8, 10), ENT_PLAYER, COLLIDE_OBB);
                  return decide(mpr::CubePlanes(p), mpr::EntOBB(&d), contact);
              } },
            { "obb-cylinder", [](float gap, bool contact) {
                  // Two half widths of 4.1 touch when the centres are 8.2 apart. Both bodies sit
                  // at y = 0, so the round one is met at its widest.
                  physent a = body(vec(0, 0, 20), ENT_PLAYER, COLLIDE_OBB), b = body(vec(2 * R + gap, 0, 20));
                  return decide(mpr::EntOBB(&a), mpr::EntCylinder(&b), contact);
              } },
            { "obb-obb", [](float gap, bool contact) {
                  physent a = body(vec(0, 0, 20), ENT_PLAYER, COLLIDE_OBB), b = body(vec(2 * R + gap, 0, 20), ENT_PLAYER, COLLIDE_OBB);
                  return decide(mpr::EntOBB(&a), mpr::EntOBB(&b), contact);
              } },
            { "obb-modelellipse", [](float gap, bool contact) {
                  physent a = body(vec(0, 0, 20), ENT_PLAYER, COLLIDE_OBB);
                  // The model's half size along x is 3, so contact starts at a centre distance of
                  // 4.1 + 3 = 7.1. It spans z 10 to 20, inside the body's 6 to 21.
                  mpr::ModelEllipse m(vec(R + 3 + gap, 0, 15), vec(0, 0, 0), vec(3, 2, 5), 0);
                  return decide(mpr::EntOBB(&a), m, contact);
              } },
            { "obb-modelobb", [](float gap, bool contact) {
                  physent a = body(vec(0, 0, 20), ENT_PLAYER, COLLIDE_OBB);
                  // Same placement as the ellipse: on the x axis both model shapes reach equally
                  // far.
                  mpr::ModelOBB m(vec(R + 3 + gap, 0, 15), vec(0, 0, 0), vec(3, 2, 5), 0);
                  return decide(mpr::EntOBB(&a), m, contact);
              } },
        };
    }

    struct mpr_ : octatest::worldtest {};

    // Four gaps in two forms make 8 checks for a pair; the message names the pair, gap and form,
    // since the loops share one expectation.
    TEST_F(mpr_, everypairseparatesandoverlapsbyitsgap)
    {
        // Gaps well outside the 0.001 boundary tolerance either way.
        const struct { float gap; bool overlap; } gaps[] = { { 1, false }, { 0.01f, false }, { -0.01f, true }, { -1, true } };
        for(const paircase &p : pairs())
            for(auto g : gaps)
                for(bool contact : { false, true })
                    EXPECT_EQ(p.overlaps(g.gap, contact), g.overlap)
                        << p.name << " gap " << g.gap << (contact ? " contact form" : " boolean form");
    }

    // Portal refinement starts from the line between the two centres. Here that line has no
    // length, so no direction can be had from it, and both forms must still report the overlap.
    TEST_F(mpr_, samecentresoverlapinbothforms)
    {
        physent a = body(vec(5, 5, 5), ENT_PLAYER, COLLIDE_OBB), b = body(vec(5, 5, 5), ENT_PLAYER, COLLIDE_OBB);
        EXPECT_TRUE(mpr::collide(mpr::EntOBB(&a), mpr::EntOBB(&b)));
        vec cp(-1, -1, -1);
        EXPECT_TRUE(mpr::collide(mpr::EntOBB(&a), mpr::EntOBB(&b), nullptr, nullptr, &cp));
    }

    TEST_F(mpr_, contactpointliesonthesecondshape)
    {
        // The second box's face toward the first is at x = 8.2 - 0.5 - 4.1.
        physent a = body(vec(0, 0, 20), ENT_PLAYER, COLLIDE_OBB), b = body(vec(2 * R - 0.5f, 0, 20), ENT_PLAYER, COLLIDE_OBB);
        vec cp;
        ASSERT_TRUE(mpr::collide(mpr::EntOBB(&a), mpr::EntOBB(&b), nullptr, nullptr, &cp));
        // The tolerance accepts x from 3.0 to 4.2, which takes in the whole overlap between the
        // second box's face at 3.6 and the first one's at 4.1.
        EXPECT_NEAR(cp.x, R - 0.5f, 0.6f);
    }

    TEST_F(mpr_, supportpointsofzerocomponentstakethenegativeside)
    {
        // With no direction at all, each axis falls to its low side, which gives the cube's
        // minimum corner.
        EXPECT_EQ(mpr::SolidCube(ivec(8, 16, 24), 8).supportpoint(vec(0, 0, 0)), vec(8, 16, 24));
        physent d = body(vec(10, 10, 10), ENT_PLAYER, COLLIDE_AABB);
        // Only y is positive, so y takes the high side, 14.1, while x and z take the low ones, 5.9
        // and -4.
        EXPECT_EQ(mpr::EntAABB(&d).supportpoint(vec(0, 1, 0)), vec(10 - R, 10 + R, 10 - 14));
    }

    // The order of preference matters only for ties: corner 7 holds unless another is strictly
    // farther, and among the others the first to reach the largest distance is kept.
    TEST_F(mpr_, cubeplanessupportprefersthelastcornerthenthelowestindex)
    {
        clipplanes p;
        // All equally far along x: the last corner.
        loopi(8) p.v[i] = vec(0, float(i), 0);
        EXPECT_EQ(mpr::CubePlanes(p).supportpoint(vec(1, 0, 0)), vec(0, 7, 0));
        // Corner 7 now reaches only 1 along x, while 2 and 5 both reach 5, so it drops out of the
        // tie.
        p.v[7] = vec(1, 0, 0);
        p.v[2] = vec(5, 0, 0);
        p.v[5] = vec(5, 1, 0);
        // 2 and 5 tie along x; the lower index wins.
        EXPECT_EQ(mpr::CubePlanes(p).supportpoint(vec(1, 0, 0)), vec(5, 0, 0));
        // Corner 7 joins the tie at 5 and wins it again, in spite of its higher index.
        p.v[7] = vec(5, 2, 0);
        EXPECT_EQ(mpr::CubePlanes(p).supportpoint(vec(1, 0, 0)), vec(5, 2, 0));
    }

    TEST_F(mpr_, cylindercontactfacebelowthecentre)
    {
        physent d = body(vec(0, 0, 20));
        mpr::EntCylinder c(&d);
        vec below(0, 0, -5);
        // Upward motion presses into the bottom face, whose normal points down against it. The
        // sideways motion in the next check does not press on that face, so the answer is the zero
        // vector.
        EXPECT_EQ(c.contactface(below, vec(0, 0, 1)), vec(0, 0, -1));
        EXPECT_EQ(c.contactface(below, vec(1, 0, 0)), vec(0, 0, 0));
    }

    TEST_F(mpr_, boxcontactfacefollowsthepressedface)
    {
        mpr::ModelOBB m(vec(0, 0, 0), vec(0, 0, 0), vec(4, 2, 3), 0);
        // A contact on the +x face pressed into from +x; a motion away from
        // it presses into nothing.
        EXPECT_EQ(m.contactface(vec(4, 0.5f, 0), vec(-1, 0, 0)), vec(1, 0, 0));
        EXPECT_EQ(m.contactface(vec(4, 0.5f, 0), vec(1, 0, 0)), vec(0, 0, 0));
        // Turned by 90 degrees, the same local face faces +y.
        mpr::ModelOBB t(vec(0, 0, 0), vec(0, 0, 0), vec(4, 2, 3), 90);
        // The turn takes (x, y) to (-y, x), so the earlier contact (4, 0.5) becomes (-0.5, 4). The
        // checks allow a small error for the rounding of the rotation.
        vec f = t.contactface(vec(-0.5f, 4, 0), vec(0, -1, 0));
        EXPECT_NEAR(f.x, 0, 1e-5f);
        EXPECT_NEAR(f.y, 1, 1e-5f);
    }
}
