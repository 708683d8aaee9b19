#include "ZylInterface/Spline2D.h"

#include "ZylEngine/Math/EarClipping.h"
#include "ZylEngine/Math/RandomGenerator.h"

using ZylEngine::Math::Color;
using ZylEngine::Math::Vector2;
namespace EarClipping = ZylEngine::Math::EarClipping;

namespace ZylInterface {

namespace {

std::vector<Vector2> positionsOf(const std::vector<Point2D>& points)
{
    std::vector<Vector2> positions;
    positions.reserve(points.size());
    for (const Point2D& point : points)
        positions.push_back(point.getPosition());
    return positions;
}

} // namespace

float Spline2D::getShapeArea(const std::vector<Point2D>& points) { return EarClipping::area(positionsOf(points)); }

bool Spline2D::insideTriangle(const FillTriangle& triangle, float x, float y)
{
    return EarClipping::insideTriangle(triangle.vertices[0].position, triangle.vertices[1].position,
                                       triangle.vertices[2].position, x, y);
}

bool Spline2D::snip(const std::vector<Point2D>& points, int u, int v, int w, int n, const int* V)
{
    return EarClipping::snip(positionsOf(points), u, v, w, n, V);
}

bool Spline2D::getFillTriangles(const std::vector<Point2D>& points, FillTriangleList& triangles)
{
    const std::vector<Vector2> positions = positionsOf(points);
    ZylEngine::Math::RandomGenerator random;
    return EarClipping::triangulate(positions, [&](int a, int b, int c) {
        const float blue = random.randomFloat();
        const float green = random.randomFloat();
        const float red = random.randomFloat();
        const Color color(red, green, blue, 1.0f);
        const Vector2 none(0.0f, 0.0f);
        triangles.emplace_back(new FillTriangle({positions[size_t(a)], none, color}, {positions[size_t(b)], none, color},
                                                {positions[size_t(c)], none, color}));
    });
}

} // namespace ZylInterface
