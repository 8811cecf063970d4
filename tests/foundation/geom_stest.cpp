// Geometry value types and the ray and segment tests.
#include "cube.h"
#include <gtest/gtest.h>

// An absolute tolerance, suited to the small coordinates used here. Results with a larger rounding
// error use 1e-3f instead.
static const float EPS = 1e-4f;

// The arguments are copied first, so an expression that modifies its operand is evaluated once,
// not once per component. The do-while wrapper makes the macro a single statement.
#define EXPECT_VEC_NEAR(a, b) do { \
    vec ea_ = (a), eb_ = (b); \
    EXPECT_NEAR(ea_.x, eb_.x, EPS); EXPECT_NEAR(ea_.y, eb_.y, EPS); EXPECT_NEAR(ea_.z, eb_.z, EPS); \
} while(0)

static void expectidentity(const glmatrixf &m)
{
    // In a flat array of 16 the diagonal elements are 0, 5, 10 and 15, the multiples of 5.
    loopi(16) EXPECT_NEAR(m.v[i], (i % 5) ? 0.0f : 1.0f, EPS) << "element " << i;
}

// A few rotations that reach every branch of the matrix-to-quaternion
// conversion (positive trace, and each axis as the largest diagonal).
static quat testrotations[] =
{
    quat(vec(0, 0, 1), 0.0f),
    quat(vec(0, 0, 1), 1.0f),
    quat(vec(1, 0, 0), float(M_PI)),
    quat(vec(0, 1, 0), float(M_PI) * 0.9f),
    quat(vec(0, 0, 1), float(M_PI) * 0.95f),
    quat(vec(1, 2, 3).normalize(), 2.5f),
};

// ---------------------------------------------------------------------------
// Vectors

TEST(Vec, DirectionFromYawAndPitch)
{
    struct dircase { float yaw, pitch; vec dir; };
    static const dircase cases[] =
    {
        { 0, 0, vec(0, 1, 0) },
        { 90, 0, vec(-1, 0, 0) },    // yaw grows toward -x
        { -90, 0, vec(1, 0, 0) },
        { 0, 90, vec(0, 0, 1) },     // pitch is positive upward
        { 180, -45, vec(0, -0.70710678f, -0.70710678f) },
    };
    for(const dircase &c : cases)
    {
        // The constructor takes radians while vectoyawpitch gives degrees, so only this direction
        // needs RAD.
        vec d(c.yaw * RAD, c.pitch * RAD);
        EXPECT_VEC_NEAR(d, c.dir);
        // Straight up there is no horizontal part left, so the yaw cannot be recovered and the way
        // back is skipped.
        if(fabs(c.pitch) < 90)
        {
            float yaw, pitch;
            // Scaling by 3 shows that the angles do not depend on the length of the vector.
            vectoyawpitch(vec(d).mul(3), yaw, pitch);
            // The difference is folded into -180 to 180, so that 270 and -90 count as the same
            // yaw.
            EXPECT_NEAR(remainderf(yaw - c.yaw, 360), 0, 1e-3f) << c.yaw;
            EXPECT_NEAR(pitch, c.pitch, 1e-3f);
        }
    }
}

TEST(Vec, CrossAndRotations)
{
    EXPECT_EQ(vec().cross(vec(1, 0, 0), vec(0, 1, 0)), vec(0, 0, 1));
    // With three points, the edges from the first one are crossed: (1, 0, 0) and (0, 1, 0) give
    // (0, 0, 1). The order of the points decides which way the normal faces.
    EXPECT_EQ(vec().cross(vec(1, 1, 1), vec(2, 1, 1), vec(1, 2, 1)), vec(0, 0, 1));
    EXPECT_FLOAT_EQ(vec(1, 0, 0).scalartriple(vec(0, 1, 0), vec(0, 0, 1)), 1);

    float q = float(M_PI) / 2;
    EXPECT_VEC_NEAR(vec(1, 0, 0).rotate_around_z(q), vec(0, 1, 0));
    EXPECT_VEC_NEAR(vec(0, 1, 0).rotate_around_x(q), vec(0, 0, 1));
    EXPECT_VEC_NEAR(vec(0, 0, 1).rotate_around_y(q), vec(1, 0, 0));
    // the general rotation is right-handed like the axis ones
    vec axis = vec(1, -2, 0.5f).normalize();
    vec p(0.3f, 0.7f, -1.1f);
    EXPECT_VEC_NEAR(vec(p).rotate(0.8f, axis), matrix3x3(0.8f, axis).transform(p));
    EXPECT_VEC_NEAR(vec(p).rotate(q, vec(0, 0, 1)), vec(p).rotate_around_z(q));
}

