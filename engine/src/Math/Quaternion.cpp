/*
 * Represents rotations as x, y, z, w and converts them from and to angles, axes and matrices.
 * Products follow the Hamilton rule and rotate computes q * v * conjugate(q), so in a product the
 * right factor acts first. Most results are rotations only for unit quaternions; normalize
 * restores that and falls back to the identity when there is no usable length. setFromAxes
 * normalises its own result, whereas fromAxisAngle and slerp leave the length as it comes out.
 */
#include "ZylEngine/Math/Quaternion.h"

#include "ZylEngine/Math/MathFunctions.h"
#include "ZylEngine/Math/Matrix.h"

#include <cmath>

namespace ZylEngine::Math {

Quaternion::Quaternion(const Vector3& angles) : Quaternion() { setRotation(angles); }

float Quaternion::magnitude() const
{
    const float n = norm();
    return n > 0.0f ? Math::sqrt(n) : 0.0f;
}

void Quaternion::normalize()
{
    // The tests on n and len avoid a division by zero, and as NaN fails them too, such a
    // quaternion also becomes the identity.
    const float n = norm();
    const float len = n > 0.0f ? Math::sqrt(n) : 0.0f;
    if (n > 0.0f && len > 0.0f) {
        const float inv = 1.0f / len;
        x *= inv;
        y *= inv;
        z *= inv;
        w *= inv;
    } else {
        ident();
    }
}

Quaternion Quaternion::operator*(const Quaternion& o) const
{
    return Quaternion(w * o.x + x * o.w + y * o.z - z * o.y,
                      w * o.y + y * o.w + z * o.x - x * o.z,
                      w * o.z + z * o.w + x * o.y - y * o.x,
                      w * o.w - x * o.x - y * o.y - z * o.z);
}

// The product is complete before it is assigned, so q *= q works.
const Quaternion& Quaternion::operator*=(const Quaternion& o)
{
    *this = *this * o;
    return *this;
}

Vector3 Quaternion::rotate(const Vector3& v) const
{
    const Quaternion t = *this * Quaternion(v.x, v.y, v.z, 0.0f);
    // The conjugate equals the inverse only at unit length. Otherwise the vector is scaled by the
    // squared length: (0, 0, 0, 2) turns v into 4v.
    const Quaternion r = t * Quaternion(-x, -y, -z, w);
    return Vector3(r.x, r.y, r.z);
}

// axis must have unit length, as it is not normalised here. Half the angle is used because rotate
// applies the quaternion on both sides.
void Quaternion::fromAxisAngle(const Vector3& axis, float angle)
{
    const float half = angle * 0.5f;
    const float s = Math::sin(half);
    x = axis.x * s;
    y = axis.y * s;
    z = axis.z * s;
    w = Math::cos(half);
}

void Quaternion::setRotationX(float a)
{
    const float half = a / 2.0f;
    set(Math::sin(half), 0.0f, 0.0f, Math::cos(half));
}

void Quaternion::setRotationY(float a)
{
    const float half = a / 2.0f;
    set(0.0f, Math::sin(half), 0.0f, Math::cos(half));
}

void Quaternion::setRotationZ(float a)
{
    const float half = a / 2.0f;
    set(0.0f, 0.0f, Math::sin(half), Math::cos(half));
}

// The rightmost factor acts first, so a vector turns about z, then x, then y. Changing the order
// of the factors changes the result.
void Quaternion::setRotation(const Vector3& angles)
{
    Quaternion qx, qy, qz;
    qx.setRotationX(angles.x);
    qy.setRotationY(angles.y);
    qz.setRotationZ(angles.z);
    *this = (qy * qx) * qz;
}

Vector3 Quaternion::getRotationVector() const
{
    const double sqx = static_cast<double>(x) * x;
    const double sqy = static_cast<double>(y) * y;
    const double sqz = static_cast<double>(z) * z;
    const double sqw = static_cast<double>(w) * w;
    // Dividing by the squared length lets the angles come out right without normalising first.
    const double unit = sqx + sqy + sqz + sqw;
    const float test = x * y + z * w;
    const double halfPi = 1.57079632679489661923;

    // Near the pole both atan2 calls below would receive arguments close to zero and give unstable
    // angles, so the third angle is fixed at 0 and the second takes the whole turn. The limit
    // corresponds to a sine of 0.998, about 86.4 degrees.
    if (test > 0.499 * unit)
        return Vector3(static_cast<float>(halfPi),
                       static_cast<float>(2.0 * std::atan2(static_cast<double>(x), static_cast<double>(w))), 0.0f);
    if (test < -0.499 * unit)
        return Vector3(static_cast<float>(-halfPi),
                       static_cast<float>(-2.0 * std::atan2(static_cast<double>(x), static_cast<double>(w))), 0.0f);

    Vector3 r;
    r.x = static_cast<float>(std::asin(2.0 * test / unit));
    r.y = static_cast<float>(std::atan2(static_cast<double>(2.0f * y * w - 2.0f * x * z), sqx - sqy - sqz + sqw));
    r.z = static_cast<float>(std::atan2(static_cast<double>(2.0f * x * w - 2.0f * y * z), sqy - sqx - sqz + sqw));
    return r;
}

// Shortest rotation taking from onto to, both of unit length. Cross product and 1 + dot product
// are proportional to the sine and cosine of half the angle: x to y gives (0, 0, 1, 1), normalised
// to a quarter turn about z.
void Quaternion::setFromAxes(const Vector3& from, const Vector3& to)
{
    const Vector3 c = from.crossProduct(to);
    x = c.x;
    y = c.y;
    z = c.z;
    w = from.dotProduct(to) + 1.0f;
    // For opposite vectors the cross product vanishes and gives no axis. The larger of x and z
    // picks the branch, so the replacement axis is not zero.
    if (w <= 1e-7f) {
        // Opposite directions: an axis perpendicular to `from`; w keeps its value.
        if (from.z * from.z > from.x * from.x) {
            x = 0.0f;
            y = from.z;
            z = -from.y;
        } else {
            x = from.y;
            y = -from.x;
            z = 0.0f;
        }
    }
    normalize();
}

// The axes must be perpendicular and of unit length, since lengths are not removed.
void Quaternion::fromAxes(Vector3 xAxis, Vector3 yAxis, Vector3 zAxis)
{
    // R[r][c] is component r of axis c.
    const float R[3][3] = {
        {xAxis.x, yAxis.x, zAxis.x},
        {xAxis.y, yAxis.y, zAxis.y},
        {xAxis.z, yAxis.z, zAxis.z},
    };
    const float trace = R[0][0] + R[1][1] + R[2][2];
    if (trace > 0.0f) {
        float root = Math::sqrt(trace + 1.0f);
        w = 0.5f * root;
        root = 0.5f / root;
        x = (R[2][1] - R[1][2]) * root;
        y = (R[0][2] - R[2][0]) * root;
        z = (R[1][0] - R[0][1]) * root;
        return;
    }
    // With a trace of zero or less w may be close to zero, so the largest diagonal element selects
    // the component to divide by. A half turn about y has the diagonal -1, 1, -1: i = 1, root = 2
    // and y = 1.
    int i = 0;
    if (R[1][1] > R[0][0])
        i = 1;
    if (R[2][2] > R[i][i])
        i = 2;
    const int j = (i + 1) % 3;
    const int k = (j + 1) % 3;
    double root = std::sqrt(static_cast<double>(R[i][i] - R[j][j] - R[k][k] + 1.0f));
    float* q[3] = {&x, &y, &z};
    *q[i] = static_cast<float>(0.5 * root);
    root = 0.5 / root;
    w = static_cast<float>((R[k][j] - R[j][k]) * root);
    *q[j] = static_cast<float>((R[j][i] + R[i][j]) * root);
    *q[k] = static_cast<float>((R[k][i] + R[i][k]) * root);
}

// Reads the 3 × 3 block as a rotation without scale, with the signs buildRotationX writes: e[9] =
// s and e[6] = -s give a positive x for angles below a half turn.
void Quaternion::setFromMatrix(const Matrix& matrix)
{
    const float* e = matrix.m;
    const float trace = e[0] + e[5] + e[10];
    if (trace > 0.0f) {
        const float s = 0.5f / Math::sqrt(trace + 1.0f);
        // Equals half the root of trace + 1; the identity has trace 3, so s = 0.25 and w = 1.
        w = 0.25f / s;
        x = (e[9] - e[6]) * s;
        y = (e[2] - e[8]) * s;
        z = (e[4] - e[1]) * s;
    } else if (e[0] > e[5] && e[0] > e[10]) {
        // s is four times the largest component, which keeps the divisions away from zero. A half
        // turn about x gives s = 4 and x = 1.
        const float s = 2.0f * Math::sqrt(1.0f + e[0] - e[5] - e[10]);
        w = (e[9] - e[6]) / s;
        x = 0.25f * s;
        y = (e[4] + e[1]) / s;
        z = (e[8] + e[2]) / s;
    } else if (e[5] > e[10]) {
        const float s = 2.0f * Math::sqrt(1.0f + e[5] - e[0] - e[10]);
        w = (e[2] - e[8]) / s;
        x = (e[4] + e[1]) / s;
        y = 0.25f * s;
        z = (e[9] + e[6]) / s;
    } else {
        const float s = 2.0f * Math::sqrt(1.0f + e[10] - e[0] - e[5]);
        w = (e[4] - e[1]) / s;
        x = (e[8] + e[2]) / s;
        y = (e[9] + e[6]) / s;
        z = 0.25f * s;
    }
}

void Quaternion::slerp(const Quaternion& a, const Quaternion& b, float t)
{
    float cosine = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    Quaternion from = a;
    // q and -q are the same rotation; flipping one end makes the path take the shorter way round.
    if (cosine < 0.0f) {
        from = Quaternion(-a.x, -a.y, -a.z, -a.w);
        cosine = -cosine;
    }
    float s0, s1;
    // For nearly equal rotations the sine below would be close to zero, so plain linear weights
    // are used; the result is then slightly shorter than unit length.
    if (1.0f - cosine < 0.05f) {
        s0 = 1.0f - t;
        s1 = t;
    } else {
        if (cosine > 1.0f)
            cosine = 1.0f;
        else if (cosine < -1.0f)
            cosine = -1.0f;
        const float omega = Math::acos(cosine);
        const float sinOmega = Math::sin(omega);
        s0 = Math::sin((1.0f - t) * omega) / sinOmega;
        s1 = Math::sin(t * omega) / sinOmega;
    }
    // Each component reads just its own counterpart in b, and from is a copy, so a or b may be
    // this same object.
    x = s0 * from.x + s1 * b.x;
    y = s0 * from.y + s1 * b.y;
    z = s0 * from.z + s1 * b.z;
    w = s0 * from.w + s1 * b.w;
}

} // namespace ZylEngine::Math
