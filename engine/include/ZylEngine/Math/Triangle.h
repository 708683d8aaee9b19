#pragma once

#include "ZylEngine/Math/Matrix.h"
#include "ZylEngine/Math/Plane.h"
#include "ZylEngine/Math/Ray.h"
#include "ZylEngine/Math/Vector3.h"

#include <vector>

namespace ZylEngine::Math {

/// Three corners, their plane and a caller-defined integer tag.
class Triangle {
public:
    Vector3 p0;
    Vector3 p1;
    Vector3 p2;
    Plane plane;
    int tag = 0;

    /// Everything zero, tag 0.
    Triangle() = default;
    /// Stores corners and tag, then calculate.
    Triangle(const Vector3& p0, const Vector3& p1, const Vector3& p2, int tag = 0);
    /// Copies the corners and the tag, then calculate.
    Triangle(const Triangle& o);
    /// Copies corners, plane and tag as they are.
    Triangle& operator=(const Triangle& o) = default;

    /// The plane from the corners: normal (p1 - p0) × (p2 - p0) normalised, point p0.
    void calculate();
    /// (p0 + p1 + p2) · 0.3333.
    Vector3 getCenter() const { return (p0 + p1 + p2) * 0.3333f; }
    /// abs(normal · p + d) <= 1e-5.
    bool pointOnPlane(const Vector3& p) const;
    /// Angle-sum test; p is assumed to lie in the triangle's plane.
    bool pointInside(const Vector3& p) const;

    /// One-sided ray test in the space given by m (the corners are transformed by m; flip
    /// swaps the winding). Back faces and parallel rays are rejected, and so is a hit behind
    /// the ray's origin (t < 0). hit is on the ray, normal = e1 × e2 (not normalised).
    bool rayIntersect(const Ray& ray, const Matrix& m, bool flip, Vector3& hit, Vector3& normal) const;

    /// The nearest hit over a list (or the first when firstHit); hit and normal are zero
    /// when nothing was hit.
    static bool rayIntersectTriangleList(const std::vector<Triangle>& triangles, const Ray& ray, Vector3& hit,
                                         Vector3& normal, Matrix& m, bool flip, bool firstHit);
};

} // namespace ZylEngine::Math
