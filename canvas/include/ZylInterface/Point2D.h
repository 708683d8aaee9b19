#pragma once

#include <string>
#include <vector>

#include "ZylEngine/Base/Object.h"
#include "ZylEngine/Math/Color.h"
#include "ZylEngine/Math/Spline.h"
#include "ZylEngine/Math/Vector2.h"

namespace ZylInterface {

/// A point of the 2D canvas: a shape's control point and a stroke's sample point. Besides the
/// position it carries what a stroke varies along its length (size, pressure, colour), the
/// handle mode of the shape editors and the offset direction and mitre factor that the stroke
/// renderers compute before they draw.
class Point2D : public ZylEngine::Base::Object {
public:
    enum PointHandleMode : int32_t { EndPoint = 0, FreeHandle = 1, LeftHandle = 2, RightHandle = 3 };

    Point2D() = default;
    Point2D(const ZylEngine::Math::Vector2& position, float size, const ZylEngine::Math::Color& color,
            PointHandleMode mode);
    Point2D(const Point2D& other) = default;
    Point2D& operator=(const Point2D& other) = default;
    ~Point2D() override = default;

    static std::string getClassNameStatic() { return "ZylStudioCanvas.StrokeSplinePoint"; }
    std::string getClassName() const override { return getClassNameStatic(); }
    static void* factory(const ZylEngine::Tools::ValueMap& values);

    void getValueList(std::vector<ObjectValueEntry>& entries) const override;
    void setValue(const std::string& name, const ZylEngine::Tools::Variant& value) override;
    ZylEngine::Tools::Variant getValue(const std::string& name) const override;

    const ZylEngine::Math::Vector2& getPosition() const { return mPosition; }
    void setPosition(const ZylEngine::Math::Vector2& position) { mPosition = position; }
    void translate(const ZylEngine::Math::Vector2& offset) { mPosition = mPosition + offset; }
    float getSize() const { return mSize; }
    void setSize(float size) { mSize = size; }
    void adjustSize(float amount) { mSize += amount; }
    void scaleSize(float factor) { mSize *= factor; }
    float getPressure() const { return mPressure; }
    void setPressure(float pressure) { mPressure = pressure; }
    const ZylEngine::Math::Color& getColor() const { return mColor; }
    void setColor(const ZylEngine::Math::Color& color) { mColor = color; }
    PointHandleMode getHandleMode() const { return mHandleMode; }
    void setHandleMode(PointHandleMode mode) { mHandleMode = mode; }
    const ZylEngine::Math::Vector2& getTangent() const { return mTangent; }
    float getTangentScalar() const { return mTangentScalar; }
    void setTangent(const ZylEngine::Math::Vector2& direction, float scalar)
    {
        mTangent = direction;
        mTangentScalar = scalar;
    }

    /// Position, size, colour and pressure summed; mode FreeHandle, tangent (0, 0).
    Point2D operator+(const Point2D& other) const;
    /// Position, size, colour and pressure scaled; mode FreeHandle, tangent (0, 0).
    Point2D operator*(float factor) const;

    static std::string convertHandleModeToString(PointHandleMode mode);
    static PointHandleMode convertStringToHandleMode(const std::string& text);
    /// Sets every point's offset direction (across the stroke, along the corner's bisector)
    /// and mitre factor: 1 on a straight run and at open ends, up to 1.83 at a reversal.
    static void calculateTangents(std::vector<Point2D>& points, bool closed);

protected:
    ZylEngine::Math::Vector2 mPosition;
    float mSize = 1.0f;
    float mPressure = 1.0f;
    ZylEngine::Math::Color mColor;
    PointHandleMode mHandleMode = FreeHandle;
    ZylEngine::Math::Vector2 mTangent;
    float mTangentScalar = 1.0f;
};

using PointSpline = ZylEngine::Math::Spline<Point2D>;

} // namespace ZylInterface
