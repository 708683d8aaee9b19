// The axis-aligned bounding box and its 124-byte stream form.
#include "ZylEngine/IO/MemoryStream.h"
#include "ZylEngine/Math/AABB.h"
#include "ZylEngine/Math/MathFunctions.h"

#include "support/MathExpect.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>

using ZylEngine::IO::MemoryStream;
using ZylEngine::Math::AABB;
using ZylEngine::Math::Matrix;
using ZylEngine::Math::Plane;
using ZylEngine::Math::Ray;
using ZylEngine::Math::Vector3;
namespace M = ZylEngine::Math;


TEST(MathAABB, EmptyAndExtend)
{
    AABB box;
    // An empty box has its limits inverted, with the minimum at FLT_MAX and the maximum at
    // -FLT_MAX, so the first point added becomes both limits.
    EXPECT_FALSE(box.isValid());
    EXPECT_EQ(box.getMin(), Vector3(FLT_MAX, FLT_MAX, FLT_MAX));
    EXPECT_EQ(box.getMax(), Vector3(-FLT_MAX, -FLT_MAX, -FLT_MAX));
    EXPECT_TRUE(box.getCornersDirty());
    box.extend(Vector3(1, 2, 3));
    EXPECT_TRUE(box.isValid());
    // After a single point, minimum and maximum are equal: the box is valid but has no size.
    EXPECT_TRUE(box.isZero());
    box.extend(Vector3(-1, 5, 3));
    EXPECT_EQ(box.getMin(), Vector3(-1, 2, 3));
    EXPECT_EQ(box.getMax(), Vector3(1, 5, 3));
    AABB other(Vector3(0, 0, 0), Vector3(2, 2, 10));
    // Limits are merged axis by axis: minimum (-1, 2, 3) with (0, 0, 0) gives (-1, 0, 0), and
    // maximum (1, 5, 3) with (2, 2, 10) gives (2, 5, 10).
    box.extend(other);
    EXPECT_EQ(box.getMin(), Vector3(-1, 0, 0));
    EXPECT_EQ(box.getMax(), Vector3(2, 5, 10));
    box.reset();
    EXPECT_FALSE(box.isValid());
}

TEST(MathAABB, EmptyTransformStaysEmpty)
{
    AABB box;
    Matrix m(true);
    m.setPosition(Vector3(1, 2, 3));
    // Moving the inverted limits like real corners would turn them into an ordinary-looking box,
    // so an empty box has to come through unchanged.
    box.transform(m);
    EXPECT_EQ(box.getMin(), Vector3(FLT_MAX, FLT_MAX, FLT_MAX));
    EXPECT_EQ(box.getMax(), Vector3(-FLT_MAX, -FLT_MAX, -FLT_MAX));
}

TEST(MathAABB, CornerOrderAndCache)
{
    AABB box(Vector3(0, 0, 0), Vector3(1, 2, 3));
    // The order is part of the stream form too. Corners 0 to 3 lie at the minimum z and 4 to 7 at
    // the maximum z; corner 0 is the box's minimum and corner 4 its maximum.
    const Vector3 expected[8] = {{0, 0, 0}, {0, 2, 0}, {1, 2, 0}, {1, 0, 0}, {1, 2, 3}, {0, 2, 3}, {0, 0, 3}, {1, 0, 3}};
    const Vector3* c = box.getCorners();
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(c[i], expected[i]) << i;
    // getCorners rebuilds the cache if needed and clears the flag, and move sets it again, so the
    // corners must be fetched anew after a change.
    EXPECT_FALSE(box.getCornersDirty());
    box.move(Vector3(1, 0, 0));
    EXPECT_TRUE(box.getCornersDirty());
    c = box.getCorners();
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(c[i], expected[i] + Vector3(1, 0, 0)) << i;
}

TEST(MathAABB, Measures)
{
    AABB box;
    // The extent is half the size: 1 - 1, 1 - 2 and 1 - 3 give the minimum (0, -1, -2), and the
    // size is twice the extent.
    box.setCenterExtent(Vector3(1, 1, 1), Vector3(1, 2, 3));
    EXPECT_EQ(box.getMin(), Vector3(0, -1, -2));
    EXPECT_EQ(box.getMax(), Vector3(2, 3, 4));
    EXPECT_EQ(box.getSize(), Vector3(2, 4, 6));
    EXPECT_EQ(box.getExtent(), Vector3(1, 2, 3));
    EXPECT_EQ(box.getCenter(), Vector3(1, 1, 1));
    // The amount is applied on every side, so the size grows by 2 on each axis, and shrink(1)
    // takes exactly that back.
    box.expand(1);
    EXPECT_EQ(box.getMin(), Vector3(-1, -2, -3));
    box.shrink(1);
    EXPECT_EQ(box.getMax(), Vector3(2, 3, 4));
    AABB copy(box);
    EXPECT_TRUE(copy.getCornersDirty());
    EXPECT_EQ(copy.getMin(), box.getMin());
    AABB assigned;
    assigned = box;
    EXPECT_EQ(assigned.getMax(), box.getMax());
}

