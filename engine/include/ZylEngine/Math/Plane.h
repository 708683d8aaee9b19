#pragma once

#include "ZylEngine/Math/Ray.h"
#include "ZylEngine/Math/Vector3.h"

namespace ZylEngine::Math {

/// A plane as normal, a point on it and d = -(point · normal). A point p is on
/// the positive side when normal · p + d > 0.
class Plane {
public:
    /// The result of getSide.
    enum PlaneSide { OnPlane = 0, PositiveSide = 1, NegativeSide = 2 };

    Vector3 normal;
    Vector3 point;
    float d = 0.0f;

    /// All zero.
    Plane() = default;
    /// Stores both (the normal is not normalised); d = -(point · normal).
    Plane(const Vector3& point, const Vector3& normal);
    /// normal = (p1 - p0) × (p2 - p0), normalised; point = p0.
    Plane(const Vector3& p0, const Vector3& p1, const Vector3& p2);
    Plane(const Plane&) = default;
    Plane& operator=(const Plane&) = default;

    void set(const Vector3& p0, const Vector3& p1, const Vector3& p2);

    /// normal · direction <= 0.
    bool isFrontFacingTo(const Vector3& direction) const { return normal.dotProduct(direction) <= 0.0f; }
    /// 2 when normal · p + d < 0, 1 when > 0, else 0.
    PlaneSide getSide(const Vector3& p) const;
    /// normal · p + d (computed in 32 bits).
    double getDistance(const Vector3& p) const { return static_cast<double>(normal.dotProduct(p) + d); }
    /// False for rays parallel to the plane (|normal · direction| < 0.0001) or pointing away.
    bool intersects(const Ray& r, Vector3& hit) const;
};

} // namespace ZylEngine::Math
