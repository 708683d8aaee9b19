#pragma once

namespace ZylEngine::Math {

/// The plain 4D float vector (x, y, z, w, four consecutive floats). No base
/// class, no virtual operations. Comparisons are exact.
class Vector4 {
public:
    float x;
    float y;
    float z;
    float w;

    Vector4() : x(0.0f), y(0.0f), z(0.0f), w(0.0f) {}
    Vector4(float x, float y, float z, float w) : x(x), y(y), z(z), w(w) {}
    Vector4(const Vector4&) = default;
    Vector4& operator=(const Vector4&) = default;

    void set(float nx, float ny, float nz, float nw) { x = nx; y = ny; z = nz; w = nw; }

    float length() const;
    float distance(const Vector4& o) const;
    /// Divides all four by the 4D length when it is greater than 1e-7, else unchanged.
    void normalize();
    Vector4 normalizedCopy() const;
    bool isZero() const { return x == 0.0f && y == 0.0f && z == 0.0f && w == 0.0f; }

    /// The vector holds a 2D segment (x, y)–(z, w): true when o is the same segment in
    /// either direction (exact comparison).
    bool lineMatch(Vector4 o) const
    {
        return *this == o || (x == o.z && y == o.w && z == o.x && w == o.y);
    }

    bool operator==(const Vector4& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }
    bool operator!=(const Vector4& o) const { return !(*this == o); }

    Vector4 operator+(const Vector4& o) const { return Vector4(x + o.x, y + o.y, z + o.z, w + o.w); }
    Vector4 operator-(const Vector4& o) const { return Vector4(x - o.x, y - o.y, z - o.z, w - o.w); }
    const Vector4& operator+=(const Vector4& o) { x += o.x; y += o.y; z += o.z; w += o.w; return *this; }
    const Vector4& operator-=(const Vector4& o) { x -= o.x; y -= o.y; z -= o.z; w -= o.w; return *this; }
    Vector4 operator*(float s) const { return Vector4(x * s, y * s, z * s, w * s); }
    const Vector4& operator*=(float s) { x *= s; y *= s; z *= s; w *= s; return *this; }
};

} // namespace ZylEngine::Math
