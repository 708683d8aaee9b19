// Matrix.
#include "ZylEngine/Math/MathFunctions.h"
#include "ZylEngine/Math/Matrix.h"

#include "support/MathExpect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using ZylEngine::Math::Matrix;
using ZylEngine::Math::Quaternion;
using ZylEngine::Math::Vector2;
using ZylEngine::Math::Vector3;
namespace M = ZylEngine::Math;

namespace {
// Fixes the conventions of Matrix, which other code must follow: 16 floats stored row by row,
// vectors multiplied from the left as rows, and the translation in elements 12 to 14. From this
// follows that a product applies its left factor first. The tests build matrices by hand, from
// quaternions, and through the projection and view builders, then compare elements or the vectors
// they transform. This general matrix, neither a rotation nor symmetric, shows up swapped rows and
// columns; its determinant is -62, so it can be inverted.
Matrix sample()
{
    return Matrix(2, 1, 0, 3, 0, 1, 4, 1, 5, 0, 1, 2, 1, 2, 3, 1);
}
} // namespace

TEST(MathMatrix, Construction)
{
    const Matrix id(true);
    // Elements 0, 5, 10 and 15 form the diagonal, which are the indices divisible by 5.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(id.m[i], (i % 5 == 0) ? 1.0f : 0.0f);
    // Matrix() is all zero, so a read before the first write is defined.
    const Matrix z;
    for (float e : z.m)
        EXPECT_EQ(e, 0.0f);
    EXPECT_EQ(Matrix(false), z);
    Matrix s = sample();
    EXPECT_EQ(s.m[3], 3.0f);
    // The arguments are row, then column: (1, 2) is element 1 * 4 + 2 = 6.
    EXPECT_EQ(s(1, 2), 4.0f);
    EXPECT_EQ(s[12], 1.0f);
    s.ident();
    EXPECT_EQ(s, id);
    static_assert(sizeof(Matrix) == 64);
}

TEST(MathMatrix, IdentityProductAndTranspose)
{
    const Matrix a = sample();
    EXPECT_EQ(Matrix(true) * a, a);
    EXPECT_EQ(a * Matrix(true), a);
    Matrix t = a;
    t.transpose();
    EXPECT_EQ(t(0, 3), a(3, 0));
    EXPECT_EQ(t(2, 1), a(1, 2));
    t.transpose();
    EXPECT_EQ(t, a);
    Matrix c = a;
    c *= a;
    EXPECT_EQ(c, a * a);
}

TEST(MathMatrix, ProductOrderIsLeftFirst)
{
    Matrix t(true);
    t.setPosition(Vector3(1, 0, 0));
    Matrix r;
    r.buildRotationZ(M::HalfPi); // maps (1, 0, 0) to (0, -1, 0)
    // t × r: translate first, then rotate.
    expectNear((t * r).transform(Vector3(0, 0, 0)), Vector3(0, -1, 0));
    // The rotation leaves the origin where it is, and the translation then moves it to (1, 0, 0).
    expectNear((r * t).transform(Vector3(0, 0, 0)), Vector3(1, 0, 0));
}

TEST(MathMatrix, DeterminantAndInverse)
{
    EXPECT_EQ(Matrix(true).det(), 1.0f);
    Matrix a = sample();
    const float d = a.det();
    EXPECT_NE(d, 0.0f);
    Matrix inv = a;
    inv.invert();
    expectNear(a * inv, Matrix(true), 1e-5f);
    // Determinant 0: unchanged.
    Matrix zero;
    Matrix zc = zero;
    zc.invert();
    EXPECT_EQ(zc, zero);
    zc.simpleInvert();
    EXPECT_EQ(zc, zero);
    // The first two rows are equal, which makes the determinant 0 with no zero row. Both
    // inversions must leave such a matrix as it was.
    Matrix rows(1, 2, 3, 4, 1, 2, 3, 4, 0, 1, 0, 1, 2, 0, 1, 1);
    EXPECT_EQ(rows.det(), 0.0f);
    Matrix rc = rows;
    rc.invert();
    EXPECT_EQ(rc, rows);
    rc.simpleInvert();
    EXPECT_EQ(rc, rows);
}

