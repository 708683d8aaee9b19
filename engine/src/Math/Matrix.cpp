/*
 * Builds, combines, inverts and applies 4 × 4 float matrices stored as sixteen elements, row after
 * row. Vectors are rows multiplied from the left, so m[12] to m[14] carry the translation and a
 * product A * B applies A first, then B. The full routines, operator* and invert, work with any
 * fourth column, while simpleMultiply and simpleInvert count on it being 0, 0, 0, 1 and write it
 * back that way. The perspective builders depend on the division by w in operator*(const
 * Vector3&), a step that transform leaves out.
 */
#include "ZylEngine/Math/Matrix.h"

#include "ZylEngine/Math/MathFunctions.h"

#include <cmath>

namespace ZylEngine::Math {

namespace {
const float IdentityElements[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

Matrix::Matrix()
{
    for (float& e : m)
        e = 0.0f;
}

Matrix::Matrix(bool identity)
{
    for (int i = 0; i < 16; ++i)
        m[i] = identity ? IdentityElements[i] : 0.0f;
}

Matrix::Matrix(float m0, float m1, float m2, float m3, float m4, float m5, float m6, float m7,
               float m8, float m9, float m10, float m11, float m12, float m13, float m14, float m15)
{
    set(m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15);
}

Matrix::Matrix(const Quaternion& q) { set(q); }

void Matrix::set(float m0, float m1, float m2, float m3, float m4, float m5, float m6, float m7,
                 float m8, float m9, float m10, float m11, float m12, float m13, float m14, float m15)
{
    m[0] = m0; m[1] = m1; m[2] = m2; m[3] = m3;
    m[4] = m4; m[5] = m5; m[6] = m6; m[7] = m7;
    m[8] = m8; m[9] = m9; m[10] = m10; m[11] = m11;
    m[12] = m12; m[13] = m13; m[14] = m14; m[15] = m15;
}

// Needs a unit quaternion, because nothing here divides by its length: (0, 0, 1, 1) would give
// m[0] = -1 and m[1] = 2, which is no rotation. The whole matrix is replaced, so an earlier
// translation is lost.
void Matrix::set(const Quaternion& q)
{
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    m[0] = 1.0f - 2.0f * (y * y + z * z);
    m[1] = 2.0f * (x * y + w * z);
    m[2] = 2.0f * (x * z - w * y);
    m[3] = 0.0f;
    m[4] = 2.0f * (x * y - w * z);
    m[5] = 1.0f - 2.0f * (x * x + z * z);
    m[6] = 2.0f * (y * z + w * x);
    m[7] = 0.0f;
    m[8] = 2.0f * (x * z + w * y);
    m[9] = 2.0f * (y * z - w * x);
    m[10] = 1.0f - 2.0f * (x * x + y * y);
    m[11] = 0.0f;
    m[12] = 0.0f;
    m[13] = 0.0f;
    m[14] = 0.0f;
    m[15] = 1.0f;
}

void Matrix::ident()
{
    for (int i = 0; i < 16; ++i)
        m[i] = IdentityElements[i];
}

void Matrix::transpose()
{
    // Visits just the pairs above the diagonal; running c from 0 would swap each pair twice and
    // undo the work.
    for (int r = 0; r < 4; ++r)
        for (int c = r + 1; c < 4; ++c) {
            const float t = m[r * 4 + c];
            m[r * 4 + c] = m[c * 4 + r];
            m[c * 4 + r] = t;
        }
}

namespace {
// 2 × 2 minors of rows 0–1 (a) and rows 2–3 (b).
struct Minors {
    float a0, a1, a2, a3, a4, a5;
    float b0, b1, b2, b3, b4, b5;
    // Elements 0 to 7 feed the a values and 8 to 15 the b values. Each is a determinant over one
    // pair of columns, in the order 01, 02, 03, 12, 13, 23, which det() and Matrix::invert rely
    // on.
    explicit Minors(const float* m)
    {
        a0 = m[0] * m[5] - m[1] * m[4];
        a1 = m[0] * m[6] - m[2] * m[4];
        a2 = m[0] * m[7] - m[3] * m[4];
        a3 = m[1] * m[6] - m[2] * m[5];
        a4 = m[1] * m[7] - m[3] * m[5];
        a5 = m[2] * m[7] - m[3] * m[6];
        b0 = m[8] * m[13] - m[9] * m[12];
        b1 = m[8] * m[14] - m[10] * m[12];
        b2 = m[8] * m[15] - m[11] * m[12];
        b3 = m[9] * m[14] - m[10] * m[13];
        b4 = m[9] * m[15] - m[11] * m[13];
        b5 = m[10] * m[15] - m[11] * m[14];
    }
    // Laplace expansion over row pairs: each minor of the upper rows meets the one from the two
    // other columns below, so a0 (columns 0, 1) pairs with b5 (columns 2, 3). For the identity
    // only a0 * b5 = 1 remains.
    float det() const { return a0 * b5 - a1 * b4 + a2 * b3 + a3 * b2 - a4 * b1 + a5 * b0; }
};
} // namespace

float Matrix::det() const { return Minors(m).det(); }

// Multiplies columns, which equals a scale applied after the existing transform. Row 3 is
// included, so the translation is scaled too: m[12] = 10 with s.x = 2 becomes 20.
void Matrix::scale(const Vector3& s)
{
    for (int r = 0; r < 4; ++r) {
        m[r * 4 + 0] *= s.x;
        m[r * 4 + 1] *= s.y;
        m[r * 4 + 2] *= s.z;
    }
}

Vector3 Matrix::getScale() const
{
    return Vector3(m[0] + m[1] + m[2], m[4] + m[5] + m[6], m[8] + m[9] + m[10]);
}

bool Matrix::operator==(const Matrix& o) const
{
    // Exact comparison without tolerance. A NaN element makes the matrices unequal, even when a
    // matrix is compared with itself.
    for (int i = 0; i < 16; ++i)
        if (!(m[i] == o.m[i]))
            return false;
    return true;
}

// Applies the upper 3 × 3 block alone, so translation has no effect; suited to directions, and the
// first half of transform.
Vector3 Matrix::rotateVector(const Vector3& v) const
{
    return Vector3(v.x * m[0] + v.y * m[4] + v.z * m[8],
                   v.x * m[1] + v.y * m[5] + v.z * m[9],
                   v.x * m[2] + v.y * m[6] + v.z * m[10]);
}

Vector2 Matrix::rotateVector(const Vector2& v) const
{
    return Vector2(v.x * m[0] + v.y * m[4], v.x * m[1] + v.y * m[5]);
}

Vector3 Matrix::transform(const Vector3& v) const
{
    const Vector3 r = rotateVector(v);
    return Vector3(r.x + m[12], r.y + m[13], r.z + m[14]);
}

// Treats the point as having z = 0, so row 2 adds nothing, and drops the resulting z.
Vector2 Matrix::transform(const Vector2& v) const
{
    return Vector2(v.x * m[0] + v.y * m[4] + m[12], v.x * m[1] + v.y * m[5] + m[13]);
}

Vector3 Matrix::operator*(const Vector3& v) const
{
    // The fourth column yields w, and the result is divided by it. With a perspective matrix from
    // perspectiveFovLH w equals the input z, so a point with z = 0 has no finite image; callers
    // must keep w away from zero.
    const float w = v.x * m[3] + v.y * m[7] + v.z * m[11] + m[15];
    const float inv = 1.0f / w;
    return Vector3((v.x * m[0] + v.y * m[4] + v.z * m[8] + m[12]) * inv,
                   (v.x * m[1] + v.y * m[5] + v.z * m[9] + m[13]) * inv,
                   (v.x * m[2] + v.y * m[6] + v.z * m[10] + m[14]) * inv);
}

Matrix Matrix::operator*(const Matrix& o) const
{
    // Collects the product in a separate matrix because each row of the left operand is read four
    // times; this also lets operator*= accept the matrix itself as argument.
    Matrix r;
    for (int row = 0; row < 4; ++row)
        for (int c = 0; c < 4; ++c)
            r.m[row * 4 + c] = m[row * 4 + 0] * o.m[0 * 4 + c] + m[row * 4 + 1] * o.m[1 * 4 + c] +
                               m[row * 4 + 2] * o.m[2 * 4 + c] + m[row * 4 + 3] * o.m[3 * 4 + c];
    return r;
}

const Matrix& Matrix::operator*=(const Matrix& o)
{
    *this = *this * o;
    return *this;
}

// Affine product that skips the fourth columns of both operands. It matches operator* only if both
// hold 0, 0, 0, 1 there, so projections must go through operator*.
void Matrix::simpleMultiply(const Matrix& o)
{
    Matrix r;
    for (int row = 0; row < 3; ++row)
        for (int c = 0; c < 3; ++c)
            r.m[row * 4 + c] = m[row * 4 + 0] * o.m[c] + m[row * 4 + 1] * o.m[4 + c] + m[row * 4 + 2] * o.m[8 + c];
    // The old translation is carried through o's 3 × 3 block before o's own translation is added,
    // as o acts second.
    for (int c = 0; c < 3; ++c)
        r.m[12 + c] = m[12] * o.m[c] + m[13] * o.m[4 + c] + m[14] * o.m[8 + c] + o.m[12 + c];
    r.m[3] = r.m[7] = r.m[11] = 0.0f;
    r.m[15] = 1.0f;
    *this = r;
}

// Inverts by cofactors: the transposed cofactor matrix is built from the shared 2 × 2 minors and
// divided by the determinant. A determinant of exactly zero leaves the matrix unchanged, with no
// signal to the caller.
void Matrix::invert()
{
    const Minors k(m);
    const float d = k.det();
    if (d == 0.0f)
        return;
    // The cofactors go to a separate matrix, since later ones still read elements that earlier
    // ones would have overwritten.
    Matrix a;
    a.m[0] = +m[5] * k.b5 - m[6] * k.b4 + m[7] * k.b3;
    a.m[4] = -m[4] * k.b5 + m[6] * k.b2 - m[7] * k.b1;
    a.m[8] = +m[4] * k.b4 - m[5] * k.b2 + m[7] * k.b0;
    a.m[12] = -m[4] * k.b3 + m[5] * k.b1 - m[6] * k.b0;
    a.m[1] = -m[1] * k.b5 + m[2] * k.b4 - m[3] * k.b3;
    a.m[5] = +m[0] * k.b5 - m[2] * k.b2 + m[3] * k.b1;
    a.m[9] = -m[0] * k.b4 + m[1] * k.b2 - m[3] * k.b0;
    a.m[13] = +m[0] * k.b3 - m[1] * k.b1 + m[2] * k.b0;
    a.m[2] = +m[13] * k.a5 - m[14] * k.a4 + m[15] * k.a3;
    a.m[6] = -m[12] * k.a5 + m[14] * k.a2 - m[15] * k.a1;
    a.m[10] = +m[12] * k.a4 - m[13] * k.a2 + m[15] * k.a0;
    a.m[14] = -m[12] * k.a3 + m[13] * k.a1 - m[14] * k.a0;
    a.m[3] = -m[9] * k.a5 + m[10] * k.a4 - m[11] * k.a3;
    a.m[7] = +m[8] * k.a5 - m[10] * k.a2 + m[11] * k.a1;
    a.m[11] = -m[8] * k.a4 + m[9] * k.a2 - m[11] * k.a0;
    a.m[15] = +m[8] * k.a3 - m[9] * k.a1 + m[10] * k.a0;
    const float inv = 1.0f / d;
    for (int i = 0; i < 16; ++i)
        m[i] = a.m[i] * inv;
}

// Inverts the 3 × 3 block and then derives the translation from it. The 4 × 4 determinant equals
// that of the block only when the fourth column is 0, 0, 0, 1, so that is a precondition. A zero
// determinant leaves the matrix as it was.
void Matrix::simpleInvert()
{
    const float d = det();
    if (d == 0.0f)
        return;
    const float inv = 1.0f / d;
    float r[9];
    r[0] = (m[5] * m[10] - m[6] * m[9]) * inv;
    r[1] = (m[2] * m[9] - m[1] * m[10]) * inv;
    r[2] = (m[1] * m[6] - m[2] * m[5]) * inv;
    r[3] = (m[6] * m[8] - m[4] * m[10]) * inv;
    r[4] = (m[0] * m[10] - m[2] * m[8]) * inv;
    r[5] = (m[2] * m[4] - m[0] * m[6]) * inv;
    r[6] = (m[4] * m[9] - m[5] * m[8]) * inv;
    r[7] = (m[1] * m[8] - m[0] * m[9]) * inv;
    r[8] = (m[0] * m[5] - m[1] * m[4]) * inv;
    // Saved first because m[12] is overwritten while ty and tz are still to be combined, and m[13]
    // needs the old tx.
    const float tx = m[12], ty = m[13], tz = m[14];
    m[0] = r[0]; m[1] = r[1]; m[2] = r[2];
    m[4] = r[3]; m[5] = r[4]; m[6] = r[5];
    m[8] = r[6]; m[9] = r[7]; m[10] = r[8];
    // The inverse translation is the negated old one taken through the inverted block. For a pure
    // shift of (5, 0, 0) this gives (-5, 0, 0).
    m[12] = -(tx * r[0] + ty * r[3] + tz * r[6]);
    m[13] = -(tx * r[1] + ty * r[4] + tz * r[7]);
    m[14] = -(tx * r[2] + ty * r[5] + tz * r[8]);
    m[3] = m[7] = m[11] = 0.0f;
    m[15] = 1.0f;
}

// Quaternion::setFromMatrix reads the 3 × 3 block as a pure rotation, so scaling has to be taken
// out beforehand.
Quaternion Matrix::getOrientation() const
{
    Quaternion q;
    q.setFromMatrix(*this);
    return q;
}

void Matrix::buildRotationX(float a)
{
    // Starting from the identity discards any earlier content, translation included. A quarter
    // turn then takes the row vector (0, 1, 0) to (0, 0, -1).
    ident();
    const float c = Math::cos(a), s = Math::sin(a);
    m[5] = c;
    m[6] = -s;
    m[9] = s;
    m[10] = c;
}

void Matrix::buildRotationY(float a)
{
    ident();
    const float c = Math::cos(a), s = Math::sin(a);
    m[0] = c;
    m[2] = s;
    m[8] = -s;
    m[10] = c;
}

void Matrix::buildRotationZ(float a)
{
    ident();
    const float c = Math::cos(a), s = Math::sin(a);
    m[0] = c;
    m[1] = -s;
    m[4] = s;
    m[5] = c;
}

namespace {
// Cotangent of half the vertical angle in radians; 90 degrees gives 1. An angle of zero has a zero
// tangent and no finite scale.
float perspectiveYScale(float fovY)
{
    const float half = fovY * 0.5f;
    const float t = static_cast<float>(std::tan(static_cast<double>(half)));
    return static_cast<float>(1.0 / static_cast<double>(t));
}
} // namespace

void Matrix::perspectiveFovLH(float fovY, float aspect, float zn, float zf)
{
    const float yScale = perspectiveYScale(fovY);
    const float xScale = yScale / aspect;
    for (float& e : m)
        e = 0.0f;
    m[0] = xScale;
    m[5] = yScale;
    // Maps z = zn to depth 0 and z = zf to depth 1 after the division by w. With zn = 1 and zf =
    // 3, m[10] = 1.5 and m[14] = -1.5, so z = 3 gives (4.5 - 1.5) / 3 = 1. zn and zf must differ.
    m[10] = zf / (zf - zn);
    m[11] = 1.0f;
    m[14] = -m[10] * zn;
    m[15] = 0.0f;
}

void Matrix::perspectiveFovRH(float fovY, float aspect, float zn, float zf)
{
    const float yScale = perspectiveYScale(fovY);
    const float xScale = yScale / aspect;
    for (float& e : m)
        e = 0.0f;
    m[0] = xScale;
    m[5] = yScale;
    m[10] = zf / (zn - zf);
    // Makes w equal to -z, so visible points have negative z. With zn = 1 and zf = 3, z = -3 gives
    // (4.5 - 1.5) / 3 = 1.
    m[11] = -1.0f;
    m[14] = m[10] * zn;
    m[15] = 0.0f;
}

// sx and sy are factors and tx and ty offsets, written as given and not derived from a width or
// height. Depth runs from 0 at zn to 1 at zf: for 1 and 5, z = 5 gives 1.25 - 0.25 = 1. w stays 1.
void Matrix::orthographicLH(float tx, float ty, float sx, float sy, float zn, float zf)
{
    for (float& e : m)
        e = 0.0f;
    m[0] = sx;
    m[5] = sy;
    m[10] = 1.0f / (zf - zn);
    m[12] = tx;
    m[13] = ty;
    m[14] = zn / (zn - zf);
    m[15] = 1.0f;
}

void Matrix::orthographicRH(float tx, float ty, float sx, float sy, float zn, float zf)
{
    for (float& e : m)
        e = 0.0f;
    m[0] = sx;
    m[5] = sy;
    m[10] = 1.0f / (zn - zf);
    m[12] = tx;
    m[13] = ty;
    m[14] = zn / (zn - zf);
    m[15] = 1.0f;
}

namespace {
// Axes in columns make rotateVector take dot products with them, turning world directions into
// view ones. Elements 12 to 15 are not touched.
void writeColumns(float* m, const Vector3& r, const Vector3& s, const Vector3& f)
{
    m[0] = r.x; m[4] = r.y; m[8] = r.z;
    m[1] = s.x; m[5] = s.y; m[9] = s.z;
    m[2] = f.x; m[6] = f.y; m[10] = f.z;
    m[3] = m[7] = m[11] = 0.0f;
}

// Axes in rows make rotateVector combine them, turning local directions into world ones. Elements
// 12 to 15 are not touched.
void writeRows(float* m, const Vector3& r, const Vector3& s, const Vector3& f)
{
    m[0] = r.x; m[1] = r.y; m[2] = r.z;
    m[4] = s.x; m[5] = s.y; m[6] = s.z;
    m[8] = f.x; m[9] = f.y; m[10] = f.z;
    m[3] = m[7] = m[11] = 0.0f;
}

Vector3 lookAtUp(const Vector3& f, const Vector3& up)
{
    // An up vector along f would make the cross product in the callers zero. Rotating the
    // components gives another direction for an axis: (0, 1, 0) becomes (1, 0, 0).
    if (up == f || up == -f)
        return Vector3(up.y, up.z, up.x);
    return up;
}
} // namespace

// Builds a right-angled set of axes around the line from getPosition() to target, which must
// therefore differ. With f = (0, 0, 1) and up = (0, 1, 0), r is (1, 0, 0) and s is (0, 1, 0).
void Matrix::lookAtLH(const Vector3& target, const Vector3& up)
{
    Vector3 f = target - getPosition();
    f.normalize();
    const Vector3 u = lookAtUp(f, up);
    Vector3 r = u.crossProduct(f);
    r.normalize();
    Vector3 s = f.crossProduct(r);
    s.normalize();
    writeColumns(m, r, s, f);
}

void Matrix::lookAtRH(const Vector3& target, const Vector3& up)
{
    Vector3 f = target - getPosition();
    f.normalize();
    const Vector3 u = lookAtUp(f, up);
    Vector3 r = u.crossProduct(f);
    r.normalize();
    // f and r are perpendicular unit vectors, so this product already has length 1.
    const Vector3 s = f.crossProduct(r);
    writeRows(m, r, s, f);
}

// The third axis points against direction. up is used without lookAtUp, so it must not be parallel
// to direction. Direction (0, 0, -1) with up (0, 1, 0) gives an identity 3 × 3 block.
void Matrix::lookDirectionLH(const Vector3& direction, const Vector3& up)
{
    Vector3 f = -direction;
    f.normalize();
    Vector3 r = up.crossProduct(f);
    r.normalize();
    const Vector3 s = f.crossProduct(r);
    writeColumns(m, r, s, f);
}

void Matrix::lookDirectionRH(const Vector3& direction, const Vector3& up)
{
    Vector3 f = -direction;
    f.normalize();
    Vector3 r = up.crossProduct(f);
    r.normalize();
    const Vector3 s = f.crossProduct(r);
    writeRows(m, r, s, f);
}

} // namespace ZylEngine::Math