// The component of largest magnitude is kept in the result, so a nonzero input cannot give a zero
// vector. For (3, 1, 2) that is x, and swapping x and y with one sign changed gives (1, -3, 0).
// The result is not normalised.
TEST(Vec, OrthogonalPicksTheLargestComponent)
{
    struct orthocase { vec d, expect; };
    static const orthocase cases[] =
    {
        { vec(3, 1, 2), vec(1, -3, 0) },
        { vec(1, -3, 2), vec(0, 2, 3) },
        { vec(1, 2, -3), vec(3, 0, 1) },
        { vec(2, 2, 1), vec(0, 1, -2) },   // tie between x and y: y
        { vec(1, 2, 2), vec(-2, 0, 1) },   // tie between y and z: z
        { vec(0, 0, 0), vec(0, 0, 0) },
    };
    for(const orthocase &c : cases)
    {
        vec o;
        o.orthogonal(c.d);
        EXPECT_EQ(o, c.expect) << c.d.x << " " << c.d.y << " " << c.d.z;
        EXPECT_FLOAT_EQ(o.dot(c.d), 0);
    }
}

TEST(Vec, ProjectionsAndRescale)
{
    vec floor = vec(0, 1, 1).normalize();
    vec v(3, 4, 0);
    // Taken before the projection: m is 25 and k is 4 / sqrt(2), so k * k is 8 and the projected
    // length should be sqrt(25 - 8), about 4.12. Only the part along the floor normal is lost.
    float m = v.squaredlen(), k = v.dot(floor);
    vec p = vec(v).projectxy(floor);
    EXPECT_NEAR(p.dot(floor), 0, EPS);
    EXPECT_NEAR(p.magnitude(), sqrtf(m - k * k), EPS);
    EXPECT_NEAR(p.x / p.y, 0.75f, EPS); // horizontal heading kept

    // with threshold 0 only a part into the floor counts
    vec up(3, 4, 5);
    // Here the vector points away from the floor, with a positive dot product of 9 / sqrt(2). The
    // threshold caps that at 0, so nothing is taken off the length and it stays sqrt(50).
    vec t = vec(up).projectxy(floor, 0);
    EXPECT_NEAR(t.magnitude(), up.magnitude(), EPS);

    // A zero vector has no direction to scale and must come back as zero, not as the NaN of a
    // division by its length.
    EXPECT_EQ(vec(0.0f).rescale(5), vec(0.0f));
    EXPECT_VEC_NEAR(vec(0, 3, 4).rescale(10), vec(0, 6, 8));
    EXPECT_VEC_NEAR(vec(1, 1, -1).reflect(vec(0, 0, 1)), vec(1, 1, 1));
    EXPECT_VEC_NEAR(vec(1, 2, 3).project(vec(0, 1, 0)), vec(1, 0, 3));
    // Mirrored about the height 5: 2 * 5 - 7 = 3.
    EXPECT_FLOAT_EQ(vec(1, 1, 7).reflectz(5).z, 3);

    vec a(1, 1, 0), b(0, 1, 1);
    // The calling vector is the fixed normal. Both arguments are changed in place, losing their y
    // part and ending at unit length.
    vec(0, 1, 0).orthonormalize(a, b);
    EXPECT_VEC_NEAR(a, vec(1, 0, 0));
    EXPECT_VEC_NEAR(b, vec(0, 0, 1));
}

TEST(Vec, RejectAndDistances)
{
    vec o(10, 10, 10);
    // The test works per axis with the bounds included: x and y are exactly 1 away and pass,
    // although the straight distance is 1.5.
    EXPECT_FALSE(vec(11, 9, 10.5f).reject(o, 1));
    EXPECT_TRUE(vec(11.5f, 10, 10).reject(o, 1));
    EXPECT_TRUE(vec(10, 10, 8.9f).reject(o, 1));
    vec diff;
    EXPECT_FLOAT_EQ(vec(3, 4, 0).dist(vec(0.0f), diff), 5);
    EXPECT_EQ(diff, vec(3, 4, 0));
    EXPECT_FLOAT_EQ(vec(3, 4, 12).magnitude2(), 5);
    // Applied from left to right: the minimum gives (1, 3, -2), then the floor of 0 lifts z.
    EXPECT_EQ(vec(1, 5, -2).min(vec(2, 3, 4)).max(0.0f), vec(1, 3, 0));
    EXPECT_EQ(vec(-5, 0.5f, 5).clamp(-1, 1), vec(-1, 0.5f, 1));
}

