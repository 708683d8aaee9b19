#pragma once

#include <vector>

#include "ZylInterface/FillTriangle.h"
#include "ZylInterface/Point2D.h"

namespace ZylInterface {

/// The spline shape of the canvas. For now it offers the fill triangulation of closed outlines
/// (ear clipping over the positions of the points) that the area shapes share.
class Spline2D {
public:
    static std::string getClassNameStatic() { return "ZylInterface.Spline2D"; }

    /// Signed area of the closed outline; positive for counter-clockwise points (y up).
    static float getShapeArea(const std::vector<Point2D>& points);
    /// Inside or on an edge of the triangle (its vertices 1, 2, 3 counter-clockwise).
    static bool insideTriangle(const FillTriangle& triangle, float x, float y);
    /// Whether the corner (V[u], V[v], V[w]) of the first n indices is an ear.
    static bool snip(const std::vector<Point2D>& points, int u, int v, int w, int n, const int* V);
    /// Appends the outline's triangles, counter-clockwise, texture coordinates (0, 0), one
    /// random opaque colour per triangle; false when the outline could not be cut up whole.
    static bool getFillTriangles(const std::vector<Point2D>& points, FillTriangleList& triangles);
};

} // namespace ZylInterface
