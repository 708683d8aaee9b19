/*
 * Gives a curve point access by name to its position, size, colour and pressure, arithmetic over
 * those four for blending, text forms of its handle mode, and side vectors derived from its
 * neighbours. The handle mode is not one of the named values, so Spline2D saves it beside them
 * under its own key. Tangents are derived data: setValue leaves them as they are, so
 * calculateTangents has to run again after positions change.
 */
#include "ZylInterface/Point2D.h"

#include "ZylEngine/Tools/StringTools.h"

using ZylEngine::Math::Color;
using ZylEngine::Math::Vector2;
using ZylEngine::Tools::Variant;

namespace ZylInterface {

Point2D::Point2D(const Vector2& position, float size, const Color& color, PointHandleMode mode)
    : mPosition(position), mSize(size), mColor(color), mHandleMode(mode)
{
}

void* Point2D::factory(const ZylEngine::Tools::ValueMap&) { return new Point2D(); }

// setValue and getValue compare against these same names, so a new attribute has to be added in
// all three places.
void Point2D::getValueList(std::vector<ObjectValueEntry>& entries) const
{
    entries.emplace_back("position", "vector2", "Position", "Attributes");
    entries.emplace_back("size", "float", "Size", "Attributes");
    entries.emplace_back("color", "color", "Color", "Attributes");
    entries.emplace_back("pressure", "float", "Pressure", "Attributes");
}

// An unknown name is ignored without telling the caller, and names are case-sensitive.
void Point2D::setValue(const std::string& name, const Variant& value)
{
    if (name == "position")
        mPosition = value.getVector2();
    else if (name == "size")
        mSize = value.getFloat();
    else if (name == "color")
        mColor = value.getColor();
    else if (name == "pressure")
        mPressure = value.getFloat();
}

Variant Point2D::getValue(const std::string& name) const
{
    if (name == "position")
        return Variant(mPosition);
    if (name == "size")
        return Variant(mSize);
    if (name == "color")
        return Variant(mColor);
    if (name == "pressure")
        return Variant(mPressure);
    return Variant();
}

Point2D Point2D::operator+(const Point2D& other) const
{
    Point2D sum;
    sum.mPosition = mPosition + other.mPosition;
    sum.mSize = mSize + other.mSize;
    sum.mColor = mColor + other.mColor;
    sum.mPressure = mPressure + other.mPressure;
    return sum;
}

Point2D Point2D::operator*(float factor) const
{
    Point2D product;
    product.mPosition = mPosition * factor;
    product.mSize = mSize * factor;
    product.mColor = mColor * factor;
    product.mPressure = mPressure * factor;
    return product;
}

std::string Point2D::convertHandleModeToString(PointHandleMode mode)
{
    switch (mode) {
    case EndPoint:
        return "EndPoint";
    case LeftHandle:
        return "LeftHandle";
    case RightHandle:
        return "RightHandle";
    default:
        return "FreeHandle";
    }
}

// Case does not matter, and any other text, including an empty one, gives FreeHandle. That also
// covers "FreeHandle" itself, so every string from convertHandleModeToString reads back as the
// mode it came from.
Point2D::PointHandleMode Point2D::convertStringToHandleMode(const std::string& text)
{
    const std::string lower = ZylEngine::Tools::LowerString(text);
    if (lower == "endpoint")
        return EndPoint;
    if (lower == "lefthandle")
        return LeftHandle;
    if (lower == "righthandle")
        return RightHandle;
    return FreeHandle;
}

void Point2D::calculateTangents(std::vector<Point2D>& points, bool closed)
{
    const size_t n = points.size();
    if (n == 0)
        return;
    // An open line has no point before its first, so that point stands in as its own predecessor;
    // a closed line wraps to the last point.
    Vector2 previous = closed ? points.back().mPosition : points.front().mPosition;
    bool atEnd = !closed;
    for (size_t i = 0; i < n; ++i) {
        Point2D& current = points[i];
        Vector2 next;
        if (i + 1 < n) {
            next = points[i + 1].mPosition;
        } else if (closed) {
            next = points.front().mPosition;
        } else {
            next = current.mPosition;
            atEnd = true;
        }
        Vector2 a = previous - current.mPosition;
        a.normalize();
        Vector2 b = next - current.mPosition;
        b.normalize();
        // The stored tangent lies across the path, not along it. On a straight run in +x, a is
        // (-1, 0) and b is (1, 0), so d is (-2, 0) and the result is (0, -1).
        const Vector2 d = a - b;
        Vector2 tangent(-d.y, d.x);
        tangent.normalize();
        Vector2 c = current.mPosition - next;
        c.normalize();
        const double k = double(a.dot(c));
        float scalar = 1.0f;
        // The scalar lengthens the side vector at corners so that a stroke can keep its width.
        // Straight on, k is 1 and the scalar 1; at a right angle k is 0 and it is about 1.4142,
        // the square root of 2. The ends of an open line stay at 1.
        if (!atEnd)
            scalar = float(1.0 - (k + 1.0) * 0.5) * 0.82842696f + 1.0f;
        current.mTangent = tangent;
        current.mTangentScalar = scalar;
        previous = current.mPosition;
        atEnd = false;
    }
}

} // namespace ZylInterface