TEST(Vec4, PlaneTestWithAPoint)
{
    vec4 e(0, 0, 1, -2);
    // A plain vec counts as having w = 1, so this is 3 - 2 = 1. The vec4 below brings its own w of
    // 2, giving 3 - 4 = -1.
    EXPECT_FLOAT_EQ(e.dot(vec(5, 5, 3)), 1);
    EXPECT_FLOAT_EQ(e.dot(vec4(5, 5, 3, 2)), -1);
    EXPECT_FLOAT_EQ(vec4(3, 4, 0, 9).magnitude3(), 5);
}

// ---------------------------------------------------------------------------
// Integer and byte vectors

TEST(Ivec, OctantCornersAndAxisPlacement)
{
    loopi(8)
    {
        ivec c(i, 16, 32, 64, 8);
        // Bit 0 of the corner index moves x by the size, bit 1 moves y and bit 2 moves z. Corner 5
        // is therefore (24, 32, 72).
        EXPECT_EQ(c, ivec(16 + (i & 1) * 8, 32 + ((i >> 1) & 1) * 8, 64 + ((i >> 2) & 1) * 8)) << i;
        EXPECT_EQ(ivec(i, ivec(16, 32, 64), 8), c);
    }
    EXPECT_EQ(ivec(0, 1, 2, 3), ivec(3, 1, 2)); // x faces: row y, column z
    EXPECT_EQ(ivec(1, 1, 2, 3), ivec(2, 3, 1));
    EXPECT_EQ(ivec(2, 1, 2, 3), ivec(1, 2, 3));
    // The conversion drops the fraction toward zero, so -1.9 becomes -1 and not -2.
    EXPECT_EQ(ivec(vec(1.9f, -1.9f, 2.5f)), ivec(1, -1, 2));
    EXPECT_FLOAT_EQ(ivec(1, 2, 3).dist(plane(vec(0, 0, 1), -1)), 2);
    // Clearing the two lowest bits rounds each coordinate down to a multiple of 4.
    EXPECT_EQ(ivec(5, 6, 7).mask(~3), ivec(4, 4, 4));
}

TEST(Bvec, PacksUnitVectors)
{
    // The range -1 to 1 is spread over 0 to 255, which puts 0 at 127.5, cut to 127. A zero
    // component therefore does not survive the round trip exactly.
    EXPECT_EQ(bvec(vec(-1, 1, 0)), bvec(0, 255, 127));
    EXPECT_EQ(bvec(vec(-3, 2, 0)), bvec(0, 255, 127)); // out of range is clamped
    EXPECT_VEC_NEAR(bvec(0, 255, 0).tovec(), vec(-1, 1, -1));
    bvec n(vec(0.6f, -0.8f, 0));
    bvec f = n;
    f.flip();
    // The comparison is with the unpacked n and not with the original vector, so the packing error
    // cancels: 0.6 packs to 204 and its flip, 51, unpacks to -0.6.
    EXPECT_VEC_NEAR(f.tovec(), vec(n.tovec()).neg());
    EXPECT_EQ(bvec().lerp(bvec(0, 100, 200), bvec(100, 0, 200), 0.5f), bvec(50, 50, 200));
}

// ---------------------------------------------------------------------------
// Planes

TEST(Plane, ThroughPointsAndRays)
{
    plane p;
    ASSERT_TRUE(p.toplane(vec(0, 0, 2), vec(1, 0, 2), vec(0, 1, 2)));
    EXPECT_VEC_NEAR(vec(p), vec(0, 0, 1));
    // The distance of a point is its dot product with the normal plus the offset, so the plane z =
    // 2 facing up has offset -2.
    EXPECT_FLOAT_EQ(p.offset, -2);
    // Points on one line span no plane. The cross product is zero, and the caller must heed the
    // false result.
    EXPECT_FALSE(p.toplane(vec(0, 0, 0), vec(1, 1, 1), vec(2, 2, 2)));

    plane q(vec(0, 0, 1), -2);
    float dist = -1;
    EXPECT_TRUE(q.rayintersect(vec(0, 0, 5), vec(0, 0, -1), dist));
    EXPECT_FLOAT_EQ(dist, 3);
    EXPECT_FALSE(q.rayintersect(vec(0, 0, 5), vec(1, 0, 0), dist)); // parallel
    EXPECT_FALSE(q.rayintersect(vec(0, 0, 5), vec(0, 0, 1), dist));  // behind
}

