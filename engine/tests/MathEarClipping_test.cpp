// Ear clipping of dense and degenerate outlines: the triangles tile the polygon the points make.
#include "ZylEngine/Math/EarClipping.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

using ZylEngine::Math::Vector2;
namespace EarClipping = ZylEngine::Math::EarClipping;

namespace {

/// Twice the signed area of the triangle, from the points as stored (float) in double precision.
double twiceArea(const Vector2& a, const Vector2& b, const Vector2& c)
{
    return (double(b.x) - a.x) * (double(c.y) - a.y) - (double(b.y) - a.y) * (double(c.x) - a.x);
}

double polygonArea(const std::vector<Vector2>& points)
{
    double twice = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        const Vector2& a = points[i];
        const Vector2& b = points[(i + 1) % points.size()];
        twice += double(a.x) * b.y - double(b.x) * a.y;
    }
    return twice / 2;
}

/// n points round a ring of the given radius (a function of the angle), counter-clockwise or not.
std::vector<Vector2> ring(int n, bool clockwise, const std::function<double(double)>& radius)
{
    std::vector<Vector2> points;
    for (int i = 0; i < n; ++i) {
        const double angle = (clockwise ? -2.0 : 2.0) * M_PI * double(i) / double(n);
        points.emplace_back(float(radius(angle) * std::cos(angle)), float(radius(angle) * std::sin(angle)));
    }
    return points;
}

/// The square from (0, 0) to (side, side), counter-clockwise, each side cut into `steps` equal
/// pieces at whole coordinates: runs of exactly collinear corners.
std::vector<Vector2> square(int side, int steps)
{
    std::vector<Vector2> points;
    const float step = float(side / steps);
    for (int i = 0; i < steps; ++i)
        points.emplace_back(float(i) * step, 0.0f);
    for (int i = 0; i < steps; ++i)
        points.emplace_back(float(side), float(i) * step);
    for (int i = 0; i < steps; ++i)
        points.emplace_back(float(side) - float(i) * step, float(side));
    for (int i = 0; i < steps; ++i)
        points.emplace_back(0.0f, float(side) - float(i) * step);
    return points;
}

double sevenLobes(double angle) { return 400.0 * (1.0 + 0.3 * std::sin(7.0 * angle)); }

} // namespace

TEST(MathEarClipping, DenseOutlinesAreCutWhole)
{
    // Outlines of 160,000 points (the fill of a spline of 20,000 handles) lie a few hundredths of
    // a unit apart, where float coordinates are rounded to a few hundred-thousandths: many
    // corners turn the wrong way by rounding or not at all. All are simple polygons all the
    // same, which n - 2 triangles tile: every one counter-clockwise, their areas adding up to
    // the polygon's, points inside covered once and points outside not at all.
    struct Case {
        std::string name;
        std::vector<Vector2> outline;
        std::vector<Vector2> inside, outside;
    };
    const Case cases[] = {
        {"seven-lobed ring of 160,000 points", ring(160000, false, sevenLobes), {{1.7f, -2.9f}, {0.0f, 270.3f}},
         {{0.0f, 285.0f}, {515.0f, 120.0f}}},
        {"clockwise seven-lobed ring of 160,000 points", ring(160000, true, sevenLobes), {{1.7f, -2.9f}}, {{0.0f, 285.0f}}},
        {"square with 2,000 collinear corners on each side", square(8000, 2000), {{17.3f, 7981.9f}, {4001.1f, 3999.7f}},
         {{8000.5f, 1.5f}}},
        {"square with every corner given twice",
         {{0, 0}, {0, 0}, {10, 0}, {10, 0}, {10, 10}, {10, 10}, {0, 10}, {0, 10}},
         {{0.3f, 9.1f}, {9.9f, 0.2f}},
         {{10.5f, 5.0f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t n = c.outline.size();
        const double area = std::fabs(polygonArea(c.outline));
        std::vector<std::array<int, 3>> triangles;
        const bool whole = EarClipping::triangulate(c.outline, [&](int p, int q, int r) { triangles.push_back({p, q, r}); });
        EXPECT_TRUE(whole);
        EXPECT_EQ(triangles.size(), n - 2);
        double sum = 0;
        size_t clockwise = 0;
        for (const auto& t : triangles) {
            const double twice = twiceArea(c.outline[size_t(t[0])], c.outline[size_t(t[1])], c.outline[size_t(t[2])]);
            clockwise += twice < 0 ? 1 : 0;
            sum += twice / 2;
        }
        EXPECT_EQ(clockwise, 0u);
        EXPECT_NEAR(sum, area, 1e-9 * area);
        const auto covering = [&](const Vector2& p) {
            int count = 0;
            for (const auto& t : triangles)
                count += EarClipping::insideTriangle(c.outline[size_t(t[0])], c.outline[size_t(t[1])],
                                                     c.outline[size_t(t[2])], p.x, p.y)
                             ? 1
                             : 0;
            return count;
        };
        for (const Vector2& p : c.inside)
            EXPECT_EQ(covering(p), 1) << "at " << p.x << ", " << p.y;
        for (const Vector2& p : c.outside)
            EXPECT_EQ(covering(p), 0) << "at " << p.x << ", " << p.y;
    }
}
