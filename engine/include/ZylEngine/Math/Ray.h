#pragma once

#include "ZylEngine/Math/Vector3.h"

namespace ZylEngine::Math {

/// A ray, origin and direction. The direction need not be unit length; each
/// operation that takes a ray says whether it normalises.
class Ray {
public:
    Vector3 origin;
    Vector3 direction;

    Ray() = default;
    Ray(const Vector3& origin, const Vector3& direction) : origin(origin), direction(direction) {}
    Ray(const Ray&) = default;
    Ray& operator=(const Ray&) = default;

    /// origin + direction·t.
    Vector3 getPoint(float t) const { return origin + direction * t; }
};

} // namespace ZylEngine::Math
