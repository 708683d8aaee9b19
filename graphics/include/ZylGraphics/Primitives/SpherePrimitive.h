#pragma once

#include "ZylGraphics/Primitives/SimpleRenderable.h"

namespace ZylGraphics {

/// A latitude-longitude sphere or a part of one, seen from outside or (inward) from inside.
class SpherePrimitive : public SimpleRenderable {
public:
    SpherePrimitive();
    SpherePrimitive(const SpherePrimitive& other) = default;
    SpherePrimitive& operator=(const SpherePrimitive& other) = default;
    ~SpherePrimitive() override;

    /// Replaces the mesh: (lon+1)(lat+1) vertices; latitude and longitude ranges are fractions of the whole
    /// (latitude from the +Y pole).
    void build(float radius, int lon, int lat, int vRepeat, int uRepeat, bool inward, float latitudeStart,
               float latitudeEnd, float longitudeStart, float longitudeEnd, const ZylEngine::Math::Color& colour,
               const ZylEngine::Math::Vector3& position, const ZylEngine::Math::Quaternion& rotation);
};

} // namespace ZylGraphics
