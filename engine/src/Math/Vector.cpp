/*
 * Implements length, distance, normalizing, blending and angles for vectors of 2, 3 and 4
 * components. Distances are lengths of the difference vector. Normalizing divides only above
 * NormalizeThreshold, so a shorter vector comes back unchanged and callers cannot count on length
 * 1.
 */
#include "ZylEngine/Math/MathFunctions.h"
#include "ZylEngine/Math/Vector2.h"
#include "ZylEngine/Math/Vector3.h"
#include "ZylEngine/Math/Vector4.h"

#include <cmath>

namespace ZylEngine::Math {

// ---------------------------------------------------------------------------- Vector2

float Vector2::length() const { return Math::sqrt(x * x + y * y); }

void Vector2::setLength(float len)
{
    // Needs a vector that is not zero, since dividing by a length of 0 ends in NaN components.
    const float f = len / length();
    x *= f;
    y *= f;
}

float Vector2::distance(const Vector2& o) const { return (*this - o).length(); }
float Vector2::squaredDistance(const Vector2& o) const { return (*this - o).squaredLength(); }

Vector2& Vector2::normalize()
{
    const float len = length();
    if (len > NormalizeThreshold) {
        x /= len;
        y /= len;
    }
    return *this;
}

// n must have length 1. For (1, -1) and n = (0, 1), d is -1 and the result (1, 1). Normalizing and
// rescaling to the old length removes rounding drift.
Vector2 Vector2::reflect(const Vector2& n) const
{
    const float d = dot(n);
    Vector2 r = *this - n * (2.0f * d);
    r.normalize();
    return r * length();
}

// Here t is the share of the current value that stays: 1 keeps it, 0 gives o, and 8 toward 0 with
// t = 0.25 gives 2.
void Vector2::lerp(const Vector2& o, float t) { *this = o + (*this - o) * t; }
// Here t runs from a to b, so a = 8, b = 0 and t = 0.25 give 6.
void Vector2::lerp(const Vector2& a, const Vector2& b, float t) { *this = a + (b - a) * t; }

// Measures to the segment from a to b, not the endless line: beyond an end, that end counts. When
// a equals b it is the distance to a, which avoids 0/0.
float Vector2::getDistanceToLineSquared(const Vector2& a, const Vector2& b) const
{
    const Vector2 d = b - a;
    if (d.x == 0.0f && d.y == 0.0f)
        return squaredDistance(a);
    // Uses double because squares of tiny differences could underflow to 0 in float. For (5, 3)
    // and a segment from (0, 0) to (10, 0), t is 50 / 100 and the result 9.
    const double num = static_cast<double>(x - a.x) * d.x + static_cast<double>(y - a.y) * d.y;
    const double den = static_cast<double>(d.x) * d.x + static_cast<double>(d.y) * d.y;
    const double t = num / den;
    if (t < 0.0)
        return squaredDistance(a);
    if (t > 1.0)
        return squaredDistance(b);
    const Vector2 p = a + d * static_cast<float>(t);
    return squaredDistance(p);
}

float Vector2::getDistanceToLine(const Vector2& a, const Vector2& b) const
{
    return Math::sqrt(getDistanceToLineSquared(a, b));
}

// ---------------------------------------------------------------------------- Vector3

bool Vector3::isZeroLength() const { return static_cast<double>(squaredLength()) < 1e-12; }

float Vector3::length() const { return Math::sqrt(x * x + y * y + z * z); }

void Vector3::setLength(float len)
{
    const float f = len / length();
    x *= f;
    y *= f;
    z *= f;
}

float Vector3::distance(const Vector3& o) const { return (*this - o).length(); }
float Vector3::squaredDistance(const Vector3& o) const { return (*this - o).squaredLength(); }

Vector3& Vector3::normalize()
{
    const float len = length();
    if (len > NormalizeThreshold) {
        x /= len;
        y /= len;
        z /= len;
    }
    return *this;
}

Vector3 Vector3::normalizedCopy() const
{
    Vector3 c(*this);
    c.normalize();
    return c;
}

void Vector3::lerp(const Vector3& o, float t) { *this = o + (*this - o) * t; }
void Vector3::lerp(const Vector3& a, const Vector3& b, float t) { *this = a + (b - a) * t; }

float Vector3::getXRotation() const
{
    // Radians, negative for a vector pointing up in y: (0, 1, 0) gives -pi/2.
    return static_cast<float>(std::atan2(static_cast<double>(-y), static_cast<double>(Math::sqrt(x * x + z * z))));
}

float Vector3::getYRotation() const
{
    // Radians from the z axis toward x: (0, 0, 1) gives 0 and (1, 0, 0) gives pi/2.
    return static_cast<float>(std::atan2(static_cast<double>(x), static_cast<double>(z)));
}

// Compares all three components with the same value; a difference of exactly epsilon still passes,
// and a NaN does not.
bool Vector3::fuzzyCompare(float value, float epsilon) const
{
    return Math::abs(x - value) <= epsilon && Math::abs(y - value) <= epsilon && Math::abs(z - value) <= epsilon;
}

// ---------------------------------------------------------------------------- Vector4

float Vector4::length() const { return Math::sqrt(x * x + y * y + z * z + w * w); }

float Vector4::distance(const Vector4& o) const { return (*this - o).length(); }

// w counts as an ordinary fourth component here; this is no division by w.
void Vector4::normalize()
{
    const float len = length();
    if (len > NormalizeThreshold) {
        x /= len;
        y /= len;
        z /= len;
        w /= len;
    }
}

Vector4 Vector4::normalizedCopy() const
{
    Vector4 c(*this);
    c.normalize();
    return c;
}

} // namespace ZylEngine::Math
