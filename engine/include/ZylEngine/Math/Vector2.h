#pragma once

namespace ZylEngine::Math {

/// The plain 2D float vector. No base class, no virtual operations; copied bit
/// for bit. Comparisons are exact.
class Vector2 {
public:
    float x;
    float y;

    Vector2() : x(0.0f), y(0.0f) {}
    Vector2(float x, float y) : x(x), y(y) {}
    Vector2(const Vector2&) = default;
    Vector2& operator=(const Vector2&) = default;

    void set(float nx, float ny) { x = nx; y = ny; }

    void translate(float dx, float dy) { x += dx; y += dy; }

    float length() const;
    float squaredLength() const { return x * x + y * y; }
    /// Multiplies both components by len / length() (no guard for a zero vector).
    void setLength(float len);
    float distance(const Vector2& o) const;
    float squaredDistance(const Vector2& o) const;
    float dot(const Vector2& o) const { return x * o.x + y * o.y; }

    /// Divides by the length when it is greater than 1e-7, else leaves the vector unchanged.
    Vector2& normalize();

    /// r = this - 2(this·n)n, normalised (when its length exceeds 1e-7) and scaled to the
    /// length of this; n is not normalised first.
    Vector2 reflect(const Vector2& n) const;

    /// this := o + (this - o)·t (t = 1 keeps this, t = 0 gives o).
    void lerp(const Vector2& o, float t);
    /// this := a + (b - a)·t.
    void lerp(const Vector2& a, const Vector2& b, float t);

    /// Squared distance from this point to the segment a–b.
    float getDistanceToLineSquared(const Vector2& a, const Vector2& b) const;
    float getDistanceToLine(const Vector2& a, const Vector2& b) const;

    bool operator==(const Vector2& o) const { return x == o.x && y == o.y; }
    bool operator!=(const Vector2& o) const { return !(*this == o); }
    /// True when x < o.x OR y < o.y. Not a strict weak ordering: never use it as a
    /// container or sort comparator; use Vector2LexicalLess instead.
    bool operator<(const Vector2& o) const { return x < o.x || y < o.y; }

    Vector2 operator+(const Vector2& o) const { return Vector2(x + o.x, y + o.y); }
    Vector2 operator-(const Vector2& o) const { return Vector2(x - o.x, y - o.y); }
    Vector2 operator-() const { return Vector2(-x, -y); }
    Vector2& operator+=(const Vector2& o) { x += o.x; y += o.y; return *this; }
    Vector2& operator-=(const Vector2& o) { x -= o.x; y -= o.y; return *this; }
    Vector2 operator*(float s) const { return Vector2(x * s, y * s); }
    Vector2 operator*(const Vector2& o) const { return Vector2(x * o.x, y * o.y); }
    Vector2 operator/(const Vector2& o) const { return Vector2(x / o.x, y / o.y); }
};

/// A strict weak ordering (lexicographic on x, then y) for maps, sets and sorting.
struct Vector2LexicalLess {
    bool operator()(const Vector2& a, const Vector2& b) const
    {
        if (a.x < b.x) return true;
        if (b.x < a.x) return false;
        return a.y < b.y;
    }
};

} // namespace ZylEngine::Math