TEST(Plane, Transforms)
{
    plane slope(vec(0, -1, 1).normalize(), 0); // z = y
    // Only x and y of the point matter, so the height of 100 is ignored. zdist measures straight
    // up, 5 - 3 = 2, not along the slanted normal.
    EXPECT_FLOAT_EQ(slope.zintersect(vec(0, 3, 100)), 3);
    EXPECT_FLOAT_EQ(slope.zdist(vec(0, 3, 5)), 2);

    plane m = slope;
    m.reflectz(10); // z = 20 - y
    EXPECT_NEAR(m.dist(vec(0, 3, 17)), 0, EPS);

    plane t = slope;
    t.translate(vec(0, 0, 4)); // z = y + 4
    EXPECT_NEAR(t.dist(vec(0, 1, 5)), 0, EPS);

    plane s(vec(0, 0, 1), -2);
    s.scale(3);
    // Scaling about the origin moves the plane from z = 2 to z = 6. Inverting then swaps the
    // sides, so the point at 7 goes from 1 in front to 1 behind.
    EXPECT_FLOAT_EQ(s.dist(vec(0, 0, 6)), 0);
    s.invert();
    EXPECT_FLOAT_EQ(s.dist(vec(0, 0, 7)), -1);

    plane n(0, 0, 2, -4);
    // The offset has to be divided by the same length as the normal, or the plane itself would
    // move.
    n.normalize();
    EXPECT_FLOAT_EQ(n.offset, -2);
    EXPECT_EQ(plane(1, 3.0f), plane(0, 1, 0, 3));
}

// ---------------------------------------------------------------------------
// Quaternions, dual quaternions and matrices

TEST(Quat, RestoreW)
{
    struct wcase { float x, y, z, w; };
    static const wcase cases[] =
    {
        { 0.6f, 0.8f, 0, 0 },
        { 0.8f, 0.8f, 0, 0 },   // negative radicand clamped
        { 0, 0, 0, -1 },
        { 0.5f, 0.5f, 0.5f, -0.5f },
    };
    for(const wcase &c : cases)
    {
        // The starting w of 7 must be ignored. The new one is minus the square root of what is
        // left of unit length: for three halves, 1 - 0.75 = 0.25 gives -0.5.
        quat q(c.x, c.y, c.z, 7);
        q.restorew();
        // Looser than EPS because the root magnifies rounding: an error of 1e-7 under it grows to
        // about 3e-4 when w should be 0.
        EXPECT_NEAR(q.w, c.w, 1e-3f) << c.x << " " << c.y << " " << c.z;
        EXPECT_LE(q.w, 0);
        EXPECT_NEAR(quat(vec(c.x, c.y, c.z)).w, c.w, 1e-3f);
    }
}

TEST(Quat, ProductRotationAndMatrices)
{
    quat z90(vec(0, 0, 1), float(M_PI) / 2);
    EXPECT_VEC_NEAR(z90.rotate(vec(1, 0, 0)), vec(0, 1, 0));
    EXPECT_VEC_NEAR(z90.invertedrotate(vec(0, 1, 0)), vec(1, 0, 0));
    // p * o rotates by o first
    quat x90(vec(1, 0, 0), float(M_PI) / 2), both;
    both.mul(z90, x90);
    // The order matters: turning y about x first gives z, which the turn about z leaves alone. The
    // other order would end at -x.
    EXPECT_VEC_NEAR(both.rotate(vec(0, 1, 0)), z90.rotate(x90.rotate(vec(0, 1, 0))));

    vec p(0.3f, -1.2f, 2.0f);
    for(const quat &q : testrotations)
    {
        matrix3x3 m(q);
        EXPECT_VEC_NEAR(m.transform(p), q.rotate(p));
        EXPECT_VEC_NEAR(m.transposedtransform(p), q.invertedrotate(p));
        quat back(m);
        // q and -q are the same rotation, and the conversion may return either, so the signs are
        // matched before comparing components.
        if(back.dot(q) < 0) back.neg();
        EXPECT_NEAR(back.x, q.x, EPS); EXPECT_NEAR(back.y, q.y, EPS);
        EXPECT_NEAR(back.z, q.z, EPS); EXPECT_NEAR(back.w, q.w, EPS);
        EXPECT_VEC_NEAR(quat(matrix3x4(m, vec(5, 5, 5))).rotate(p), q.rotate(p));
    }
}

TEST(Quat, AngleAxis)
{
    for(const quat &q : testrotations)
    {
        float angle, mangle;
        vec axis, maxis;
        q.calcangleaxis(angle, axis);
        matrix3x3(q).calcangleaxis(mangle, maxis);
        vec p(0.5f, 0.25f, -1);
        // The effect on a point is compared, not the angle and axis themselves. Negating both
        // gives the same rotation, and at angle 0 the axis does not matter.
        EXPECT_VEC_NEAR(vec(p).rotate(angle, axis), q.rotate(p));
        EXPECT_VEC_NEAR(vec(p).rotate(mangle, maxis), q.rotate(p));
    }
}

