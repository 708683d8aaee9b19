// Canvas points, their tessellation and stroke tangents, and the fill triangulation.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "ZylEngine/Math/EarClipping.h"

#include "ZylInterface/Point2D.h"
#include "ZylInterface/Spline2D.h"

using namespace ZylInterface;
using ZylEngine::Math::Color;
using ZylEngine::Math::Vector2;

namespace {

// Builds points that differ in position alone: size 1, opaque white, mode EndPoint. The spline
// test relies on these values when it works out the midpoint between two of them.
std::vector<Point2D> pointsAt(const std::vector<Vector2>& positions)
{
    std::vector<Point2D> points;
    for (const Vector2& p : positions)
        points.emplace_back(p, 1.0f, Color(1, 1, 1, 1), Point2D::EndPoint);
    return points;
}

} // namespace

// Each case runs calculateTangents over a whole outline, which writes its results into the points,
// and then checks the one point named by index.
TEST(CanvasGeometry, TangentsAndMitreScalars)
{
    struct Case {
        const char* name;
        std::vector<Vector2> positions;
        // True joins the last point to the first, so that point 0 also has a previous neighbour.
        bool closed;
        size_t index;
        // The value is perpendicular to the stroke: a direction (x, y) gives (y, -x), so a run to
        // the right gives (0, -1). At a corner the two perpendiculars are added and normalised:
        // (0, -1) and (1, 0) give (0.70711, -0.70711).
        Vector2 tangent;
        // The expected values fit 1 + 0.41421 * (1 - d), where d is the dot product of the two
        // unit directions: 1 for a straight run, 1.41421 for a right angle and 1.82843 for a
        // reversal. The reversal stays finite, although its two perpendiculars cancel out to (0,
        // 0).
        float scalar;
    };
    const Case cases[] = {
        {"straight run", {{0, 0}, {10, 0}, {20, 0}}, false, 1, {0, -1}, 1.0f},
        {"open start", {{0, 0}, {10, 0}, {20, 0}}, false, 0, {0, -1}, 1.0f},
        {"open end", {{0, 0}, {10, 0}, {10, 10}}, false, 2, {1, 0}, 1.0f},
        {"right angle", {{0, 0}, {10, 0}, {10, 10}}, false, 1, {0.70711f, -0.70711f}, 1.41421f},
        {"reversal", {{0, 0}, {10, 0}, {0, 0}}, false, 1, {0, 0}, 1.82843f},
        {"closed square corner", {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true, 0, {-0.70711f, -0.70711f}, 1.41421f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Point2D> points = pointsAt(c.positions);
        Point2D::calculateTangents(points, c.closed);
        EXPECT_NEAR(points[c.index].getTangent().x, c.tangent.x, 1e-4);
        EXPECT_NEAR(points[c.index].getTangent().y, c.tangent.y, 1e-4);
        EXPECT_NEAR(points[c.index].getTangentScalar(), c.scalar, 1e-4);
    }
}

// One subdivision puts a single point halfway between the two given ones, so each field of out[1]
// is the mean of its neighbours: size (1 + 3) / 2 = 2, red and alpha (1 + 0) / 2 = 0.5.
TEST(CanvasGeometry, PointSplinesInterpolateEveryStrokeField)
{
    PointSpline spline;
    spline.mPoints = pointsAt({{0, 0}, {10, 0}});
    spline.mPoints[1].setSize(3);
    spline.mPoints[1].setColor(Color(0, 0, 1, 0));
    const auto& out = spline.tessellate(1);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_FLOAT_EQ(out[1].getSize(), 2.0f);
    EXPECT_FLOAT_EQ(out[1].getColor().r, 0.5f);
    EXPECT_FLOAT_EQ(out[1].getColor().a, 0.5f);
    EXPECT_FLOAT_EQ(out[1].getPressure(), 1.0f);
    // The inserted point is a FreeHandle although both of its neighbours are EndPoints, while the
    // first given point keeps its mode. That tells given points from computed ones.
    EXPECT_EQ(out[1].getHandleMode(), Point2D::FreeHandle);
    EXPECT_EQ(out[0].getHandleMode(), Point2D::EndPoint);
}

TEST(CanvasGeometry, PointValuesAndModeTexts)
{
    Point2D point(Vector2(1, 2), 3, Color(1, 0, 0, 1), Point2D::LeftHandle);
    ZylEngine::Tools::ValueMap values;
    point.writeToValueMap(values);
    std::vector<std::string> keys;
    for (const auto& [key, value] : values)
        keys.push_back(key);
    // The handle mode is not among the written keys. The point written was a LeftHandle, and the
    // one read back still has the FreeHandle it was constructed with.
    EXPECT_EQ(keys, (std::vector<std::string>{"color", "position", "pressure", "size"}));
    Point2D read;
    read.readFromValueMap(values);
    EXPECT_EQ(read.getPosition(), Vector2(1, 2));
    EXPECT_EQ(read.getSize(), 3.0f);
    EXPECT_EQ(read.getHandleMode(), Point2D::FreeHandle);

    // Letter case is ignored when a mode is read. An unknown text and a number outside the
    // enumeration both fall back to FreeHandle.
    EXPECT_EQ(Point2D::convertStringToHandleMode("ENDPOINT"), Point2D::EndPoint);
    EXPECT_EQ(Point2D::convertStringToHandleMode("corner"), Point2D::FreeHandle);
    EXPECT_EQ(Point2D::convertHandleModeToString(Point2D::PointHandleMode(7)), "FreeHandle");
    EXPECT_EQ(Point2D::convertHandleModeToString(Point2D::RightHandle), "RightHandle");
}

TEST(CanvasGeometry, EarClippingOfOutlines)
{
    // The corners of each triangle, as indices of the outline, in the order the ears are cut.
    struct Case {
        const char* name;
        std::vector<Vector2> outline;
        bool result;
        std::vector<std::array<size_t, 3>> triangles;
    };
    // An outline of n corners gives n - 2 triangles: 2 for a square, 4 for the L. The index
    // triples run counter-clockwise even where the outline is clockwise: 0, 3, 2 of the second
    // square is (0, 0), (10, 0), (10, 10). Outlines without area return false and leave the list
    // empty.
    const Case cases[] = {
        {"square counter-clockwise", {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true, {{3, 0, 1}, {1, 2, 3}}},
        {"square clockwise", {{0, 0}, {0, 10}, {10, 10}, {10, 0}}, true, {{0, 3, 2}, {2, 1, 0}}},
        {"concave L",
         {{0, 0}, {20, 0}, {20, 10}, {10, 10}, {10, 20}, {0, 20}},
         true,
         {{0, 1, 2}, {3, 4, 5}, {0, 2, 3}, {3, 5, 0}}},
        {"collinear", {{0, 0}, {5, 0}, {10, 0}}, false, {}},
        {"two points", {{0, 0}, {5, 0}}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FillTriangleList triangles;
        const std::vector<Point2D> points = pointsAt(c.outline);
        EXPECT_EQ(Spline2D::getFillTriangles(points, triangles), c.result);
        // Has to stop the test on a mismatch, because the loop below uses t to index both lists.
        ASSERT_EQ(triangles.size(), c.triangles.size());
        for (size_t t = 0; t < triangles.size(); ++t)
            for (size_t k = 0; k < 3; ++k)
                EXPECT_EQ(triangles[t]->vertices[k].position, c.outline[c.triangles[t][k]]) << t << " " << k;
        for (const auto& triangle : triangles) {
            // The corners are turned back into points because getShapeArea takes an outline. Its
            // result is positive for a counter-clockwise one.
            std::vector<Point2D> corners;
            for (const auto& vertex : triangle->vertices) {
                corners.emplace_back(vertex.position, 1.0f, Color(), Point2D::FreeHandle);
                EXPECT_EQ(vertex.texCoord, Vector2(0, 0));
                EXPECT_EQ(vertex.color.a, 1.0f);
                EXPECT_EQ(vertex.color, triangle->vertices[0].color);
            }
            EXPECT_GT(Spline2D::getShapeArea(corners), 0.0f);
            // A triangle's own first corner counts as inside it.
            EXPECT_TRUE(Spline2D::insideTriangle(*triangle, corners[0].getPosition().x, corners[0].getPosition().y));
        }
    }
}

TEST(CanvasGeometry, EarClippingCutsLargeOutlinesWhole)
{
    // Wavy rings of 40,000 points (the outline of 5,000 handles), both ways round and with a
    // notch cut deep into them: n - 2 counter-clockwise triangles that tile the outline's area.
    for (const bool clockwise : {false, true}) {
        SCOPED_TRACE(clockwise ? "clockwise" : "counter-clockwise");
        const int n = 40000;
        std::vector<Vector2> outline;
        for (int i = 0; i < n; ++i) {
            // A negative angle walks the ring the other way round and mirrors its shape, so the
            // size of the area stays the same.
            const double angle = (clockwise ? -2.0 : 2.0) * M_PI * double(i) / double(n);
            double radius = 400.0 * (1.0 + 0.3 * std::sin(7.0 * angle));
            // The first ten of every 1000 points are pulled in to a tenth of their radius, which
            // makes 40 narrow notches. They give the outline many reflex corners, where no ear can
            // be cut.
            if (i % 1000 < 10)
                radius *= 0.1;
            outline.emplace_back(float(radius * std::cos(angle)), float(radius * std::sin(angle)));
        }
        // Signed and unsigned sums both match the outline's area: the triangles turn the same
        // way and do not overlap.
        size_t count = 0;
        double area = 0.0, unsigned_area = 0.0;
        const bool whole = ZylEngine::Math::EarClipping::triangulate(outline, [&](int a, int b, int c) {
            const Vector2 &p = outline[size_t(a)], &q = outline[size_t(b)], &r = outline[size_t(c)];
            // Half the cross product of two edges, positive for a counter-clockwise triangle: (0,
            // 0), (10, 0), (10, 10) gives 0.5 * (10 * 10 - 0 * 10) = 50. It is computed in double
            // because 39,998 pieces are summed.
            const double piece = 0.5 * ((double(q.x) - p.x) * (double(r.y) - p.y) - (double(q.y) - p.y) * (double(r.x) - p.x));
            area += piece;
            unsigned_area += std::abs(piece);
            ++count;
        });
        EXPECT_TRUE(whole);
        EXPECT_EQ(count, size_t(n - 2));
        // The absolute value lets one expectation serve both directions, since the triangles come
        // out counter-clockwise either way.
        const double expected = std::abs(ZylEngine::Math::EarClipping::area(outline));
        EXPECT_NEAR(area, expected, 1e-4 * expected);
        // A triangle turned the wrong way would lower the signed sum but raise this one, so the
        // two can agree with the outline only together.
        EXPECT_NEAR(unsigned_area, expected, 1e-4 * expected);
    }
}
