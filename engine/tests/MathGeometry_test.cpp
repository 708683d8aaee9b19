// Plane, Ray, Sphere and Triangle.
#include "ZylEngine/Math/MathFunctions.h"
#include "ZylEngine/Math/Plane.h"
#include "ZylEngine/Math/Ray.h"
#include "ZylEngine/Math/Sphere.h"
#include "ZylEngine/Math/Triangle.h"

#include <gtest/gtest.h>

#include <vector>

using ZylEngine::Math::Matrix;
using ZylEngine::Math::Plane;
using ZylEngine::Math::Ray;
using ZylEngine::Math::Sphere;
using ZylEngine::Math::Triangle;
using ZylEngine::Math::Vector3;

// Checks the hit tests of rays against planes, spheres and triangles, and what they leave in their
// output arguments. A triangle builds its plane from its corners, and the winding of those corners
// decides which side is the front. The ray tests then depend on that normal, on the sign of the
// distance t along the ray and on the flip flag. Many cases preset hit to (9, 9, 9), a value no
// hit gives, so that a miss can be seen to leave it untouched.
TEST(MathGeometry, RayPoint)
{
    const Ray r(Vector3(1, 2, 3), Vector3(0, 0, 2));
    // The direction is not normalised, so t counts lengths of it: 3 + 2 * 1.5 = 6.
    EXPECT_EQ(r.getPoint(1.5f), Vector3(1, 2, 6));
    EXPECT_EQ(Ray().origin, Vector3());
}

TEST(MathGeometry, PlaneBasics)
{
    const Plane p(Vector3(0, 5, 0), Vector3(0, 1, 0));
    // d is minus the dot product of normal and point, so a distance is normal · point + d: for y =
    // 7 that is 7 - 5 = 2.
    EXPECT_EQ(p.d, -5.0f);
    EXPECT_EQ(p.getSide(Vector3(3, 5, 3)), Plane::OnPlane);
    EXPECT_EQ(p.getSide(Vector3(0, 6, 0)), Plane::PositiveSide);
    EXPECT_EQ(p.getSide(Vector3(0, 4, 0)), Plane::NegativeSide);
    EXPECT_EQ(p.getDistance(Vector3(0, 7, 0)), 2.0);
    EXPECT_TRUE(p.isFrontFacingTo(Vector3(0, -1, 0)));
    // A direction at right angles to the normal still counts as front facing.
    EXPECT_TRUE(p.isFrontFacingTo(Vector3(1, 0, 0)));
    EXPECT_FALSE(p.isFrontFacingTo(Vector3(0, 1, 0)));
    // The edges (2, 0, 0) and (0, 2, 0) have the cross product (0, 0, 4), which is brought to unit
    // length. Swapping two points would turn the normal round.
    const Plane q(Vector3(0, 0, 0), Vector3(2, 0, 0), Vector3(0, 2, 0));
    EXPECT_EQ(q.normal, Vector3(0, 0, 1));
    EXPECT_EQ(q.d, 0.0f);
    Plane z;
    EXPECT_EQ(z.normal, Vector3());
    EXPECT_EQ(z.d, 0.0f);
}

TEST(MathGeometry, PlaneRayTable)
{
    // The plane is hit from both sides: from y = 0 at t = 5, and from y = 10 with step -2 at t =
    // 2.5. A slope of 0.00005 is taken as parallel, though the lines would meet at t = 100000.
    const Plane p(Vector3(0, 5, 0), Vector3(0, 1, 0));
    struct Case { Ray ray; bool result; Vector3 hit; };
    const Case cases[] = {
        {Ray(Vector3(1, 0, 1), Vector3(0, 1, 0)), true, Vector3(1, 5, 1)},
        {Ray(Vector3(1, 10, 1), Vector3(0, -2, 0)), true, Vector3(1, 5, 1)},
        {Ray(Vector3(1, 0, 1), Vector3(1, 0.00005f, 0)), false, Vector3(9, 9, 9)}, // parallel
        {Ray(Vector3(1, 0, 1), Vector3(0, -1, 0)), false, Vector3(9, 9, 9)},       // away (t < 0)
    };
    for (const Case& c : cases) {
        Vector3 hit(9, 9, 9);
        EXPECT_EQ(p.intersects(c.ray, hit), c.result);
        EXPECT_EQ(hit, c.hit);
    }
}