TEST(Matrix3x3, ProductsAndTranspose)
{
    matrix3x3 a(0.7f, vec(0, 0, 1)), b(-1.1f, vec(1, 0, 0)), ab, t;
    ab.mul(a, b);
    vec p(1, 2, 3);
    EXPECT_VEC_NEAR(ab.transform(p), a.transform(b.transform(p)));
    t.transpose(a);
    // The transpose undoes the matrix only because it is a pure rotation. The two mixed products
    // below give the identity for the same reason.
    EXPECT_VEC_NEAR(t.transform(a.transform(p)), p);
    matrix3x3 mt, tm;
    mt.multranspose(a, a);
    tm.transposemul(a, a);
    EXPECT_VEC_NEAR(mt.transform(p), p);
    EXPECT_VEC_NEAR(tm.transform(p), p);
}

TEST(Dualquat, TransformsAndComposes)
{
    quat r(vec(1, 2, 3).normalize(), 1.3f);
    vec t(4, -5, 6), p(0.5f, 1.5f, -2.5f);
    dualquat d(r, t);
    // The rotation comes first and the translation is added after it. Normals take the rotation
    // alone.
    EXPECT_VEC_NEAR(d.transform(p), r.rotate(p).add(t));
    EXPECT_VEC_NEAR(d.transformnormal(p), r.rotate(p));
    EXPECT_VEC_NEAR(d.gettranslation(), t);
    EXPECT_VEC_NEAR(d.transposedtransform(d.transform(p)), p);
    EXPECT_VEC_NEAR(d.transposedtransformnormal(d.transformnormal(p)), p);

    dualquat e(quat(vec(0, 0, 1), 0.4f), vec(1, 1, 1)), de;
    de.mul(d, e);
    EXPECT_VEC_NEAR(de.transform(p), d.transform(e.transform(p)));

    dualquat inv(d), id;
    inv.invert();
    // The inverse goes on the left, so it is applied after d and takes the point back.
    id.mul(inv, d);
    EXPECT_VEC_NEAR(id.transform(p), p);

    matrix3x4 m(d);
    EXPECT_VEC_NEAR(m.transform(p), d.transform(p));
    EXPECT_VEC_NEAR(dualquat(m).transform(p), d.transform(p));
    // an unnormalised blend still gives a rigid matrix
    dualquat blend(d);
    // 0.4 and 0.2 of the same transform add up to 0.6 of it, so the real part has length 0.6. The
    // conversion must divide that out or the matrix would scale.
    blend.mul(0.4f).accumulate(d, 0.2f);
    EXPECT_VEC_NEAR(matrix3x4(blend).transform(p), d.transform(p));
    EXPECT_VEC_NEAR(dualquat(blend).normalize().transform(p), d.transform(p));

    dualquat moved(d);
    moved.translate(vec(0, 0, 10));
    EXPECT_VEC_NEAR(moved.transform(p), d.transform(p).add(vec(0, 0, 10)));
}

TEST(Dualquat, Orientation)
{
    quat r(vec(0, 0, 1), 0.5f), q(vec(0, 1, 0), 0.3f);
    dualquat d(r, vec(1, 2, 3));
    dualquat o(d);
    o.mulorient(q);
    quat qr;
    qr.mul(q, r);
    // A dot product of 1 between unit quaternions means they are equal, sign included.
    EXPECT_NEAR(o.real.dot(qr), 1, EPS);
    quat cd;
    // The inverse is taken of a copy, leaving q as it was for the second mulorient below.
    cd.mul(quat(q).invert(), d.dual);
    EXPECT_NEAR(o.dual.x, cd.x, EPS); EXPECT_NEAR(o.dual.w, cd.w, EPS);

    // with the identity as base it is the plain form
    dualquat b(d);
    b.mulorient(q, dualquat(quat(0, 0, 0, 1)));
    EXPECT_VEC_NEAR(b.transform(vec(1, 1, 1)), o.transform(vec(1, 1, 1)));
}

TEST(Dualquat, FixAntipodal)
{
    struct antipodecase { quat other; bool negated; };
    static const antipodecase cases[] =
    {
        { quat(0, 0, 1, 0), false },   // dot exactly 0
        { quat(0, 0, 0, 1), false },
        { quat(0, 0, 0, -1), true },
    };
    // When the real parts point to opposite sides, both halves of d are negated. That keeps the
    // transform but lets a blend take the short way round. A dot product of exactly 0 leaves d
    // alone, and since negation is exact, the results are compared without a tolerance.
    for(const antipodecase &c : cases)
    {
        dualquat d(quat(0, 0, 0, 1), vec(2, 4, 6)), orig = d;
        d.fixantipodal(dualquat(c.other));
        float s = c.negated ? -1 : 1;
        loopi(4)
        {
            EXPECT_EQ(d.real[i], s * orig.real[i]);
            EXPECT_EQ(d.dual[i], s * orig.dual[i]);
        }
    }
}

