#pragma once

#include "ZylEngine/Math/Plane.h"
#include "ZylEngine/Math/Ray.h"
#include "ZylEngine/Math/Vector3.h"

namespace ZylEngine::Math {

/// A sphere, centre and radius.
class Sphere {
public:
    Vector3 center;
    float radius = 0.0f;

    Sphere() = default;
    Sphere(const Vector3& center, float radius) : center(center), radius(radius) {}
    Sphere(const Sphere&) = default;
    Sphere& operator=(const Sphere&) = default;

    float radiusSquared() const { return radius * radius; }
    /// Touching spheres intersect.
    bool intersects(const Sphere& o) const;
    /// abs(p.normal · centre + p.d) <= radius.
    bool intersects(const Plane& p) const;
    /// The line through a toward b (not limited to the segment); hit is the nearer root,
    /// also when it lies behind a because a is inside the sphere.
    bool intersects(const Vector3& a, const Vector3& b, Vector3& hit) const;
    /// The line test with a = origin and b = origin + direction · 100000.
    bool intersects(const Ray& r, Vector3& hit) const;
};

} // namespace ZylEngine::Math