TEST(MathMatrix, SimpleInvertOfRigidTransform)
{
    // A rotation plus a translation has no scale or shear; for such a matrix simpleInvert must
    // agree with the general invert.
    Matrix m;
    m.buildRotationY(M::degToRad(30.0f));
    m.setPosition(Vector3(1, 2, 3));
    Matrix s = m, g = m;
    s.simpleInvert();
    g.invert();
    expectNear(s, g, 1e-6f);
    expectNear(m * s, Matrix(true), 1e-6f);
    Matrix sm = m;
    sm.simpleMultiply(s);
    expectNear(sm, Matrix(true), 1e-6f);
}

TEST(MathMatrix, ApplyingToVectors)
{
    Matrix t(true);
    t.setPosition(Vector3(1, 2, 3));
    EXPECT_EQ(t.transform(Vector3(0, 0, 0)), Vector3(1, 2, 3));
    // rotateVector leaves the translation out, while transform and the product with a vector
    // include it. Use it for directions.
    EXPECT_EQ(t.rotateVector(Vector3(0, 0, 0)), Vector3(0, 0, 0));
    EXPECT_EQ(t * Vector3(0, 0, 0), Vector3(1, 2, 3));
    EXPECT_EQ(t.transform(Vector2(1, 1)), Vector2(2, 3));
    EXPECT_EQ(t.rotateVector(Vector2(1, 1)), Vector2(1, 1));
    t.translate(Vector3(1, 1, 1));
    EXPECT_EQ(t.getPosition(), Vector3(2, 3, 4));
    Matrix r;
    r.buildRotationZ(M::HalfPi);
    // A positive angle turns x toward -y about Z, y toward -z about X, and x toward +z about Y.
    expectNear(r.rotateVector(Vector3(1, 0, 0)), Vector3(0, -1, 0));
    Matrix rx;
    rx.buildRotationX(M::HalfPi);
    expectNear(rx.rotateVector(Vector3(0, 1, 0)), Vector3(0, 0, -1));
    Matrix ry;
    ry.buildRotationY(M::HalfPi);
    expectNear(ry.rotateVector(Vector3(1, 0, 0)), Vector3(0, 0, 1));
}

TEST(MathMatrix, ScaleTable)
{
    Matrix m(true);
    m.scale(Vector3(2, 3, 4));
    EXPECT_EQ(m.getScale(), Vector3(2, 3, 4));
    Matrix p(true);
    p.setPosition(Vector3(1, 1, 1));
    // The scale is applied after what the matrix already does, so an existing position is scaled
    // with it.
    p.scale(Vector3(2, 3, 4));
    EXPECT_EQ(p.getPosition(), Vector3(2, 3, 4)); // M := M × diag(s, 1)
    Matrix s = sample();
    // setScale overwrites the three diagonal elements and keeps the rest, such as element 1; it
    // does not multiply as scale does.
    s.setScale(Vector3(7, 8, 9));
    EXPECT_EQ(s.m[0], 7.0f);
    EXPECT_EQ(s.m[5], 8.0f);
    EXPECT_EQ(s.m[10], 9.0f);
    EXPECT_EQ(s.m[1], 1.0f);
}

TEST(MathMatrix, RowVectorTimesQuaternionMatrixEqualsRotate)
{
    // The fixed seed repeats the same draws, so a failure can be reproduced.
    std::mt19937 rng(12345);
    std::uniform_real_distribution<float> d(-1, 1);
    for (int n = 0; n < 200; ++n) {
        Quaternion q(d(rng), d(rng), d(rng), d(rng));
        // The random quaternion has to be brought to unit length first, or it would not stand for
        // a pure rotation.
        q.normalize();
        const Vector3 v(d(rng) * 10, d(rng) * 10, d(rng) * 10);
        const Matrix m(q);
        expectNear(m.rotateVector(v), q.rotate(v), 1e-4f);
        expectNear(m * v, q.rotate(v), 1e-4f);
        Matrix s;
        s.set(q);
        EXPECT_EQ(s, m);
    }
}

// The transpose of a rotation is its inverse, so for the same angle the matrix builders turn the
// opposite way to the quaternion setters. Mixing the two needs a change of sign.
TEST(MathMatrix, RotationBuildersAreTransposesOfQuaternionMatrices)
{
    const float a = 0.7f;
    Quaternion qx, qy, qz;
    qx.setRotationX(a);
    qy.setRotationY(a);
    qz.setRotationZ(a);
    Matrix bx, by, bz;
    bx.buildRotationX(a);
    by.buildRotationY(a);
    bz.buildRotationZ(a);
    Matrix tx(qx), ty(qy), tz(qz);
    tx.transpose();
    ty.transpose();
    tz.transpose();
    expectNear(bx, tx, 1e-6f);
    expectNear(by, ty, 1e-6f);
    expectNear(bz, tz, 1e-6f);
}

