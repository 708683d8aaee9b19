#pragma once

#include "ZylEngine/Math/Vector2.h"

namespace ZylEngine::Math {

/// The plain 3D float vector (x, y, z in this order in memory). No base class,
/// no virtual operations; copied bit for bit. Comparisons are exact.
class Vector3 {
public:
    float x;
    float y;
    float z;

    Vector3() : x(0.0f), y(0.0f), z(0.0f) {}
    Vector3(float x, float y, float z) : x(x), y(y), z(z) {}
    /// Copies x and y, z = 0.
    Vector3(const Vector2& v) : x(v.x), y(v.y), z(0.0f) {}
    Vector3(const Vector3&) = default;
    Vector3& operator=(const Vector3&) = default;

    void set(float nx, float ny, float nz) { x = nx; y = ny; z = nz; }

    /// this × o.
    Vector3 crossProduct(const Vector3& o) const
    {
        return Vector3(y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x);
    }
    float dotProduct(const Vector3& o) const { return x * o.x + y * o.y + z * o.z; }
    float operator%(const Vector3& o) const { return dotProduct(o); }

    /// x, y and z all exactly 0.
    bool isZero() const { return x == 0.0f && y == 0.0f && z == 0.0f; }
    /// The squared length, widened to 64 bits, is below 1e-12.
    bool isZeroLength() const;

    float length() const;
    float squaredLength() const { return x * x + y * y + z * z; }
    /// Multiplies all components by len / length() (no guard for a zero vector).
    void setLength(float len);
    float distance(const Vector3& o) const;
    float squaredDistance(const Vector3& o) const;
    Vector3 midpoint(const Vector3& o) const { return (*this + o) * 0.5f; }

    /// Divides by the length when it is greater than 1e-7, else leaves the vector unchanged.
    Vector3& normalize();
    Vector3 normalizedCopy() const;

    /// this := o + (this - o)·t per component.
    void lerp(const Vector3& o, float t);
    /// this := a + (b - a)·t per component.
    void lerp(const Vector3& a, const Vector3& b, float t);

    /// atan2(-y, sqrt(x² + z²)): the pitch of the direction, radians.
    float getXRotation() const;
    /// atan2(x, z): the heading about the y axis, radians.
    float getYRotation() const;

    /// Every component c has abs(c - value) <= epsilon.
    bool fuzzyCompare(float value, float epsilon) const;

    bool operator==(const Vector3& o) const { return x == o.x && y == o.y && z == o.z; }
    bool operator!=(const Vector3& o) const { return !(*this == o); }
    /// The relations hold only when they hold for all three components. Not a strict weak
    /// ordering: never use them as container or sort comparators; use Vector3LexicalLess.
    bool operator<(const Vector3& o) const { return x < o.x && y < o.y && z < o.z; }
    bool operator<=(const Vector3& o) const { return x <= o.x && y <= o.y && z <= o.z; }
    bool operator>(const Vector3& o) const { return x > o.x && y > o.y && z > o.z; }
    bool operator>=(const Vector3& o) const { return x >= o.x && y >= o.y && z >= o.z; }

    Vector3 operator+(const Vector3& o) const { return Vector3(x + o.x, y + o.y, z + o.z); }
    Vector3 operator-(const Vector3& o) const { return Vector3(x - o.x, y - o.y, z - o.z); }
    Vector3 operator-() const { return Vector3(-x, -y, -z); }

    const Vector3& operator+=(const Vector3& o) { x += o.x; y += o.y; z += o.z; return *this; }
    const Vector3& operator-=(const Vector3& o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
    const Vector3& operator*=(float s) { x *= s; y *= s; z *= s; return *this; }
    const Vector3& operator/=(float s) { x /= s; y /= s; z /= s; return *this; }

    Vector3 operator*(float s) const { return Vector3(x * s, y * s, z * s); }
    /// Each component divided by the scalar (not multiplied by a reciprocal).
    Vector3 operator/(float s) const { return Vector3(x / s, y / s, z / s); }
    Vector3 operator*(const Vector3& o) const { return Vector3(x * o.x, y * o.y, z * o.z); }
    Vector3 operator/(const Vector3& o) const { return Vector3(x / o.x, y / o.y, z / o.z); }

    /// Component-wise in place; returns a copy of the result.
    Vector3 operator*=(const Vector3& o) { x *= o.x; y *= o.y; z *= o.z; return *this; }
    Vector3 operator/=(const Vector3& o) { x /= o.x; y /= o.y; z /= o.z; return *this; }
};

/// A strict weak ordering (lexicographic on x, y, z) for maps, sets and sorting.
struct Vector3LexicalLess {
    bool operator()(const Vector3& a, const Vector3& b) const
    {
        if (a.x < b.x) return true;
        if (b.x < a.x) return false;
        if (a.y < b.y) return true;
        if (b.y < a.y) return false;
        return a.z < b.z;
    }
};

} // namespace ZylEngine::Math
