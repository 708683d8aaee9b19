#pragma once

#include <functional>
#include <vector>

#include "ZylEngine/Math/Vector2.h"

namespace ZylEngine::Math::EarClipping {

/// Signed area of the closed outline (last point joined to the first); positive for
/// counter-clockwise points when y grows upwards.
float area(const std::vector<Vector2>& contour);

/// Inside or on an edge of the counter-clockwise triangle a, b, c (worked out in double precision).
bool insideTriangle(const Vector2& a, const Vector2& b, const Vector2& c, float x, float y);

/// Whether the corner (V[u], V[v], V[w]) of the first n entries of the index array is an ear:
/// a corner turning left (its cross product, worked out in double precision, above zero)
/// holding none of the other n - 3 points.
bool snip(const std::vector<Vector2>& contour, int u, int v, int w, int n, const int* V);

/// Cuts the simple outline into n - 2 triangles, each handed to `emit` as three indices into
/// the contour in counter-clockwise order. Corners that make no turn (collinear or repeated
/// points) are cut off as triangles of no area once no other ear is left. False for fewer than
/// 3 points, for an outline of no area (all on one line) and when no ear is found within
/// 2 x the remaining count of attempts (a self-crossing outline); the triangles emitted until
/// then stay emitted.
bool triangulate(const std::vector<Vector2>& contour, const std::function<void(int, int, int)>& emit);

} // namespace ZylEngine::Math::EarClipping
