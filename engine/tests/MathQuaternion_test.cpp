// Quaternion.
#include "ZylEngine/Math/MathFunctions.h"
#include "ZylEngine/Math/Matrix.h"
#include "ZylEngine/Math/Quaternion.h"

#include "support/MathExpect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

using ZylEngine::Math::Matrix;
using ZylEngine::Math::Quaternion;
using ZylEngine::Math::Vector3;
namespace M = ZylEngine::Math;

namespace {
// Sine and cosine of 45 degrees, the half angle of a quarter turn, which is what a quaternion
// stores.
const float H = std::sqrt(0.5f);
} // namespace

TEST(MathQuaternion, IdentityAndNormalize)
{
    EXPECT_EQ(Quaternion(), Quaternion(0, 0, 0, 1));
    Quaternion q(1, 2, 3, 4);
    q.ident();
    EXPECT_EQ(q, Quaternion(0, 0, 0, 1));
    // The zero quaternion has no direction to keep, so normalize gives the identity instead of
    // dividing by zero.
    Quaternion z(0, 0, 0, 0);
    z.normalize();
    EXPECT_EQ(z, Quaternion(0, 0, 0, 1));
    Quaternion n(0, 3, 0, 4);
    n.normalize();
    expectNear(n, Quaternion(0, 0.6f, 0, 0.8f), 1e-7f);
    // norm is the sum of squares, 1 + 4 + 9 + 16 = 30; magnitude takes its root, as in sqrt(9 +
    // 16) = 5.
    EXPECT_EQ(Quaternion(1, 2, 3, 4).norm(), 30.0f);
    EXPECT_EQ(Quaternion(0, 3, 0, 4).magnitude(), 5.0f);
    EXPECT_EQ(Quaternion(0, 0, 0, 0).magnitude(), 0.0f);
    Quaternion c(1, 2, 3, 4);
    // invert only flips the signs of x, y and z and does not divide by the norm, so it yields the
    // true inverse for unit quaternions only.
    c.invert();
    EXPECT_EQ(c, Quaternion(-1, -2, -3, 4));
    c.scale(2);
    EXPECT_EQ(c, Quaternion(-2, -4, -6, 8));
    // Fails to compile if a virtual method or another field makes the type larger than four
    // floats.
    static_assert(sizeof(Quaternion) == 16);
}

TEST(MathQuaternion, ScalarMultiplyChangesItself)
{
    Quaternion q(1, 2, 3, 4);
    // The scalar operator works in place and returns its left operand, so an expression that
    // merely reads q * 2.0f also doubles q. Copy first when the old value is still needed.
    Quaternion& r = q * 2.0f;
    EXPECT_EQ(&r, &q);
    EXPECT_EQ(q, Quaternion(2, 4, 6, 8));
}

TEST(MathQuaternion, AxisRotationsTable)
{
    struct Case { int axis; float angle; Vector3 in, out; };
    const Case cases[] = {
        {1, M::HalfPi, Vector3(1, 0, 0), Vector3(0, 0, -1)}, // quarter turn about y: x -> -z
        {0, M::HalfPi, Vector3(0, 1, 0), Vector3(0, 0, 1)},  // about x: y -> z
        {2, M::HalfPi, Vector3(0, 1, 0), Vector3(-1, 0, 0)}, // about z: y -> -x
        {2, M::HalfPi, Vector3(1, 0, 0), Vector3(0, 1, 0)},
        {1, M::Pi, Vector3(1, 0, 0), Vector3(-1, 0, 0)},
    };
    for (const Case& c : cases) {
        Quaternion q;
        if (c.axis == 0) q.setRotationX(c.angle);
        if (c.axis == 1) q.setRotationY(c.angle);
        if (c.axis == 2) q.setRotationZ(c.angle);
        expectNear(q.rotate(c.in), c.out);
        Quaternion a;
        // The comparisons turn into 0 or 1 and so build the unit axis for the case. The result is
        // compared by components, which means both ways of building the turn must also agree in
        // sign.
        a.fromAxisAngle(Vector3(c.axis == 0, c.axis == 1, c.axis == 2), c.angle);
        expectNear(a, q, 1e-7f);
    }
}

