/*
 * Moves, resizes and combines rectangles stored as four edges, with top holding the smaller y.
 * Moving keeps the size, while resize and scale hold the left top corner still. validate puts
 * swapped edges back in order, for example after scaling by a negative factor.
 */
#include "ZylEngine/Math/Rectangle.h"

#include "ZylEngine/Math/MathFunctions.h"

#include <cfloat>

namespace ZylEngine::Math {

void Rectangle::validate()
{
    if (left > right) {
        const float t = left;
        left = right;
        right = t;
    }
    if (top > bottom) {
        const float t = top;
        top = bottom;
        bottom = t;
    }
}

void Rectangle::resetNull()
{
    // The edges start inside out, so the first point given to extend becomes all four of them.
    left = top = FLT_MAX;
    right = bottom = -FLT_MAX;
}

void Rectangle::setPosition(float x, float y)
{
    const float w = getWidth(), h = getHeight();
    left = x;
    top = y;
    right = x + w;
    bottom = y + h;
}

void Rectangle::setXPosition(float x)
{
    const float w = getWidth();
    left = x;
    right = x + w;
}

void Rectangle::setYPosition(float y)
{
    const float h = getHeight();
    top = y;
    bottom = y + h;
}

void Rectangle::translate(float dx, float dy)
{
    left += dx;
    right += dx;
    top += dy;
    bottom += dy;
}

void Rectangle::resize(float dw, float dh)
{
    const float w = getWidth(), h = getHeight();
    right = left + w + dw;
    bottom = top + h + dh;
}

void Rectangle::scale(float sx, float sy)
{
    const float w = getWidth(), h = getHeight();
    right = left + w * sx;
    bottom = top + h * sy;
}

void Rectangle::extend(Vector2 p)
{
    if (left > p.x) left = p.x;
    if (top > p.y) top = p.y;
    if (p.x > right) right = p.x;
    if (p.y > bottom) bottom = p.y;
}

void Rectangle::extend(const Rectangle& o)
{
    extend(Vector2(o.left, o.top));
    extend(Vector2(o.right, o.bottom));
}

Rectangle Rectangle::intersect(const Rectangle& o) const
{
    // Equal rectangles return here even when empty; the strict test below would turn a zero width
    // into the default Rectangle, as it does for edges that only touch.
    if (*this == o)
        return o;
    if (right > o.left && o.right > left && bottom > o.top && o.bottom > top)
        return Rectangle(Math::max(left, o.left), Math::max(top, o.top), Math::min(right, o.right),
                         Math::min(bottom, o.bottom));
    return Rectangle();
}

Rectangle& Rectangle::operator+=(const Rectangle& o)
{
    // Adds edge by edge and is no union: left 0, right 10 plus left 5, right 5 gives 5 and 15.
    left += o.left;
    right += o.right;
    top += o.top;
    bottom += o.bottom;
    return *this;
}

Rectangle Rectangle::operator+(const Rectangle& o) const
{
    Rectangle r(*this);
    r += o;
    return r;
}

} // namespace ZylEngine::Math