TEST(MathGeometry, Spheres)
{
    const Sphere a(Vector3(0, 0, 0), 1);
    // Spheres that just touch intersect: the centres are 2 apart and the radii add up to 2.
    EXPECT_TRUE(a.intersects(Sphere(Vector3(2, 0, 0), 1)));
    EXPECT_FALSE(a.intersects(Sphere(Vector3(2.0001f, 0, 0), 1)));
    EXPECT_EQ(Sphere(Vector3(), 3).radiusSquared(), 9.0f);
    const Sphere s(Vector3(0, 5, 0), 1);
    EXPECT_TRUE(s.intersects(Plane(Vector3(0, 5, 0), Vector3(0, 1, 0))));
    EXPECT_FALSE(s.intersects(Plane(Vector3(0, 7, 0), Vector3(0, 1, 0))));

    Vector3 hit;
    EXPECT_TRUE(a.intersects(Vector3(-5, 0, 0), Vector3(-4, 0, 0), hit)); // the line, not the segment
    EXPECT_NEAR(hit.x, -1.0f, 1e-5f);
    // The roots are t = -1 and t = 1. The smaller one is reported even though it lies behind the
    // start, so callers starting inside a sphere get the point at their back.
    EXPECT_TRUE(a.intersects(Vector3(0, 0, 0), Vector3(1, 0, 0), hit)); // inside: the nearer root
    EXPECT_NEAR(hit.x, -1.0f, 1e-5f);
    EXPECT_FALSE(a.intersects(Vector3(5, 0, 0), Vector3(6, 0, 0), hit)); // both roots behind
    EXPECT_FALSE(a.intersects(Vector3(-5, 2, 0), Vector3(5, 2, 0), hit)); // misses
    EXPECT_TRUE(a.intersects(Ray(Vector3(0, -5, 0), Vector3(0, 1, 0)), hit));
    EXPECT_NEAR(hit.y, -1.0f, 1e-5f);
}

TEST(MathGeometry, TriangleBasics)
{
    const Triangle t(Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0), 7);
    EXPECT_EQ(t.plane.normal, Vector3(0, 0, 1));
    EXPECT_EQ(t.plane.d, 0.0f);
    EXPECT_EQ(t.tag, 7);
    EXPECT_TRUE(t.pointInside(Vector3(0.25f, 0.25f, 0)));
    EXPECT_FALSE(t.pointInside(Vector3(1, 1, 0)));
    // The plane test has a small tolerance and ignores the edges: (5, 5) is far outside the
    // triangle.
    EXPECT_TRUE(t.pointOnPlane(Vector3(5, 5, 0.000001f)));
    EXPECT_FALSE(t.pointOnPlane(Vector3(5, 5, 0.001f)));
    // The corner sum is multiplied by 0.3333, not divided by 3, so the expected value must be
    // written the same way.
    EXPECT_EQ(t.getCenter(), Vector3(1, 1, 0) * 0.3333f);
    // Copies must carry the plane and the tag along with the corners, since the ray tests read the
    // plane.
    const Triangle copy(t);
    EXPECT_EQ(copy.tag, 7);
    EXPECT_EQ(copy.plane.normal, Vector3(0, 0, 1));
    Triangle assigned;
    assigned = t;
    EXPECT_EQ(assigned.p1, Vector3(1, 0, 0));
    const Triangle zero;
    EXPECT_EQ(zero.tag, 0);
    EXPECT_EQ(zero.plane.normal, Vector3());
}

