/*
 * Turns an ordered ring of handles into a closed outline, then into fill triangles and a line.
 * getOutline runs one closed curve through the handles or, once there is an anchor (EndPoint),
 * cuts the ring into segments at the anchors; onBuildRenderOperations feeds that one outline to
 * both styles. Polygon2DHandles draws the editing overlay through the shared buildHandleOverlay.
 */
#include "ZylInterface/Polygon2D.h"

#include <algorithm>

#include "HandleOverlay.h"
#include "ZylInterface/OrderedTable.h"

using ZylEngine::Math::Color;
using ZylEngine::Tools::ValueMap;

namespace ZylInterface {

void* Polygon2D::factory(const ValueMap&) { return new Polygon2D(); }

std::vector<Point2D> Polygon2D::getOutline() const
{
    std::vector<std::string> ids;
    // Order entries without a handle are dropped first, since the at() calls below would throw for
    // them.
    for (const std::string& id : entriesOf(mHandleOrder))
        if (mHandles.count(id))
            ids.push_back(id);
    std::vector<Point2D> outline;
    const auto firstAnchor = std::find_if(ids.begin(), ids.end(), [&](const std::string& id) {
        return mHandles.at(id)->getHandleMode() == Point2D::EndPoint;
    });
    if (firstAnchor == ids.end()) {
        // One closed curve through every handle.
        PointSpline curve;
        for (const std::string& id : ids)
            curve.mPoints.push_back(*mHandles.at(id));
        if (curve.mPoints.size() < 2)
            return outline;
        curve.mClosed = true;
        return curve.tessellate(curve.mPoints.size() <= 2 ? 0 : 3);
    }
    // Mended: with anchors every segment used to be closed on itself, so the outline ran back
    // and forth between anchors. The walk now starts at the first anchor and returns to it.
    std::rotate(ids.begin(), firstAnchor, ids.end());
    // Repeating the first anchor closes the ring. With anchors A and B, the order c1 A c2 B is
    // rotated to A c2 B c1 and becomes A c2 B c1 A, which splits into A c2 B and B c1 A.
    ids.push_back(ids.front());
    SegmentList segments;
    getSplineSegments(ids, segments);
    for (size_t i = 0; i < segments.size(); ++i) {
        const std::vector<Point2D>& points = segments[i].tessellate(segments[i].mPoints.size() < 3 ? 0 : 3);
        // Each later segment begins at the anchor where the one before it ended, so its first
        // point is left out to avoid a double.
        outline.insert(outline.end(), points.begin() + (i == 0 ? 0 : 1), points.end());
    }
    return outline;
}

void Polygon2D::onBuildRenderOperations(const LineStyleMap& lineStyles, LineStyle* defaultLineStyle,
                                        const FillStyleMap& fillStyles, FillStyle* defaultFillStyle,
                                        CanvasResourceProvider* provider)
{
    const std::vector<Point2D> outline = getOutline();
    if (FillStyle* style = getFillStyle(fillStyles, defaultFillStyle, provider)) {
        std::vector<Point2D> area = outline;
        // The ring's end repeats its start, which would give the triangle cutter the same corner
        // twice: A B C A is cut as A B C. The line further down still gets the full outline, so
        // its stroke runs back to the start.
        if (area.size() > 1 && area.back().getPosition() == area.front().getPosition())
            area.pop_back();
        FillTriangleList triangles;
        if (area.size() >= 3)
            buildFillTriangles(area, triangles);
        buildFillStyle(*style, triangles);
    }
    if (LineStyle* style = getLineStyle(lineStyles, defaultLineStyle, provider))
        buildLineStyle(*style, outline, false, false, false, std::string(), "0");
}

void* Polygon2DHandles::factory(const ValueMap&) { return new Polygon2DHandles(); }

void Polygon2DHandles::onBuildRenderOperations(const LineStyleMap&, LineStyle*, const FillStyleMap&, FillStyle*,
                                               CanvasResourceProvider*)
{
    if (!mPolygon)
        return;
    HandleOverlayLook look;
    // The offsets here are fixed, whereas Spline2DHandles multiplies its own by a scale. The pens
    // are used in pairs: control polygon, curve, then stems.
    look.pens = {{{Color(1, 1, 1, 0.5f), 0, 0.5f}, {Color(0, 0.25f, 1, 0.5f), 0, 0.25f},
                 {Color(0, 0, 0, 0.5f), 0, 0.5f}, {Color(1, 1, 1, 1), 0, 0.25f},
                 {Color(1, 1, 1, 1), 0.5f, 0.125f}, {Color(1, 0.8f, 0, 1), 0, 0}}};
    look.radii = {1.5f, 1.0f, 0.5f, 0.5f};
    look.stemFromLastLeftHandle = false;
    // The empty list means that no marker is drawn as selected.
    buildHandleOverlay(*mPolygon, look, {}, mRenderOperations);
}

} // namespace ZylInterface