TEST(MathQuaternion, EulerMatchesSingleAxes)
{
    // The equality is exact: for the two unused angles sine is 0 and cosine is 1, so they must
    // leave the remaining products untouched.
    for (float a : {0.3f, -1.2f, 2.5f}) {
        Quaternion e, s;
        e.setRotation(Vector3(0, a, 0));
        s.setRotationY(a);
        EXPECT_EQ(e, s);
        e.setRotation(Vector3(a, 0, 0));
        s.setRotationX(a);
        EXPECT_EQ(e, s);
        EXPECT_EQ(Quaternion(Vector3(a, 0, 0)), s);
    }
    // Order: z first, then x, then y.
    Quaternion q;
    q.setRotation(Vector3(0.4f, 0.7f, -0.2f));
    Quaternion qx, qy, qz;
    qx.setRotationX(0.4f);
    qy.setRotationY(0.7f);
    qz.setRotationZ(-0.2f);
    const Vector3 v(0.3f, -0.5f, 0.8f);
    // The innermost call acts first. All three angles are non-zero because turns about different
    // axes do not commute, and a wrong order then shows in the result.
    expectNear(q.rotate(v), qy.rotate(qx.rotate(qz.rotate(v))));
}

TEST(MathQuaternion, HamiltonProduct)
{
    const Quaternion i(1, 0, 0, 0), j(0, 1, 0, 0), k(0, 0, 1, 0);
    EXPECT_EQ(i * j, k);
    EXPECT_EQ(j * k, i);
    EXPECT_EQ(k * i, j);
    // Swapping the operands flips the sign, so the order of factors in a product matters.
    EXPECT_EQ(j * i, Quaternion(0, 0, -1, 0));
    Quaternion a, b;
    a.setRotationX(0.5f);
    b.setRotationY(0.25f);
    Quaternion c = a;
    c *= b;
    EXPECT_EQ(c, a * b);
    Quaternion s(1, 1, 1, 1);
    s += Quaternion(1, 2, 3, 4);
    s -= Quaternion(0, 0, 0, 1);
    EXPECT_EQ(s, Quaternion(2, 3, 4, 4));
}

TEST(MathQuaternion, RotationVectorTable)
{
    // The expected vectors hold the turn about z in their first component and the turn about x in
    // the third. setRotation takes x first, so this result cannot be passed straight back to it.
    struct Case { Quaternion q; Vector3 euler; };
    Quaternion y, x, z;
    y.setRotationY(0.6f);
    x.setRotationX(M::HalfPi);
    z.setRotationZ(M::HalfPi);
    const Case cases[] = {
        {Quaternion(), Vector3(0, 0, 0)},
        {y, Vector3(0, 0.6f, 0)},
        {x, Vector3(0, 0, M::HalfPi)},  // general branch, test = 0
        {z, Vector3(M::HalfPi, 0, 0)},  // first singular case, test = 0.5
    };
    for (const Case& c : cases)
        expectNear(c.q.getRotationVector(), c.euler);
    // The mirror image of the last table row: the sign of the angle has to carry over into the
    // first component.
    Quaternion zn;
    zn.setRotationZ(-M::HalfPi);
    expectNear(zn.getRotationVector(), Vector3(-M::HalfPi, 0, 0));
}

TEST(MathQuaternion, SetFromAxes)
{
    Quaternion q;
    // The result turns the first vector into the second. From x to y that is a quarter turn about
    // z, hence H in both z and w.
    q.setFromAxes(Vector3(1, 0, 0), Vector3(0, 1, 0));
    expectNear(q, Quaternion(0, 0, H, H), 1e-7f);
    // Opposite vectors have a zero cross product and so give no axis. For the x and z axes the
    // result is a half turn about y, whose sign differs between the two.
    q.setFromAxes(Vector3(1, 0, 0), Vector3(-1, 0, 0));
    EXPECT_EQ(q, Quaternion(0, -1, 0, 0));
    q.setFromAxes(Vector3(0, 0, 1), Vector3(0, 0, -1));
    EXPECT_EQ(q, Quaternion(0, 1, 0, 0));
    q.setFromAxes(Vector3(0, 1, 0), Vector3(0, 1, 0));
    EXPECT_EQ(q, Quaternion(0, 0, 0, 1));
}