TEST(MathMatrix, PerspectiveFovLH)
{
    Matrix p;
    p.perspectiveFovLH(M::HalfPi, 1.0f, 1.0f, 101.0f);
    // Near 1 and far 101 give 101 / 100 = 1.01 in element 10 and -1.01 in element 14. Depth then
    // runs from 0 to 1: at z = 101 it is (102.01 - 1.01) / 101 = 1.
    const float expected[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1.01f, 1, 0, 0, -1.01f, 0};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(p.m[i], expected[i]) << "element " << i;
    // The product with a vector divides by w, which is z here; without that the far plane would
    // give 101.
    EXPECT_NEAR((p * Vector3(0, 0, 1)).z, 0.0f, 1e-6f);
    EXPECT_NEAR((p * Vector3(0, 0, 101)).z, 1.0f, 1e-6f);
}

TEST(MathMatrix, PerspectiveAndOrthographicRH)
{
    Matrix p;
    p.perspectiveFovRH(M::HalfPi, 2.0f, 1.0f, 101.0f);
    // The aspect of 2 halves the x scale and leaves y at 1.
    EXPECT_EQ(p.m[0], 0.5f);
    EXPECT_EQ(p.m[5], 1.0f);
    EXPECT_EQ(p.m[10], 101.0f / -100.0f);
    EXPECT_EQ(p.m[11], -1.0f);
    EXPECT_EQ(p.m[14], p.m[10] * 1.0f);
    EXPECT_EQ(p.m[15], 0.0f);
    Matrix o;
    o.orthographicRH(1, 2, 3, 4, 1, 11);
    // The first two arguments land in the translation row and the next two on the diagonal as they
    // are. The left-handed form differs in the sign of element 10.
    const float rh[16] = {3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1.0f / -10.0f, 0, 1, 2, 1.0f / -10.0f, 1};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(o.m[i], rh[i]) << "element " << i;
    o.orthographicLH(1, 2, 3, 4, 1, 11);
    const float lh[16] = {3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1.0f / 10.0f, 0, 1, 2, 1.0f / -10.0f, 1};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(o.m[i], lh[i]) << "element " << i;
}

TEST(MathMatrix, LookAt)
{
    Matrix m(true);
    m.lookAtLH(Vector3(0, 0, 1), Vector3(0, 1, 0));
    EXPECT_EQ(m, Matrix(true));
    Matrix p(true);
    // With up parallel to the view there is no side axis to compute; the result must still be the
    // identity, not NaN.
    p.lookAtLH(Vector3(0, 0, 1), Vector3(0, 0, 1)); // up parallel to the view
    EXPECT_EQ(p, Matrix(true));
    Matrix r(true);
    r.lookAtRH(Vector3(0, 0, 1), Vector3(0, 1, 0));
    EXPECT_EQ(r, Matrix(true));
    // Eye kept in the translation row.
    Matrix e(true);
    // The matrix's own position serves as the eye, so it has to be set before the call. The target
    // (5, 0, -5) then gives the view direction (1, 0, 0).
    e.setPosition(Vector3(0, 0, -5));
    e.lookAtLH(Vector3(5, 0, -5), Vector3(0, 1, 0));
    EXPECT_EQ(e.getPosition(), Vector3(0, 0, -5));
    expectNear(Vector3(e.m[2], e.m[6], e.m[10]), Vector3(1, 0, 0)); // forward column
    Matrix d(true);
    // The direction has the opposite sign to the lookAt calls: -z gives the identity here, where
    // they need a target at +z.
    d.lookDirectionLH(Vector3(0, 0, -1), Vector3(0, 1, 0));
    EXPECT_EQ(d, Matrix(true));
    Matrix dr(true);
    dr.lookDirectionRH(Vector3(0, 0, -1), Vector3(0, 1, 0));
    EXPECT_EQ(dr, Matrix(true));
}

TEST(MathMatrix, Orientation)
{
    EXPECT_EQ(Matrix(true).getOrientation(), Quaternion(0, 0, 0, 1));
    Quaternion q;
    q.setRotationY(0.5f);
    const Quaternion o = Matrix(q).getOrientation();
    // The orientation read back is the conjugate of the quaternion put in: y changes sign and w
    // stays. A plain round trip therefore gives the inverse rotation.
    EXPECT_NEAR(o.y, -q.y, 1e-6f);
    EXPECT_NEAR(o.w, q.w, 1e-6f);
}