TEST(Matrix3x4, ComposeAndInvert)
{
    matrix3x4 a(matrix3x3(0.9f, vec(0, 0, 1)), vec(1, 2, 3)), b(matrix3x3(-0.4f, vec(1, 0, 0)), vec(-3, 0, 5)), ab, inv;
    vec p(2, -1, 0.5f);
    ab.mul(a, b);
    EXPECT_VEC_NEAR(ab.transform(p), a.transform(b.transform(p)));
    // For a rigid transform, transposing the rotation and turning the negated translation back
    // gives the full inverse.
    inv.transpose(a);
    EXPECT_VEC_NEAR(inv.transform(a.transform(p)), p);
    EXPECT_VEC_NEAR(a.transposedtransform(a.transform(p)), p);
    EXPECT_VEC_NEAR(a.transformnormal(p), matrix3x3(0.9f, vec(0, 0, 1)).transform(p));
    EXPECT_VEC_NEAR(a.getscale(), vec(1, 1, 1));

    // rotations apply before the transform: z after y as the base
    // transform of a model needs
    matrix3x4 m;
    m.identity().rotate_around_z(0.5f);
    m.rotate_around_y(0.3f);
    EXPECT_VEC_NEAR(m.transform(p), vec(p).rotate_around_y(0.3f).rotate_around_z(0.5f));

    matrix3x4 s;
    s.identity().scale(2);
    s.translate(vec(1, 0, 0));
    // This offset passes through the matrix and is doubled to (0, 2, 0), while the plain translate
    // before it is added as it stands. The point (2, -1, 0.5) ends at (5, 0, 1).
    s.transformedtranslate(vec(0, 1, 0));
    EXPECT_VEC_NEAR(s.transform(p), vec(p).mul(2).add(vec(1, 2, 0)));
}

// ---------------------------------------------------------------------------
// 4x4 matrices

static glmatrixf testmatrix()
{
    // Stored by columns, so the translation (5, -6, 7) is in elements 12 to 14. The axes are
    // neither unit length nor perpendicular, so a transpose cannot pass for the inverse.
    static const float m[16] = { 2, 0.5f, -1, 0, 1, 3, 0.25f, 0, -2, 1, 4, 0, 5, -6, 7, 1 };
    return glmatrixf(m);
}

TEST(Glmatrixf, InvertAndAdjoint)
{
    glmatrixf singular, inv;
    loopi(16) singular.v[i] = float(i + 1); // rows in arithmetic progression
    EXPECT_FALSE(inv.invert(singular));

    glmatrixf id;
    id.identity();
    EXPECT_TRUE(inv.invert(id));
    expectidentity(inv);

    glmatrixf m = testmatrix(), prod;
    ASSERT_TRUE(inv.invert(m));
    prod.mul(m, inv);
    expectidentity(prod);

    glmatrixf adj;
    adj.adjoint(m);
    prod.mul(adj, m);
    float det = m.determinant();
    // The adjoint times the matrix is the determinant times the identity, here 14.25 on the
    // diagonal.
    loopi(16) EXPECT_NEAR(prod.v[i], (i % 5) ? 0 : det, 1e-3f);

    glmatrixf self = m; // inverting in place
    // Source and result are the same object, so an element must not be overwritten while it is
    // still needed.
    ASSERT_TRUE(self.invert(self));
    loopi(16) EXPECT_NEAR(self.v[i], inv.v[i], EPS);

    struct mindetcase { float scale; bool inverts; };
    // The determinant goes with the cube of the scale, and the limit below which invert refuses
    // lies between these two.
    static const mindetcase cases[] = { { 1e-3f, true }, { 1e-4f, false } }; // det 1e-9 and 1e-12
    for(const mindetcase &c : cases)
    {
        glmatrixf small;
        small.identity().scale(c.scale);
        EXPECT_EQ(inv.invert(small), c.inverts) << c.scale;
    }
}

TEST(Glmatrixf, DeterminantTable)
{
    struct detcase { float scale; float det; };
    // Three axes are scaled and the fourth stays 1, so a scale of 2 gives 8 and a scale of -1
    // gives -1.
    static const detcase cases[] = { { 1, 1 }, { 2, 8 }, { -1, -1 }, { 0, 0 } };
    for(const detcase &c : cases)
    {
        glmatrixf m;
        m.identity().scale(c.scale);
        EXPECT_FLOAT_EQ(m.determinant(), c.det) << c.scale;
    }
    glmatrixf m = testmatrix(), mt;
    mt.transpose(m);
    EXPECT_NEAR(mt.determinant(), m.determinant(), 1e-3f);
}

