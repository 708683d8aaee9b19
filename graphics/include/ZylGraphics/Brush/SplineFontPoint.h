#pragma once

#include "ZylEngine/Math/Vector2.h"

namespace ZylGraphics {

/// A control or tessellated point of a spline-font outline: a position and a weight that
/// subdivision blends like the position.
class SplineFontPoint {
public:
    SplineFontPoint() = default;
    SplineFontPoint(float x, float y, float weight) : position(x, y), weight(weight) {}
    SplineFontPoint(const ZylEngine::Math::Vector2& position, float weight) : position(position), weight(weight) {}

    SplineFontPoint operator+(const SplineFontPoint& o) const
    {
        return SplineFontPoint(position + o.position, weight + o.weight);
    }
    SplineFontPoint operator*(float s) const { return SplineFontPoint(position * s, weight * s); }
    bool operator==(const SplineFontPoint& o) const { return position == o.position && weight == o.weight; }

    ZylEngine::Math::Vector2 position;
    float weight = 0.0f;
};

} // namespace ZylGraphics
