#pragma once

#include <vector>

#include "ZylEngine/Base/RefCounted.h"
#include "ZylEngine/Math/Vector2.h"
#include "ZylGraphics/Brush/GlyphTriangle.h"
#include "ZylGraphics/Brush/Spline.h"
#include "ZylGraphics/Brush/SplineFontPoint.h"

namespace ZylGraphics {

class Brush;

using SplineFontSpline = Spline<SplineFontPoint>;

/// A character of a spline font: closed outlines that are subdivided into smooth polygons
/// and cut into triangles by ear clipping. The triangles are cached until an outline changes.
class SplineFontGlyph : public ZylEngine::Base::RefCounted {
public:
    SplineFontGlyph() = default;
    ~SplineFontGlyph() override = default;

    void addSpline(const SplineFontSpline& spline);
    const std::vector<SplineFontSpline>& getSplines() const { return mSplines; }

    /// The triangles, rebuilt first when an outline changed.
    const std::vector<GlyphTriangle>& getTriangleList() const;
    /// Draws the triangles through the brush's triangle batch at corner x scale + position.
    void draw(Brush& brush, const ZylEngine::Math::Vector2& position, float scale) const;

    /// Appends the ear-clipped triangles of the polygon; false for fewer than 3 points or a
    /// polygon that cannot be cut up (the triangles found so far stay).
    static bool process(const std::vector<ZylEngine::Math::Vector2>& contour, std::vector<GlyphTriangle>& triangles);
    /// Signed area, positive for counter-clockwise points in a y-up frame.
    static float area(const std::vector<ZylEngine::Math::Vector2>& contour);
    /// Inside or on an edge of a counter-clockwise triangle.
    static bool insideTriangle(const GlyphTriangle& triangle, float x, float y);

private:
    void updateTriangleList() const;
    void addSplineTriangles(const SplineFontSpline& spline) const;

    mutable std::vector<SplineFontSpline> mSplines;
    mutable bool mDirty = true;
    mutable std::vector<GlyphTriangle> mTriangles;
};

} // namespace ZylGraphics