TEST(MathQuaternion, FromAxes)
{
    Quaternion q(1, 2, 3, 4);
    q.fromAxes(Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1));
    EXPECT_EQ(q, Quaternion(0, 0, 0, 1));
    // The arguments are the images of the x, y and z axes. A quarter turn about y takes x to -z,
    // keeps y and takes z to x. The trace is 0 + 1 + 0 = 1, which is positive.
    q.fromAxes(Vector3(0, 0, -1), Vector3(0, 1, 0), Vector3(1, 0, 0));
    Quaternion y;
    y.setRotationY(M::HalfPi);
    expectNear(q, y, 1e-6f);
    // Non-positive trace branch: a half turn about x.
    q.fromAxes(Vector3(1, 0, 0), Vector3(0, -1, 0), Vector3(0, 0, -1));
    expectNear(q, Quaternion(1, 0, 0, 0), 1e-7f);
    // Random bases: the result turns the unit axes into the given axes.
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> d(-1, 1);
    for (int n = 0; n < 50; ++n) {
        Quaternion r(d(rng), d(rng), d(rng), d(rng));
        r.normalize();
        const Vector3 ax = r.rotate(Vector3(1, 0, 0)), ay = r.rotate(Vector3(0, 1, 0)), az = r.rotate(Vector3(0, 0, 1));
        Quaternion f;
        f.fromAxes(ax, ay, az);
        // The turned axes are compared, not the components, because f may come out as -r and still
        // be the same rotation.
        expectNear(f.rotate(Vector3(1, 0, 0)), ax, 1e-4f);
        expectNear(f.rotate(Vector3(0, 1, 0)), ay, 1e-4f);
        expectNear(f.rotate(Vector3(0, 0, 1)), az, 1e-4f);
    }
}

TEST(MathQuaternion, SetFromMatrixGivesConjugate)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> d(-1, 1);
    for (int n = 0; n < 100; ++n) {
        Quaternion q(d(rng), d(rng), d(rng), d(rng));
        q.normalize();
        Quaternion f;
        // A round trip through Matrix does not return q: setFromMatrix yields the inverse
        // rotation. Code that needs q back has to invert the result.
        f.setFromMatrix(Matrix(q));
        Quaternion conj = q;
        conj.invert();
        // q and -q are the same rotation; compare up to sign.
        const float dot = f.x * conj.x + f.y * conj.y + f.z * conj.z + f.w * conj.w;
        // For unit quaternions the absolute dot product reaches 1 only when they are equal or
        // opposite.
        EXPECT_NEAR(std::fabs(dot), 1.0f, 1e-5f);
    }
    Quaternion id;
    id.setFromMatrix(Matrix(true));
    EXPECT_EQ(id, Quaternion(0, 0, 0, 1));
}

TEST(MathQuaternion, Slerp)
{
    Quaternion a, b;
    a.setRotationY(0.2f);
    b.setRotationY(1.4f);
    Quaternion s;
    s.slerp(a, b, 0.0f);
    expectNear(s, a, 1e-6f);
    s.slerp(a, b, 1.0f);
    expectNear(s, b, 1e-6f);
    // This separates spherical from linear weights. The inputs have the dot product cos(0.6),
    // about 0.825, and their plain average would have length cos(0.3), about 0.955, far outside
    // the tolerance.
    s.slerp(a, b, 0.5f);
    Quaternion mid;
    mid.setRotationY(0.8f);
    expectNear(s, mid, 1e-6f);
    // a · b < 0: a is negated, t = 0 gives -a.
    const Quaternion neg(-b.x, -b.y, -b.z, -b.w);
    // neg is the same rotation as b, but its dot product with a is about -0.825.
    s.slerp(a, neg, 0.0f);
    expectNear(s, Quaternion(-a.x, -a.y, -a.z, -a.w), 1e-6f);
    // Dot 0.97 uses the linear weights.
    const Quaternion p(0, 0, 0, 1), r(0, std::sqrt(1.0f - 0.97f * 0.97f), 0, 0.97f);
    // Here the blend is a plain average that is not normalized: w is (1 + 0.97) / 2 = 0.985, and
    // the length falls slightly below 1.
    s.slerp(p, r, 0.5f);
    EXPECT_EQ(s.w, 0.5f * p.w + 0.5f * r.w);
    EXPECT_EQ(s.y, 0.5f * r.y);
    Quaternion l;
    // lerp has to match slerp bit for bit, so a change to one must be made in the other.
    l.lerp(a, b, 0.3f);
    Quaternion sl;
    sl.slerp(a, b, 0.3f);
    EXPECT_EQ(l, sl);
}