TEST(Glmatrixf, RightMultipliedTransforms)
{
    glmatrixf m;
    m.identity().translate(1, 2, 3);
    m.rotate(90, vec(0, 0, 1)); // degrees, applied before the translation
    vec p(1, 0, 0);
    // The turn takes (1, 0, 0) to (0, 1, 0), and adding (1, 2, 3) gives (1, 3, 3).
    EXPECT_VEC_NEAR(vec(m.transform(p)), vec(1, 3, 3));
    EXPECT_VEC_NEAR(m.transformnormal(p), vec(0, 1, 0));
    EXPECT_VEC_NEAR(m.gettranslation(), vec(1, 2, 3));
    // The first index is the row and the second the column, so this is the y part of the
    // translation.
    EXPECT_FLOAT_EQ(m(1, 3), 2);

    glmatrixf r;
    r.identity().reflectz(5);
    EXPECT_VEC_NEAR(vec(r.transform(vec(1, 1, 2))), vec(1, 1, 8));

    glmatrixf fromaffine(matrix3x4(matrix3x3(0.5f, vec(0, 1, 0)), vec(4, 5, 6)));
    vec q(1, 2, 3);
    EXPECT_VEC_NEAR(vec(fromaffine.transform(q)), matrix3x4(matrix3x3(0.5f, vec(0, 1, 0)), vec(4, 5, 6)).transform(q));
}

TEST(Glmatrixf, PerspectiveAndClip)
{
    glmatrixf proj;
    proj.perspective(90, 1, 1, 100);
    // The view looks along -z. With a 90 degree field the half width equals the depth, so (100,
    // 100, -100) is the far corner and lands on 1 along each axis.
    vec nearcentre = proj.perspectivetransform(vec(0, 0, -1)), farcorner = proj.perspectivetransform(vec(100, 100, -100));
    EXPECT_VEC_NEAR(nearcentre, vec(0, 0, -1));
    EXPECT_VEC_NEAR(farcorner, vec(1, 1, 1));

    // clipping at the plane z = -5 (normal toward the viewer's front)
    plane p(vec(0, 0, -1), -5);
    glmatrixf clipped;
    clipped.clip(p, proj);
    vec4 onplane = clipped.transform(vec(0.5f, 0.5f, -5));
    // The clip plane takes the place of the near plane: after division by w, a point on it has
    // depth -1. The point at z = -20 lies in front of it and must still fall inside the depth
    // range.
    EXPECT_NEAR(onplane.z / onplane.w, -1, EPS);
    vec4 beyond = clipped.transform(vec(0, 0, -20));
    EXPECT_GT(beyond.z / beyond.w, -1);
    EXPECT_LT(beyond.z / beyond.w, 1);

    glmatrixf tex = proj;
    tex.projective();
    vec t = tex.perspectivetransform(vec(100, 100, -100));
    EXPECT_VEC_NEAR(t, vec(1, 1, 1));
}

TEST(Glmatrixf, PlaneThroughInverseTranspose)
{
    glmatrixf m, inv;
    m.identity().translate(0, 0, 10);
    ASSERT_TRUE(inv.invert(m));
    // A plane is moved by the transpose of the inverse, so the inversion has to come first. The
    // inverse translates by -10, which takes the offset from -2 to -12.
    plane moved = inv.transposedtransform(plane(vec(0, 0, 1), -2)); // z = 2 moves to z = 12
    EXPECT_NEAR(moved.dist(vec(0, 0, 12)), 0, EPS);
    EXPECT_VEC_NEAR(vec(m.getrow(2)), vec(0, 0, 1));
    EXPECT_FLOAT_EQ(m.getcolumn(3).z, 10);
}

// ---------------------------------------------------------------------------
// Ray and segment tests

TEST(Intersect, RayAgainstBox)
{
    // The box spans 2 to 4 in x and -1 to 1 in y and z. The orientation is twice the axis, plus 1
    // for the upper side, so 5 is the top face.
    struct boxcase { vec o, ray; bool hit; float dist; int orient; };
    static const boxcase cases[] =
    {
        { vec(0, 0, 0), vec(1, 0, 0), true, 2, 0 },
        { vec(5, 0, 0), vec(-1, 0, 0), true, 1, 1 },
        { vec(3, 0, 5), vec(0, 0, -1), true, 4, 5 },
        { vec(3, -4, 0), vec(0, 1, 0), true, 3, 2 },
        { vec(0, 1, 1), vec(1, 0, 0), true, 2, 0 },     // along an edge: bounds included
        { vec(0, 1.5f, 0), vec(1, 0, 0), false, 0, 0 },
        { vec(6, 0, 0), vec(1, 0, 0), true, -4, 0 },    // behind: the caller decides
    };
    for(const boxcase &c : cases)
    {
        float dist = 99;
        int orient = 99;
        bool hit = rayrectintersect(vec(2, -1, -1), vec(2, 2, 2), c.o, c.ray, dist, orient);
        EXPECT_EQ(hit, c.hit) << c.o.x << " " << c.o.y << " " << c.o.z;
        // On a miss both outputs keep what the caller put there, which the 99 makes visible.
        if(!c.hit) { EXPECT_EQ(dist, 99); EXPECT_EQ(orient, 99); continue; }
        EXPECT_NEAR(dist, c.dist, EPS);
        EXPECT_EQ(orient, c.orient);
    }
}

