// Vector2, Vector3, Vector4.
#include "ZylEngine/Math/Vector2.h"
#include "ZylEngine/Math/Vector3.h"
#include "ZylEngine/Math/Vector4.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <vector>

using ZylEngine::Math::Vector2;
using ZylEngine::Math::Vector2LexicalLess;
using ZylEngine::Math::Vector3;
using ZylEngine::Math::Vector3LexicalLess;
using ZylEngine::Math::Vector4;

TEST(MathVector, DefaultsAndConstruction)
{
    EXPECT_EQ(Vector2(), Vector2(0, 0));
    EXPECT_EQ(Vector3(), Vector3(0, 0, 0));
    EXPECT_EQ(Vector4(), Vector4(0, 0, 0, 0));
    // The missing z becomes 0.
    EXPECT_EQ(Vector3(Vector2(1, 2)), Vector3(1, 2, 0));
    Vector3 v;
    v.set(1, 2, 3);
    EXPECT_EQ(v, Vector3(1, 2, 3));
    Vector4 w;
    w.set(1, 2, 3, 4);
    EXPECT_EQ(w, Vector4(1, 2, 3, 4));
    // Each vector is exactly its four-byte components with no padding. An added member or virtual
    // function changes the size and fails here at compile time.
    static_assert(sizeof(Vector2) == 8 && sizeof(Vector3) == 12 && sizeof(Vector4) == 16);
}

TEST(MathVector, NormalizeThreshold)
{
    struct Case { Vector3 in, out; };
    // The second and third rows have lengths of 1e-7 and about 7.1e-8. Vectors that short come
    // back unchanged instead of being scaled to length 1, which also keeps the zero vector from
    // being divided by zero. Row four has length 5, so (3, 0, 4) becomes (0.6, 0, 0.8).
    const Case cases[] = {
        {Vector3(0, 0, 0), Vector3(0, 0, 0)},
        {Vector3(1e-7f, 0, 0), Vector3(1e-7f, 0, 0)},
        {Vector3(5e-8f, 5e-8f, 0), Vector3(5e-8f, 5e-8f, 0)},
        {Vector3(3, 0, 4), Vector3(0.6f, 0, 0.8f)},
        {Vector3(0, -2, 0), Vector3(0, -1, 0)},
    };
    for (const Case& c : cases) {
        // normalize() changes the object it is called on, so it works on a copy and c.in stays
        // intact for normalizedCopy() below.
        Vector3 v = c.in;
        // The returned reference must be the object itself, so that calls can be chained.
        EXPECT_EQ(&v.normalize(), &v);
        EXPECT_EQ(v, c.out);
        EXPECT_EQ(c.in.normalizedCopy(), c.out);
    }
    Vector2 z(0, 0);
    EXPECT_EQ(z.normalize(), Vector2(0, 0));
    EXPECT_EQ(Vector2(3, 4).normalize(), Vector2(0.6f, 0.8f));
    Vector4 q(0, 0, 0, 2);
    q.normalize();
    EXPECT_EQ(q, Vector4(0, 0, 0, 1));
    EXPECT_EQ(Vector4(1e-8f, 0, 0, 0).normalizedCopy(), Vector4(1e-8f, 0, 0, 0));
}

TEST(MathVector, ZeroLength)
{
    // isZeroLength() has a tolerance: a length of 1e-7 still counts as zero, 1e-5 no longer does.
    EXPECT_TRUE(Vector3(1e-7f, 0, 0).isZeroLength());
    EXPECT_FALSE(Vector3(1e-5f, 0, 0).isZeroLength());
    EXPECT_TRUE(Vector3().isZero());
    // isZero() has to look at the components themselves: 1e-30 squared underflows to 0 in a float,
    // so a test on the squared length would call this vector zero.
    EXPECT_FALSE(Vector3(0, 0, 1e-30f).isZero());
    EXPECT_TRUE(Vector4().isZero());
}

TEST(MathVector, ComparisonsFollowEachTypesComponentRule)
{
    // For Vector2 one smaller component is enough. Here x decides (1 < 2) and in the next line y
    // does (0 < 5), so each of the two vectors is less than the other.
    EXPECT_TRUE(Vector2(1, 5) < Vector2(2, 0));
    EXPECT_TRUE(Vector2(2, 0) < Vector2(1, 5));
    // For Vector3 every component has to be smaller. The equal z of 1 makes < false, while <=
    // accepts it.
    EXPECT_FALSE(Vector3(1, 5, 1) < Vector3(2, 6, 1));
    EXPECT_TRUE(Vector3(1, 5, 1) <= Vector3(2, 6, 1));
    EXPECT_TRUE(Vector3(3, 7, 2) > Vector3(2, 6, 1));
    EXPECT_TRUE(Vector3(2, 6, 1) >= Vector3(2, 6, 1));
    // NaN is unequal even to itself, so == must be false and != true for the same components.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(Vector2(nan, 0) == Vector2(nan, 0));
    EXPECT_TRUE(Vector3(nan, 0, 0) != Vector3(nan, 0, 0));
}