TEST(MathQuaternion, SlerpOfAPairWithANegativeDotGoesTheShortWayAllAlong)
{
    // a turns by alpha about an axis, b is the turn by beta about it with all four signs flipped
    // (the same rotation, a · b < 0). The short way from a to b runs through -q(axis, angle) for
    // angles from alpha to beta: at t the turn alpha + t (beta - alpha), unit length, and
    // t |beta - alpha| away from -a. The quaternions are built here from axis and angle.
    struct Pair {
        Vector3 axis;
        float alpha;
        float beta;
    };
    const Pair pairs[] = {
        {Vector3(0, 1, 0), 0.2f, 1.4f},
        {Vector3(1, 2, -2), -0.5f, 2.3f},
        {Vector3(-3, 0, 4), 1.0f, -1.6f},
        {Vector3(0.6f, 0.8f, 0), 2.9f, 0.3f},
    };
    // Expects a unit axis. A sign of -1 flips all four components, giving the other quaternion of
    // the same rotation. Building it from sine and cosine keeps the expected values independent of
    // the class's own rotation setters.
    const auto turn = [](const Vector3& unit, float angle, float sign) {
        const float s = std::sin(angle / 2) * sign;
        return Quaternion(unit.x * s, unit.y * s, unit.z * s, std::cos(angle / 2) * sign);
    };
    for (const Pair& p : pairs) {
        // Some axes in the table are not unit length, such as (1, 2, -2) with length 3, and turn
        // needs them normalized.
        const float length = std::sqrt(p.axis.x * p.axis.x + p.axis.y * p.axis.y + p.axis.z * p.axis.z);
        const Vector3 unit(p.axis.x / length, p.axis.y / length, p.axis.z / length);
        const Quaternion a = turn(unit, p.alpha, 1), b = turn(unit, p.beta, -1);
        // The dot product is -cos((beta - alpha) / 2), about -0.83, -0.17, -0.27 and -0.27 for the
        // four pairs. A new pair whose dot product is not clearly negative stops here, since it
        // would not reach the negated branch.
        ASSERT_LT(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w, -0.05f);
        for (float t : {0.0f, 0.1f, 0.25f, 0.5f, 0.75f, 0.9f, 1.0f}) {
            SCOPED_TRACE("alpha " + std::to_string(p.alpha) + ", beta " + std::to_string(p.beta) + ", t " +
                         std::to_string(t));
            Quaternion s;
            s.slerp(a, b, t);
            EXPECT_NEAR(s.magnitude(), 1.0f, 1e-5f);
            // For the first pair at t = 0.5 this is the turn by 0.2 + 0.5 · 1.2 = 0.8 with all
            // signs flipped. The sign stays -1 for every t, including 0.
            expectNear(s, turn(unit, p.alpha + t * (p.beta - p.alpha), -1), 2e-6f);
            // The path starts at -a, so the dot product is negated to get the cosine of half the
            // angle travelled.
            const float fromA = -(s.x * a.x + s.y * a.y + s.z * a.z + s.w * a.w);
            // Rounding can push the cosine just above 1, where acos gives NaN, hence the min. The
            // tolerance is wide because acos is steep near 1: an error of 1e-7 in the cosine
            // already becomes about 9e-4 in the angle.
            EXPECT_NEAR(2 * std::acos(std::min(1.0f, fromA)), t * std::fabs(p.beta - p.alpha), 2e-3f);
        }
    }
}