TEST(Intersect, RayAgainstSphere)
{
    // The distance runs to the point of entry: 5 - 2 = 3 from outside, and -2 from the centre,
    // where that point lies behind the start. A grazing ray has a half chord of 0.
    struct spherecase { vec o, ray; bool hit; float dist; };
    static const spherecase cases[] =
    {
        { vec(-5, 0, 0), vec(1, 0, 0), true, 3 },
        { vec(0, 0, 0), vec(1, 0, 0), true, -2 },      // inside
        { vec(5, 0, 0), vec(1, 0, 0), false, 0 },      // behind
        { vec(-5, 3, 0), vec(1, 0, 0), false, 0 },     // passes beside
        { vec(-5, 2, 0), vec(1, 0, 0), true, 5 },      // grazes
    };
    for(const spherecase &c : cases)
    {
        float dist = 99;
        EXPECT_EQ(raysphereintersect(vec(0, 0, 0), 2, c.o, c.ray, dist), c.hit) << c.o.x << " " << c.o.y;
        EXPECT_NEAR(dist, c.hit ? c.dist : 99, EPS);
    }
}

TEST(Intersect, SegmentAgainstCylinder)
{
    // The distance is a fraction of the segment, not a length. Crossing from x = -4 to 4, the
    // radius of 1 is met after 3 of 8 units, or 0.375. A start inside the cylinder gives 0.
    struct cylcase { const char *name; vec from, to; bool hit; float dist; };
    static const cylcase cases[] =
    {
        { "across the side", vec(-4, 0, 5), vec(4, 0, 5), true, 0.375f },
        { "parallel, starting below the start cap", vec(0.5f, 0, -2), vec(0.5f, 0, 8), true, 0.2f },
        { "parallel, starting above the end cap", vec(0.5f, 0, 12), vec(0.5f, 0, 2), true, 0.2f },
        { "parallel, starting between the caps", vec(0.5f, 0, 3), vec(0.5f, 0, 20), true, 0 },
        { "parallel, outside the radius", vec(3, 0, -2), vec(3, 0, 8), false, 0 },
        { "wholly below", vec(-4, 0, -3), vec(4, 0, -1), false, 0 },
        { "through the start cap", vec(0, 0, -2), vec(1, 0, 2), true, 0.5f },
        { "falls short", vec(-4, 0, 5), vec(-3, 0, 5), false, 0 },
        { "misses beside", vec(-4, 3, 5), vec(4, 3, 5), false, 0 },
    };
    for(const cylcase &c : cases)
    {
        float dist = 99;
        bool hit = linecylinderintersect(c.from, c.to, vec(0, 0, 0), vec(0, 0, 10), 1, dist);
        EXPECT_EQ(hit, c.hit) << c.name;
        if(c.hit) { EXPECT_NEAR(dist, c.dist, EPS) << c.name; }
    }
}

TEST(Triangle, ShiftsAllCorners)
{
    triangle t(vec(0, 0, 0), vec(1, 0, 0), vec(0, 1, 0));
    triangle u = t;
    u.add(vec(1, 1, 1)).sub(vec(1, 1, 1));
    // Exact equality is fair because small whole numbers add and subtract without rounding in
    // floats.
    EXPECT_EQ(u, t);
    u.add(vec(0, 0, 2));
    EXPECT_NE(u, t);
    EXPECT_EQ(u.c, vec(0, 1, 2));
}

TEST(Geom, AxisTables)
{
    loop(d, 3)
    {
        // The axes follow in a cycle, so for d = 2 these are 0 and 1. The ivec constructor taking
        // an axis, row, column and depth places its values in the same order.
        EXPECT_EQ(R[d], (d + 1) % 3);
        EXPECT_EQ(C[d], (d + 2) % 3);
        EXPECT_EQ(D[d], d);
    }
    EXPECT_FLOAT_EQ(RAD, 0.017453292f);
}