TEST(MathVector, LexicalComparatorsAreStrictWeakOrderings)
{
    // The operators above are not orderings; containers and sorting use these instead.
    std::vector<Vector2> v2 = {{2, 0}, {1, 5}, {1, 2}, {0, 9}};
    // Ordering goes by x first and by y among equal x, which puts {1, 2} before {1, 5}.
    std::sort(v2.begin(), v2.end(), Vector2LexicalLess());
    const std::vector<Vector2> sorted2 = {{0, 9}, {1, 2}, {1, 5}, {2, 0}};
    EXPECT_EQ(v2, sorted2);
    // A map treats two keys as one when neither is less than the other. With operator< the equal z
    // would make (1, 5, 1) and (2, 6, 1) one key; the comparator keeps them apart, and the third
    // assignment overwrites the first.
    std::map<Vector3, int, Vector3LexicalLess> map;
    map[Vector3(1, 5, 1)] = 1;
    map[Vector3(2, 6, 1)] = 2;
    map[Vector3(1, 5, 1)] = 3;
    EXPECT_EQ(map.size(), 2u);
    EXPECT_EQ(map[Vector3(1, 5, 1)], 3);
    // A strict ordering never puts a value before itself.
    EXPECT_FALSE(Vector3LexicalLess()(Vector3(1, 1, 1), Vector3(1, 1, 1)));
}

TEST(MathVector, Vector2Operations)
{
    Vector2 v(1, 2);
    v.translate(2, 3);
    EXPECT_EQ(v, Vector2(3, 5));
    EXPECT_EQ(Vector2(3, 4).length(), 5.0f);
    EXPECT_EQ(Vector2(3, 4).squaredLength(), 25.0f);
    EXPECT_EQ(Vector2(1, 1).distance(Vector2(4, 5)), 5.0f);
    EXPECT_EQ(Vector2(1, 1).squaredDistance(Vector2(4, 5)), 25.0f);
    EXPECT_EQ(Vector2(1, 2).dot(Vector2(3, 4)), 11.0f);
    Vector2 s(3, 4);
    // The length goes from 5 to 10, so both components double.
    s.setLength(10);
    EXPECT_EQ(s, Vector2(6, 8));
    // Reflection at the normal (0, 1) turns the sign of y and keeps the length of 5.
    const Vector2 r = Vector2(3, 4).reflect(Vector2(0, 1));
    EXPECT_NEAR(r.x, 3.0f, 1e-5f);
    EXPECT_NEAR(r.y, -4.0f, 1e-5f);
    EXPECT_NEAR(r.length(), 5.0f, 1e-5f);
    Vector2 l(10, 10);
    // The factor is the weight of the vector's own value: 1 keeps (10, 10), 0 replaces it with the
    // argument.
    l.lerp(Vector2(0, 0), 1.0f);
    EXPECT_EQ(l, Vector2(10, 10));
    l.lerp(Vector2(0, 0), 0.0f);
    EXPECT_EQ(l, Vector2(0, 0));
    l.lerp(Vector2(0, 0), Vector2(10, 20), 0.5f);
    EXPECT_EQ(l, Vector2(5, 10));
    EXPECT_EQ(Vector2(1, 2) * 2.0f, Vector2(2, 4));
    EXPECT_EQ(Vector2(1, 2) * Vector2(3, 4), Vector2(3, 8));
    EXPECT_EQ(Vector2(3, 8) / Vector2(3, 4), Vector2(1, 2));
    // += returns acc itself, so the chained -= changes acc and not a temporary: (1, 1) to (2, 3)
    // to (2, 2).
    Vector2 acc(1, 1);
    (acc += Vector2(1, 2)) -= Vector2(0, 1);
    EXPECT_EQ(acc, Vector2(2, 2));
}

TEST(MathVector, DistanceToSegmentTable)
{
    struct Case { Vector2 p, a, b; float squared; };
    // Beyond the ends the nearest point is the end itself: from (13, 4) to b = (10, 0) that gives
    // 9 + 16 = 25, where the endless line would give 16. When a equals b, the distance to that one
    // point counts.
    const Case cases[] = {
        {Vector2(5, 3), Vector2(0, 0), Vector2(10, 0), 9.0f},  // above the middle
        {Vector2(-3, 4), Vector2(0, 0), Vector2(10, 0), 25.0f}, // before a
        {Vector2(13, 4), Vector2(0, 0), Vector2(10, 0), 25.0f}, // beyond b
        {Vector2(3, 4), Vector2(0, 0), Vector2(0, 0), 25.0f},   // degenerate segment
        {Vector2(0, 0), Vector2(-1, 1), Vector2(1, 1), 1.0f},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(c.p.getDistanceToLineSquared(c.a, c.b), c.squared);
        EXPECT_FLOAT_EQ(c.p.getDistanceToLine(c.a, c.b), std::sqrt(c.squared));
    }
}