TEST(MathGeometry, TriangleRayTable)
{
    const Triangle t(Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0), 7);
    // The length of the direction does not move the hit: step -3 meets the same point as step -1.
    // With flip set, the side that was the front is rejected. The point (0.9, 0.9) is outside
    // because its coordinates add up to more than 1.
    struct Case { Ray ray; bool flip; bool result; Vector3 hit; };
    const Case cases[] = {
        {Ray(Vector3(0.25f, 0.25f, 1), Vector3(0, 0, -1)), false, true, Vector3(0.25f, 0.25f, 0)},
        {Ray(Vector3(0.25f, 0.25f, 1), Vector3(0, 0, -3)), false, true, Vector3(0.25f, 0.25f, 0)},
        {Ray(Vector3(0.25f, 0.25f, 1), Vector3(0, 0, -1)), true, false, Vector3(9, 9, 9)}, // back face
        // Mended: a triangle behind the ray's origin (t = -1) is not reported.
        {Ray(Vector3(0.25f, 0.25f, -1), Vector3(0, 0, -1)), false, false, Vector3(9, 9, 9)},
        {Ray(Vector3(0.9f, 0.9f, 1), Vector3(0, 0, -1)), false, false, Vector3(9, 9, 9)},   // outside
        {Ray(Vector3(0.25f, 0.25f, 1), Vector3(1, 0, 0)), false, false, Vector3(9, 9, 9)},  // parallel
    };
    for (const Case& c : cases) {
        Vector3 hit(9, 9, 9), normal(9, 9, 9);
        EXPECT_EQ(t.rayIntersect(c.ray, Matrix(true), c.flip, hit, normal), c.result);
        EXPECT_EQ(hit, c.hit);
        if (c.result) {
            EXPECT_EQ(normal, Vector3(0, 0, 1));
        }
    }
    // In the space of a matrix: the triangle moved down by 2.
    Matrix m(true);
    m.setPosition(Vector3(0, 0, -2));
    Vector3 hit, normal;
    EXPECT_TRUE(t.rayIntersect(Ray(Vector3(0.25f, 0.25f, 1), Vector3(0, 0, -1)), m, false, hit, normal));
    // The hit comes back in the space of the ray, with the matrix applied, not in the triangle's
    // own space.
    EXPECT_EQ(hit, Vector3(0.25f, 0.25f, -2));
}

TEST(MathGeometry, TriangleList)
{
    Matrix id(true);
    Vector3 hit(9, 9, 9), normal(9, 9, 9);
    // Unlike a miss on a single triangle, a list without a hit overwrites hit and normal with
    // zero.
    EXPECT_FALSE(Triangle::rayIntersectTriangleList({}, Ray(Vector3(), Vector3(0, 0, 1)), hit, normal, id, false, false));
    EXPECT_EQ(hit, Vector3());
    EXPECT_EQ(normal, Vector3());

    // The farther triangle comes first, so the nearest hit and the first hit in list order give
    // different answers.
    std::vector<Triangle> list = {
        Triangle(Vector3(0, 0, -5), Vector3(1, 0, -5), Vector3(0, 1, -5), 1),
        Triangle(Vector3(0, 0, -2), Vector3(1, 0, -2), Vector3(0, 1, -2), 2),
        Triangle(Vector3(0, 0, 3), Vector3(1, 0, 3), Vector3(0, 1, 3), 3), // behind the origin
    };
    const Ray ray(Vector3(0.25f, 0.25f, 0), Vector3(0, 0, -1));
    EXPECT_TRUE(Triangle::rayIntersectTriangleList(list, ray, hit, normal, id, false, false));
    EXPECT_EQ(hit, Vector3(0.25f, 0.25f, -2)); // the nearest, not the one behind
    EXPECT_TRUE(Triangle::rayIntersectTriangleList(list, ray, hit, normal, id, false, true));
    EXPECT_EQ(hit, Vector3(0.25f, 0.25f, -5)); // the first hit in list order
}

// The 2D canvas hit test: a ray from z 1 straight down onto the z = 0 plane, where strokes and
// fills lie counter-clockwise in a y-up frame; a clockwise (mirrored) triangle is a back face.
TEST(MathGeometry, CanvasRayHitsCounterClockwiseTrianglesOnly)
{
    const Ray ray(Vector3(2, 1, 1), Vector3(0, 0, -5));
    const Triangle counterClockwise(Vector3(0, 0, 0), Vector3(10, 0, 0), Vector3(0, 10, 0));
    const Triangle clockwise(Vector3(0, 0, 0), Vector3(0, 10, 0), Vector3(10, 0, 0));
    Vector3 hit, normal;
    // ASSERT stops the test on a miss, because the next lines read hit. The ray reaches z = 0 at t
    // = 0.2.
    ASSERT_TRUE(counterClockwise.rayIntersect(ray, Matrix(true), false, hit, normal));
    EXPECT_FLOAT_EQ(hit.x, 2);
    EXPECT_FLOAT_EQ(hit.y, 1);
    EXPECT_NEAR(hit.z, 0, 1e-6);
    // Swapping two corners turns the normal to -z, the same way the ray runs, so the triangle
    // shows its back.
    EXPECT_FALSE(clockwise.rayIntersect(ray, Matrix(true), false, hit, normal));
    EXPECT_FALSE(counterClockwise.rayIntersect(Ray(Vector3(12, 12, 1), Vector3(0, 0, -5)), Matrix(true), false, hit,
                                               normal));
}
