#pragma once

#include "ZylEngine/Math/Vector2.h"

namespace ZylEngine::Math {

/// An axis-aligned 2D rectangle of floats, STORED as left, right, top, bottom but
/// CONSTRUCTED from (left, top, right, bottom). Width = right - left, height = bottom - top.
/// The zero rectangle has all edges 0; the null rectangle (ready for extend) has
/// left = top = +FLT_MAX and right = bottom = -FLT_MAX.
class Rectangle {
public:
    float left;
    float right;
    float top;
    float bottom;

    Rectangle() : left(0.0f), right(0.0f), top(0.0f), bottom(0.0f) {}
    /// Note the argument order: left, top, right, bottom.
    Rectangle(float left, float top, float right, float bottom)
        : left(left), right(right), top(top), bottom(bottom) {}
    Rectangle(const Rectangle&) = default;
    Rectangle& operator=(const Rectangle&) = default;

    /// Swaps left and right when left > right, and top and bottom when top > bottom.
    void validate();
    bool isZero() const { return left == 0.0f && right == 0.0f && top == 0.0f && bottom == 0.0f; }
    void resetZero() { left = right = top = bottom = 0.0f; }
    void resetNull();

    Vector2 getPosition() const { return Vector2(left, top); }
    Vector2 getSize() const { return Vector2(getWidth(), getHeight()); }
    float getWidth() const { return right - left; }
    float getHeight() const { return bottom - top; }
    /// (left + width·0.5, top + height·0.5).
    Vector2 getCenter() const { return Vector2(left + getWidth() * 0.5f, top + getHeight() * 0.5f); }

    /// Moves so that left = x and top = y, keeping width and height.
    void setPosition(float x, float y);
    void setPosition(const Vector2& p) { setPosition(p.x, p.y); }
    void setXPosition(float x);
    void setYPosition(float y);
    void translate(float dx, float dy);
    void translate(const Vector2& d) { translate(d.x, d.y); }
    void setWidth(float w) { right = left + w; }
    void setHeight(float h) { bottom = top + h; }
    void setSize(float w, float h) { right = left + w; bottom = top + h; }
    void setSize(const Vector2& s) { setSize(s.x, s.y); }
    /// Grows the size: right = left + width + dw, bottom = top + height + dh.
    void resize(float dw, float dh);
    void resize(const Vector2& d) { resize(d.x, d.y); }
    /// Anchored at left and top: right = left + width·sx, bottom = top + height·sy.
    void scale(float sx, float sy);
    void expand(float d) { left -= d; right += d; top -= d; bottom += d; }
    void shrink(float d) { left += d; right -= d; top += d; bottom -= d; }
    void extend(Vector2 p);
    void extend(const Rectangle& o);

    /// left <= x <= right and top <= y <= bottom (inclusive).
    bool pointInside(const Vector2& p) const { return pointInside(p.x, p.y); }
    bool pointInside(float x, float y) const { return left <= x && x <= right && top <= y && y <= bottom; }

    /// The overlap; equal rectangles give a copy, no strict overlap gives the zero rectangle.
    Rectangle intersect(const Rectangle& o) const;

    bool operator==(const Rectangle& o) const
    {
        return left == o.left && right == o.right && top == o.top && bottom == o.bottom;
    }
    bool operator!=(const Rectangle& o) const { return !(*this == o); }

    /// Edge-wise sum of all four floats.
    Rectangle& operator+=(const Rectangle& o);
    Rectangle operator+(const Rectangle& o) const;
};

} // namespace ZylEngine::Math
