/*
 * Turns the spline outlines of a glyph into triangles and draws them. Adding an outline marks the
 * triangle list as out of date, and the next getTriangleList() call, which draw() also makes,
 * rebuilds the whole list. Each outline is tessellated, cut by ear clipping and appended to that
 * list. The rebuild happens inside const methods, so even a read can change the object.
 */
#include "ZylGraphics/Brush/SplineFontGlyph.h"

#include "ZylGraphics/Brush/Brush.h"
#include "ZylEngine/Core.h"
#include "ZylEngine/Math/EarClipping.h"
#include "ZylEngine/Services/LogService.h"

#include <string>

using ZylEngine::Math::Color;
using ZylEngine::Math::Vector2;

namespace ZylGraphics {

void SplineFontGlyph::addSpline(const SplineFontSpline& spline)
{
    mSplines.push_back(spline);
    mDirty = true;
}

const std::vector<GlyphTriangle>& SplineFontGlyph::getTriangleList() const
{
    // Callers get a reference to the cached list itself, so its contents change with the first
    // read after addSpline().
    if (mDirty)
        updateTriangleList();
    return mTriangles;
}

void SplineFontGlyph::updateTriangleList() const
{
    mTriangles.clear();
    for (const SplineFontSpline& spline : mSplines)
        addSplineTriangles(spline);
    mDirty = false;
}

void SplineFontGlyph::addSplineTriangles(const SplineFontSpline& spline) const
{
    // The tessellation runs on a copy, so the stored outline stays as it was added.
    SplineFontSpline outline(spline);
    const std::vector<SplineFontPoint>& points = outline.tessellate();
    std::vector<Vector2> contour;
    contour.reserve(points.size());
    for (const SplineFontPoint& point : points)
        contour.push_back(point.position);
    // A closed outline repeats its first point at the end; the repeated corner would sit on
    // every ear that touches it and leave the last piece of the polygon uncut.
    if (contour.size() > 1 && contour.front() == contour.back())
        contour.pop_back();
    // Mended: an outline that could not be cut whole (one crossing itself) was drawn in part
    // without a word. Built once per change of the glyph, so said once.
    const size_t before = mTriangles.size();
    // A contour of fewer than three points or without area has no triangles to lose, so it fails
    // without a warning. One of n points cuts into n - 2 triangles, so 6 points make 4.
    if (!process(contour, mTriangles) && contour.size() >= 3 && area(contour) != 0.0f) {
        ZylEngine::Core* core = ZylEngine::Core::GetPointer();
        auto* log = core ? dynamic_cast<ZylEngine::Services::LogService*>(core->findService("LogService")) : nullptr;
        if (log)
            log->write("A glyph outline of " + std::to_string(contour.size()) +
                           " points could not be cut into triangles whole (it crosses itself); " +
                           std::to_string(mTriangles.size() - before) + " of its " +
                           std::to_string(contour.size() - 2) + " triangles are drawn.",
                       ZylEngine::Services::Warning, "ZylGraphics", "SplineFontGlyph", "getTriangleList");
    }
}

float SplineFontGlyph::area(const std::vector<Vector2>& contour) { return ZylEngine::Math::EarClipping::area(contour); }

bool SplineFontGlyph::insideTriangle(const GlyphTriangle& t, float x, float y)
{
    return ZylEngine::Math::EarClipping::insideTriangle(t.a, t.b, t.c, x, y);
}

// Triangles are appended as they are cut, so those made before a failure stay in the list.
bool SplineFontGlyph::process(const std::vector<Vector2>& contour, std::vector<GlyphTriangle>& triangles)
{
    return ZylEngine::Math::EarClipping::triangulate(contour, [&](int a, int b, int c) {
        triangles.emplace_back(contour[size_t(a)], contour[size_t(b)], contour[size_t(c)]);
    });
}

void SplineFontGlyph::draw(Brush& brush, const Vector2& position, float scale) const
{
    const std::vector<GlyphTriangle>& triangles = getTriangleList();
    const Vector2 none(0.0f, 0.0f);
    const Color white(1.0f, 1.0f, 1.0f, 1.0f);
    brush.beginTriangles();
    for (const GlyphTriangle& t : triangles) {
        // The corners go out as a, c, b, which turns the winding round from that of the list.
        // Scaling comes before the move: 10 at scale 2 and position 100 gives 120.
        brush.addTriangleVertex(t.a * scale + position, none, white);
        brush.addTriangleVertex(t.c * scale + position, none, white);
        brush.addTriangleVertex(t.b * scale + position, none, white);
    }
    brush.endTriangles();
}

} // namespace ZylGraphics