TEST(MathAABB, BoxTestsTable)
{
    const AABB unit(Vector3(0, 0, 0), Vector3(1, 1, 1));
    struct Case { AABB other; bool intersects, contains; };
    // Limits are inclusive: boxes that share a face intersect, and a box contains itself.
    const Case cases[] = {
        {AABB(Vector3(1, 0, 0), Vector3(2, 1, 1)), true, false},   // shared face
        {AABB(Vector3(0, 0, 0), Vector3(1, 1, 1)), true, true},    // itself
        {AABB(Vector3(0.2f, 0.2f, 0.2f), Vector3(0.8f, 0.8f, 0.8f)), true, true},
        {AABB(Vector3(1.1f, 0, 0), Vector3(2, 1, 1)), false, false},
        {AABB(Vector3(-1, -1, -1), Vector3(0.5f, 0.5f, 0.5f)), true, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(unit.intersects(c.other), c.intersects);
        EXPECT_EQ(unit.contains(c.other), c.contains);
    }
    EXPECT_TRUE(unit.pointInside(Vector3(1, 1, 1)));
    EXPECT_FALSE(unit.pointInside(Vector3(1, 1, 1.01f)));
    Matrix shift(true);
    shift.setPosition(Vector3(5, 0, 0));
    // The matrix moves the box the method is called on, not the argument: unit then spans x 5 to
    // 6, which misses 0 to 1 and meets the box in the next check.
    EXPECT_FALSE(unit.intersects(unit, shift));
    EXPECT_TRUE(unit.intersects(AABB(Vector3(5, 0, 0), Vector3(6, 1, 1)), shift));
}

TEST(MathAABB, PlaneTest)
{
    const AABB unit(Vector3(0, 0, 0), Vector3(1, 1, 1));
    EXPECT_TRUE(unit.intersects(Plane(Vector3(0.5f, 0.5f, 0.5f), Vector3(0, 1, 0))));
    EXPECT_FALSE(unit.intersects(Plane(Vector3(0, 2, 0), Vector3(0, 1, 0))));
    EXPECT_TRUE(unit.intersects(Plane(Vector3(0, 1, 0), Vector3(0, 1, 0)))); // touching: corners on it
}

TEST(MathAABB, RayTable)
{
    const AABB unit(Vector3(0, 0, 0), Vector3(1, 1, 1));
    struct Case { Ray ray; bool result; Vector3 hit; };
    const Case cases[] = {
        {Ray(Vector3(-5, 0.5f, 0.5f), Vector3(1, 0, 0)), true, Vector3(0, 0.5f, 0.5f)},
        {Ray(Vector3(5, 0.5f, 0.5f), Vector3(-2, 0, 0)), true, Vector3(1, 0.5f, 0.5f)},
        {Ray(Vector3(0.5f, 5, 0.5f), Vector3(0, -1, 0)), true, Vector3(0.5f, 1, 0.5f)},
        {Ray(Vector3(0.5f, 0.5f, -3), Vector3(0, 0, 1)), true, Vector3(0.5f, 0.5f, 0)},
        {Ray(Vector3(-5, 0.5f, 0.5f), Vector3(-1, 0, 0)), false, Vector3(9, 9, 9)}, // away: untouched
        {Ray(Vector3(-5, 3, 0.5f), Vector3(1, 0, 0)), false, Vector3(0, 3, 0.5f)},    // misses: last candidate
        // Mended: from inside the box the hit is the ray's origin, never a stale value.
        {Ray(Vector3(0.5f, 0.25f, 0.75f), Vector3(1, 0, 0)), true, Vector3(0.5f, 0.25f, 0.75f)},
    };
    for (const Case& c : cases) {
        // Starts at a value no ray here produces, so an untouched hit can be told from a written
        // one. It is compared for misses as well, where it may hold a rejected candidate.
        Vector3 hit(9, 9, 9);
        EXPECT_EQ(unit.intersects(c.ray, hit), c.result);
        EXPECT_EQ(hit, c.hit);
    }
}

TEST(MathAABB, RayInBoxSpace)
{
    const AABB unit(Vector3(0, 0, 0), Vector3(1, 1, 1));
    Matrix m;
    m.buildRotationY(M::HalfPi);
    m.setPosition(Vector3(10, 0, 0));
    // The box in world space spans x 10..11, z -1..0 after the rotation (x -> -z... via row vectors).
    AABB world = unit;
    world.transform(m);
    // The centre is (10.5, 0.5, -0.5), so the ray comes straight down onto the top face. Ray and
    // hit are both in world space, which is why y = 1 is expected.
    const Vector3 target = world.getCenter();
    Vector3 hit;
    ASSERT_TRUE(unit.intersects(Ray(Vector3(target.x, 10, target.z), Vector3(0, -1, 0)), hit, m));
    expectNear(hit, Vector3(target.x, 1, target.z));
    // This ray runs down x = 0, z = 0, along an edge of the box as it stands before the matrix, so
    // a test that ignored the matrix could report a hit.
    EXPECT_FALSE(unit.intersects(Ray(Vector3(0, 10, 0), Vector3(0, -1, 0)), hit, m));
}

TEST(MathAABB, TransformAndSplit)
{
    AABB box(Vector3(0, 0, 0), Vector3(2, 2, 2));
    Matrix m;
    m.buildRotationZ(M::HalfPi);
    m.setPosition(Vector3(1, 0, 0));
    box.transform(m);
    // The rotation takes (x, y) to (y, -x), giving x 0 to 2 and y -2 to 0, and the position then
    // adds 1 to x. The comparison is approximate because the sine and cosine are rounded.
    expectNear(box.getMin(), Vector3(1, -2, 0));
    expectNear(box.getMax(), Vector3(3, 0, 2));
    EXPECT_TRUE(box.getCornersDirty());

    const AABB s(Vector3(0, 0, 0), Vector3(4, 1, 2));
    AABB a, b, c, d;
    // Cuts x and z in half and leaves y whole: x at 2 and z at 1. a and b take the low x half, c
    // and d the high one, and within each pair the second has the high z.
    s.split(a, b, c, d);
    EXPECT_EQ(a.getMin(), Vector3(0, 0, 0));
    EXPECT_EQ(a.getMax(), Vector3(2, 1, 1));
    EXPECT_EQ(b.getMin(), Vector3(0, 0, 1));
    EXPECT_EQ(b.getMax(), Vector3(2, 1, 2));
    EXPECT_EQ(c.getMin(), Vector3(2, 0, 0));
    EXPECT_EQ(c.getMax(), Vector3(4, 1, 1));
    EXPECT_EQ(d.getMin(), Vector3(2, 0, 1));
    EXPECT_EQ(d.getMax(), Vector3(4, 1, 2));
    EXPECT_TRUE(d.getCornersDirty());
}

TEST(MathAABB, StreamFormIs124Bytes)
{
    AABB box(Vector3(0, 0, 0), Vector3(1, 2, 3));
    box.getCorners(); // clean cache
    MemoryStream stream;
    ZylEngine::Base::WriteStream(stream, box);
    // Six floats for the limits (24 bytes) and eight corners of three floats (96) make 120. The
    // dirty flag is at byte 120, and the form ends at 124.
    ASSERT_EQ(stream.getSize(), 124);
    const char* raw = stream.getData();
    float f[30];
    std::memcpy(f, raw, sizeof(f));
    EXPECT_EQ(f[0], 0.0f);
    EXPECT_EQ(f[4], 2.0f);  // max y
    EXPECT_EQ(f[5], 3.0f);  // max z
    // Corner n starts at float 6 + 3n, so the y of corner 1 is f[10] and the x of corner 7 is
    // f[27].
    EXPECT_EQ(f[6 + 3 * 1 + 1], 2.0f); // corner 1 y
    EXPECT_EQ(f[6 + 3 * 7 + 0], 1.0f); // corner 7 x
    EXPECT_EQ(raw[120], 0);

    // A stored box with a clean flag keeps its stored corners until it is changed.
    MemoryStream edited(raw, 124);
    float fake = 42.0f;
    // Byte 24 comes right after the six limit floats. The altered value disagrees with the limits,
    // so it reveals whether the corners were read or recomputed.
    std::memcpy(edited.getData() + 24, &fake, 4); // corner 0 x
    edited.seek(0);
    AABB read;
    ZylEngine::Base::ReadStream(edited, read);
    EXPECT_EQ(read.getMin(), Vector3(0, 0, 0));
    EXPECT_EQ(read.getMax(), Vector3(1, 2, 3));
    EXPECT_FALSE(read.getCornersDirty());
    EXPECT_EQ(read.getCorners()[0].x, 42.0f);
    // Even a move by zero marks the corners dirty, so the next getCorners rebuilds them from the
    // limits and 42 gives way to 0.
    read.move(Vector3(0, 0, 0));
    EXPECT_EQ(read.getCorners()[0].x, 0.0f);

    // Dirty flag round trip.
    AABB dirty(Vector3(1, 1, 1), Vector3(2, 2, 2));
    MemoryStream s2;
    ZylEngine::Base::WriteStream(s2, dirty);
    EXPECT_EQ(s2.getData()[120], 1);
    s2.seek(0);
    AABB back;
    ZylEngine::Base::ReadStream(s2, back);
    // Checked before getCorners, which would clear the flag.
    EXPECT_TRUE(back.getCornersDirty());
    EXPECT_EQ(back.getCorners()[4], Vector3(2, 2, 2));
}
