// Plane, Sphere and Triangle.
#include "ZylEngine/Math/MathFunctions.h"
#include "ZylEngine/Math/Plane.h"
#include "ZylEngine/Math/Sphere.h"
#include "ZylEngine/Math/Triangle.h"

#include <cfloat>
#include <cmath>

namespace ZylEngine::Math {

// ---------------------------------------------------------------------------- Plane

Plane::Plane(const Vector3& point, const Vector3& normal) : normal(normal), point(point)
{
    // d makes normal · p + d zero for points on the plane. The normal is kept as given, so that
    // sum is a true distance only if the caller passes a unit normal.
    d = -point.dotProduct(normal);
}

Plane::Plane(const Vector3& p0, const Vector3& p1, const Vector3& p2) { set(p0, p1, p2); }

// The order of the points decides which way the normal faces: (0,0,0), (1,0,0), (0,1,0) gives +z,
// and swapping the last two gives -z.
void Plane::set(const Vector3& p0, const Vector3& p1, const Vector3& p2)
{
    normal = (p1 - p0).crossProduct(p2 - p0);
    normal.normalize();
    point = p0;
    d = -point.dotProduct(normal);
}

// There is no tolerance, so OnPlane needs a sum of exactly zero, which rounding can easily miss.
Plane::PlaneSide Plane::getSide(const Vector3& p) const
{
    const float v = normal.dotProduct(p) + d;
    if (v < 0.0f)
        return NegativeSide;
    if (v > 0.0f)
        return PositiveSide;
    return OnPlane;
}

bool Plane::intersects(const Ray& r, Vector3& hit) const
{
    const float denominator = normal.dotProduct(r.direction);
    // A ray almost parallel to the plane counts as a miss, even when it lies in the plane, and the
    // division below stays away from zero.
    if (Math::abs(denominator) < 0.0001f)
        return false;
    const float t = -(normal.dotProduct(r.origin) + d) / denominator;
    // Written as a negation so that NaN is rejected too; a ray starting on the plane hits at t =
    // 0.
    if (!(t >= 0.0f))
        return false;
    hit = r.origin + r.direction * t;
    return true;
}

// ---------------------------------------------------------------------------- Sphere

bool Sphere::intersects(const Sphere& o) const
{
    const float r = radius + o.radius;
    // Comparing squares saves a root. Touching counts: radii 1 and 2 at distance 3 give 9 >= 9.
    return r * r >= center.squaredDistance(o.center);
}

bool Sphere::intersects(const Plane& p) const
{
    return Math::abs(p.normal.dotProduct(center) + p.d) <= radius;
}

// Solves the quadratic for where the line from a meets the sphere; b only gives the direction. For
// radius 1 at the origin and a at x = -3 looking along +x, B is -6, C is 8 and the discriminant 4,
// so t1 is 2 and hit is at x = -1.
bool Sphere::intersects(const Vector3& a, const Vector3& b, Vector3& hit) const
{
    Vector3 dir = b - a;
    dir.normalize();
    const Vector3 m = a - center;
    const float A = dir.dotProduct(dir);
    const float B = 2.0f * dir.dotProduct(m);
    const float C = m.dotProduct(m) - radius * radius;
    const double discriminant = static_cast<double>(B) * B - 4.0 * A * C;
    // A line that just grazes the sphere has a discriminant near zero and counts as a miss.
    if (discriminant < static_cast<double>(1e-12f))
        return false;
    const double root = std::sqrt(discriminant);
    const double t1 = (-B - root) / (2.0 * A);
    const double t2 = (root - B) / (2.0 * A);
    if (t1 < 0.0 && t2 < 0.0)
        return false;
    hit = a + dir * static_cast<float>(t1);
    return true;
}

bool Sphere::intersects(const Ray& r, Vector3& hit) const
{
    // The far point serves only to give a direction, as the called overload normalizes the
    // difference.
    return intersects(r.origin, r.origin + r.direction * 100000.0f, hit);
}

// ---------------------------------------------------------------------------- Triangle

Triangle::Triangle(const Vector3& a, const Vector3& b, const Vector3& c, int t) : p0(a), p1(b), p2(c), tag(t)
{
    calculate();
}

Triangle::Triangle(const Triangle& o) : p0(o.p0), p1(o.p1), p2(o.p2), tag(o.tag) { calculate(); }

// The plane is derived from the corners, so call this again after changing any of them, or
// pointOnPlane() tests against the old plane.
void Triangle::calculate()
{
    Vector3 n = (p1 - p0).crossProduct(p2 - p0);
    n.normalize();
    plane.normal = n;
    plane.point = p0;
    plane.d = -p0.dotProduct(n);
}

bool Triangle::pointOnPlane(const Vector3& p) const
{
    return Math::abs(plane.normal.dotProduct(p) + plane.d) <= 1e-5f;
}

// Seen from a point inside, the three corners span a full turn, for example 3 × 120 degrees at the
// centre of an equilateral triangle. From outside, or from off the plane, the angles add up to
// less, so no separate plane test is needed.
bool Triangle::pointInside(const Vector3& p) const
{
    Vector3 a = p0 - p, b = p1 - p, c = p2 - p;
    a.normalize();
    b.normalize();
    c.normalize();
    const float sum = Math::acos(a.dotProduct(b)) + Math::acos(b.dotProduct(c)) + Math::acos(c.dotProduct(a));
    return Math::abs(sum - TwoPi) <= 1e-5f;
}

// The Möller–Trumbore test, on corners first moved by m. flip swaps two corners, which reverses
// the winding and so the side that can be hit.
bool Triangle::rayIntersect(const Ray& ray, const Matrix& m, bool flip, Vector3& hit, Vector3& normal) const
{
    const Vector3 dir = ray.direction.normalizedCopy();
    const Vector3 q0 = m * p0;
    const Vector3 q1 = m * (flip ? p2 : p1);
    const Vector3 q2 = m * (flip ? p1 : p2);
    const Vector3 e1 = q1 - q0;
    const Vector3 e2 = q2 - q0;
    const Vector3 pvec = dir.crossProduct(e2);
    const double det = static_cast<double>(e1.x) * pvec.x + static_cast<double>(e1.y) * pvec.y +
                       static_cast<double>(e1.z) * pvec.z;
    // A negative determinant means the ray meets the back of the triangle and one near zero means
    // it runs parallel; both are misses.
    if (det < 1e-7)
        return false;
    const Vector3 tvec = ray.origin - q0;
    const float u = tvec.dotProduct(pvec);
    // u and v are still scaled by det, so they are compared with det instead of 1 and the division
    // waits until a hit is likely.
    if (u < 0.0f || u > det)
        return false;
    const Vector3 qvec = tvec.crossProduct(e1);
    const float v = dir.dotProduct(qvec);
    if (v < 0.0f || u + v > det)
        return false;
    const float t = static_cast<float>(e2.dotProduct(qvec) / det);
    // Mended: the sign of t was not tested, so triangles behind the origin were hit.
    if (t < 0.0f)
        return false;
    hit = ray.origin + dir * t;
    // Not normalized: its length is twice the area of the moved triangle.
    normal = e1.crossProduct(e2);
    return true;
}

// Keeps the hit nearest to the origin. With firstHit it stops at the first triangle hit in list
// order, which need not be the nearest.
bool Triangle::rayIntersectTriangleList(const std::vector<Triangle>& triangles, const Ray& ray, Vector3& hit,
                                        Vector3& normal, Matrix& m, bool flip, bool firstHit)
{
    float best = FLT_MAX;
    Vector3 keptHit, keptNormal;
    bool any = false;
    for (const Triangle& triangle : triangles) {
        Vector3 h, n;
        if (!triangle.rayIntersect(ray, m, flip, h, n))
            continue;
        any = true;
        const float distance = h.squaredDistance(ray.origin);
        if (distance < best) {
            best = distance;
            keptHit = h;
            keptNormal = n;
        }
        if (firstHit)
            break;
    }
    // Both outputs are overwritten even when nothing was hit, so callers have to check the result
    // before using them.
    hit = keptHit;
    normal = keptNormal;
    return any;
}

} // namespace ZylEngine::Math