TEST(MathVector, Vector3Operations)
{
    // x cross y gives +z; swapping the operands would turn the sign.
    EXPECT_EQ(Vector3(1, 0, 0).crossProduct(Vector3(0, 1, 0)), Vector3(0, 0, 1));
    EXPECT_EQ(Vector3(1, 2, 3).dotProduct(Vector3(4, 5, 6)), 32.0f);
    EXPECT_EQ(Vector3(1, 2, 3) % Vector3(4, 5, 6), 32.0f);
    EXPECT_EQ(Vector3(2, 3, 6).length(), 7.0f);
    EXPECT_EQ(Vector3(2, 3, 6).squaredLength(), 49.0f);
    EXPECT_EQ(Vector3(0, 0, 0).distance(Vector3(2, 3, 6)), 7.0f);
    EXPECT_EQ(Vector3(0, 0, 0).squaredDistance(Vector3(2, 3, 6)), 49.0f);
    EXPECT_EQ(Vector3(0, 0, 0).midpoint(Vector3(2, 4, 6)), Vector3(1, 2, 3));
    Vector3 s(2, 3, 6);
    s.setLength(14);
    EXPECT_EQ(s, Vector3(4, 6, 12));
    Vector3 l;
    // The factor is the weight of the second argument: a quarter of (2, 4, 8) is (0.5, 1, 2).
    l.lerp(Vector3(0, 0, 0), Vector3(2, 4, 8), 0.25f);
    EXPECT_EQ(l, Vector3(0.5f, 1, 2));
    l.lerp(Vector3(0, 0, 0), 0.5f);
    EXPECT_EQ(l, Vector3(0.25f, 0.5f, 1));
    // The components 1, 2 and 3 are at most 1 away from 2, and the tolerance includes its limit.
    // With 0.5 the outer two fail.
    EXPECT_TRUE(Vector3(1, 2, 3).fuzzyCompare(2, 1));
    EXPECT_FALSE(Vector3(1, 2, 3).fuzzyCompare(2, 0.5f));
    // The angle is measured from +z towards +x, so +x is a quarter turn and +z is 0.
    EXPECT_FLOAT_EQ(Vector3(1, 0, 0).getYRotation(), 1.5707964f);
    EXPECT_FLOAT_EQ(Vector3(0, 0, 1).getYRotation(), 0.0f);
    // Straight up is a negative quarter turn.
    EXPECT_FLOAT_EQ(Vector3(0, 1, 0).getXRotation(), -1.5707964f);
    EXPECT_EQ(-Vector3(1, -2, 3), Vector3(-1, 2, -3));
    EXPECT_EQ(Vector3(1, 2, 3) / 2.0f, Vector3(0.5f, 1, 1.5f));
    EXPECT_EQ(Vector3(1, 2, 3) * Vector3(2, 2, 2), Vector3(2, 4, 6));
    EXPECT_EQ(Vector3(2, 4, 6) / Vector3(2, 2, 2), Vector3(1, 2, 3));
    Vector3 m(1, 2, 3);
    const Vector3 copy = (m *= Vector3(2, 3, 4));
    EXPECT_EQ(copy, Vector3(2, 6, 12));
    EXPECT_EQ(m, Vector3(2, 6, 12));
    m /= Vector3(2, 3, 4);
    EXPECT_EQ(m, Vector3(1, 2, 3));
    m *= 2.0f;
    m /= 4.0f;
    EXPECT_EQ(m, Vector3(0.5f, 1, 1.5f));
    m += Vector3(0.5f, 0, 0.5f);
    m -= Vector3(0, 1, 0);
    EXPECT_EQ(m, Vector3(1, 0, 2));
}

TEST(MathVector, Vector4Operations)
{
    // The vector is read as a line from (x, y) to (z, w), and direction does not matter. The last
    // case is the other diagonal of the same square and must not match.
    EXPECT_TRUE(Vector4(0, 0, 1, 1).lineMatch(Vector4(1, 1, 0, 0)));
    EXPECT_TRUE(Vector4(0, 0, 1, 1).lineMatch(Vector4(0, 0, 1, 1)));
    EXPECT_FALSE(Vector4(0, 0, 1, 1).lineMatch(Vector4(1, 0, 0, 1)));
    EXPECT_EQ(Vector4(1, 1, 1, 1).length(), 2.0f);
    EXPECT_EQ(Vector4(0, 0, 0, 0).distance(Vector4(1, 1, 1, 1)), 2.0f);
    EXPECT_EQ(Vector4(1, 2, 3, 4) + Vector4(1, 1, 1, 1), Vector4(2, 3, 4, 5));
    EXPECT_EQ(Vector4(1, 2, 3, 4) - Vector4(1, 1, 1, 1), Vector4(0, 1, 2, 3));
    EXPECT_EQ(Vector4(1, 2, 3, 4) * 2.0f, Vector4(2, 4, 6, 8));
    Vector4 v(1, 2, 3, 4);
    v += Vector4(1, 1, 1, 1);
    v -= Vector4(0, 0, 0, 1);
    // The steps give (2, 3, 4, 5), then (2, 3, 4, 4), then the doubled result.
    v *= 2.0f;
    EXPECT_EQ(v, Vector4(4, 6, 8, 8));
}
