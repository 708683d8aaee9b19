// Rectangle.
#include "ZylEngine/Math/Rectangle.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>

using ZylEngine::Math::Rectangle;
using ZylEngine::Math::Vector2;

TEST(MathRectangle, StoredOrderDiffersFromConstructorOrder)
{
    const Rectangle r(10, 20, 110, 70);
    EXPECT_EQ(r.left, 10.0f);
    EXPECT_EQ(r.right, 110.0f);
    EXPECT_EQ(r.top, 20.0f);
    EXPECT_EQ(r.bottom, 70.0f);
    float raw[4];
    // The copy below fills raw completely only while the rectangle is exactly four floats.
    static_assert(sizeof(Rectangle) == sizeof(raw));
    std::memcpy(raw, &r, sizeof(raw));
    EXPECT_EQ(raw[0], 10.0f); // left
    EXPECT_EQ(raw[1], 110.0f); // right
    EXPECT_EQ(raw[2], 20.0f); // top
    EXPECT_EQ(raw[3], 70.0f); // bottom
    EXPECT_EQ(r.getWidth(), 100.0f);
    EXPECT_EQ(r.getHeight(), 50.0f);
    EXPECT_EQ(r.getPosition(), Vector2(10, 20));
    EXPECT_EQ(r.getSize(), Vector2(100, 50));
    // The centre is the mean of opposite edges: (10 + 110) / 2 and (20 + 70) / 2.
    EXPECT_EQ(r.getCenter(), Vector2(60, 45));
    EXPECT_TRUE(Rectangle().isZero());
}

TEST(MathRectangle, Positioning)
{
    Rectangle r(10, 20, 110, 70);
    // Moving keeps the size, so right and bottom follow to 100 and 50.
    r.setPosition(0, 0);
    EXPECT_EQ(r, Rectangle(0, 0, 100, 50));
    Rectangle a = r;
    // resize adds to the current size, 100 + 5 by 50 + 5, while setSize below replaces it.
    a.resize(5, 5);
    EXPECT_EQ(a, Rectangle(0, 0, 105, 55));
    a = r;
    a.setSize(5, 5);
    EXPECT_EQ(a, Rectangle(0, 0, 5, 5));
    a = r;
    a.setPosition(Vector2(1, 2));
    EXPECT_EQ(a, Rectangle(1, 2, 101, 52));
    a.setXPosition(0);
    EXPECT_EQ(a, Rectangle(0, 2, 100, 52));
    a.setYPosition(0);
    EXPECT_EQ(a, Rectangle(0, 0, 100, 50));
    a.translate(1, 1);
    a.translate(Vector2(1, 1));
    EXPECT_EQ(a, Rectangle(2, 2, 102, 52));
    a.setWidth(10);
    a.setHeight(20);
    EXPECT_EQ(a, Rectangle(2, 2, 12, 22));
    // Scaling multiplies the size and holds left and top: 10 · 2 puts right at 22, and 20 · 0.5
    // puts bottom at 12.
    a.scale(2, 0.5f);
    EXPECT_EQ(a, Rectangle(2, 2, 22, 12));
    // Every edge moves out by 1, so width and height each grow by 2.
    a.expand(1);
    EXPECT_EQ(a, Rectangle(1, 1, 23, 13));
    a.shrink(1);
    EXPECT_EQ(a, Rectangle(2, 2, 22, 12));
    // The size becomes 1 by 1, then grows by (1, 2) to 2 by 3, which puts right at 4 and bottom at
    // 5.
    a.setSize(Vector2(1, 1));
    a.resize(Vector2(1, 2));
    EXPECT_EQ(a, Rectangle(2, 2, 4, 5));
}

TEST(MathRectangle, ValidateAndExtend)
{
    Rectangle v(110, 70, 10, 20);
    // Swaps the edges of each axis that are in the wrong order.
    v.validate();
    EXPECT_EQ(v, Rectangle(10, 20, 110, 70));
    Rectangle n;
    // The null rectangle is inside out, so the first point wins every minimum and maximum and
    // becomes all four edges. Starting from zero would pull the origin into the bounds.
    n.resetNull();
    EXPECT_EQ(n.left, FLT_MAX);
    EXPECT_EQ(n.right, -FLT_MAX);
    n.extend(Vector2(3, 4));
    EXPECT_EQ(n, Rectangle(3, 4, 3, 4));
    n.extend(Vector2(1, 8));
    EXPECT_EQ(n, Rectangle(1, 4, 3, 8));
    n.extend(Rectangle(-1, -1, 0, 0));
    EXPECT_EQ(n, Rectangle(-1, -1, 3, 8));
    n.resetZero();
    EXPECT_TRUE(n.isZero());
}

TEST(MathRectangle, IntersectTable)
{
    struct Case { Rectangle a, b, expected; };
    // Rectangles that only share an edge give the zero rectangle, not a strip of zero width at x =
    // 10. Identical inputs come back unchanged.
    const Case cases[] = {
        {Rectangle(0, 0, 10, 10), Rectangle(5, 5, 20, 20), Rectangle(5, 5, 10, 10)},
        {Rectangle(0, 0, 10, 10), Rectangle(10, 0, 20, 10), Rectangle()},  // touching
        {Rectangle(), Rectangle(), Rectangle()},                           // equal: a copy
        {Rectangle(0, 0, 10, 10), Rectangle(0, 0, 10, 10), Rectangle(0, 0, 10, 10)},
        {Rectangle(0, 0, 10, 10), Rectangle(2, 3, 4, 5), Rectangle(2, 3, 4, 5)},
        {Rectangle(0, 0, 10, 10), Rectangle(20, 20, 30, 30), Rectangle()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.a.intersect(c.b), c.expected);
}

TEST(MathRectangle, PointInsideAndSums)
{
    const Rectangle r(0, 0, 10, 10);
    // Points on the right and bottom edges count as inside, just like those on the left and top.
    EXPECT_TRUE(r.pointInside(10, 10));
    EXPECT_TRUE(r.pointInside(Vector2(0, 0)));
    EXPECT_FALSE(r.pointInside(10.01f, 5));
    // The sum adds edge to edge, 10 + 3 = 13 and 10 + 4 = 14; it is not the union of the two.
    Rectangle s = r + Rectangle(1, 2, 3, 4);
    EXPECT_EQ(s, Rectangle(1, 2, 13, 14));
    s += Rectangle(1, 1, 1, 1);
    EXPECT_EQ(s, Rectangle(2, 3, 14, 15));
    EXPECT_NE(s, r);
}
