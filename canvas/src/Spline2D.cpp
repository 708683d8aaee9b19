/*
 * Keeps a curve as a table of handles plus a separate order of their IDs, and turns it into lines,
 * fills and an editing overlay. The order is split at its anchors (EndPoint) into segments, which
 * are tessellated and joined into one outline for both styles. A LeftHandle stands just before its
 * anchor in the order and a RightHandle just after it; moving, deleting and changing modes rely on
 * that. Table and order have to change together, and edits flag the shape dirty so that it is
 * built again.
 */
#include "ZylInterface/Spline2D.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "CanvasSupport.h"
#include "HandleOverlay.h"
#include "ZylEngine/IO/MemoryStream.h"
#include "ZylEngine/Math/EarClipping.h"
#include "ZylEngine/Math/RandomGenerator.h"
#include "ZylEngine/Platform/Guid.h"
#include "ZylInterface/OrderedTable.h"
#include "ZylInterface/PenLineStyleRenderer.h"

using ZylEngine::Math::Color;
using ZylEngine::Math::Vector2;
using ZylEngine::Tools::getValueFromMap;
using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::ValueList;
using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;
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

// Appends to the list and does not clear it. When the cutter returns false, the triangles it
// delivered until then stay in the list, and buildFillTriangles counts them for its warning.
bool Spline2D::getFillTriangles(const std::vector<Point2D>& points, FillTriangleList& triangles)
{
    const std::vector<Vector2> positions = positionsOf(points);
    ZylEngine::Math::RandomGenerator random;
    return EarClipping::triangulate(positions, [&](int a, int b, int c) {
        // Each draw has its own statement to fix the order of the random numbers; as arguments of
        // one call they could be evaluated in any order.
        const float blue = random.randomFloat();
        const float green = random.randomFloat();
        const float red = random.randomFloat();
        const Color color(red, green, blue, 1.0f);
        const Vector2 none(0.0f, 0.0f);
        triangles.emplace_back(new FillTriangle({positions[size_t(a)], none, color}, {positions[size_t(b)], none, color},
                                                {positions[size_t(c)], none, color}));
    });
}

// Returns true only if the whole outline was cut. The warning is given once and armed again by the
// next success, so a shape that is rebuilt often does not flood the log. A simple outline of n
// points makes n - 2 triangles, 4 for 6 points; callers make sure of at least 3 points, as the
// subtraction is unsigned.
bool Spline2D::buildFillTriangles(const std::vector<Point2D>& outline, FillTriangleList& triangles)
{
    const size_t before = triangles.size();
    if (getFillTriangles(outline, triangles)) {
        mFillCutWarned = false;
        return true;
    }
    // An outline of no area (all on one line) has nothing to fill.
    if (!mFillCutWarned && getShapeArea(outline) != 0.0f) {
        mFillCutWarned = true;
        Support::logWarning("The fill's outline of " + std::to_string(outline.size()) +
                                " points could not be cut into triangles whole (it crosses itself); " +
                                std::to_string(triangles.size() - before) + " of its " +
                                std::to_string(outline.size() - 2) + " triangles are drawn.",
                            getClassName(), "buildRenderOperations");
    }
    return false;
}

// The shape

void* Spline2D::factory(const ValueMap&) { return new Spline2D(); }

// The pointer is borrowed from the table and lasts only while something holds the handle. An
// unknown ID gives null, where getHandle throws.
Point2D* Spline2D::findHandle(const std::string& id) const
{
    const auto found = mHandles.find(id);
    return found == mHandles.end() ? nullptr : found->second.get();
}

Point2D* Spline2D::getHandle(const std::string& id) const
{
    Point2D* point = findHandle(id);
    if (!point)
        throw std::out_of_range("invalid map<K, T> key");
    return point;
}

// A null point is replaced by a default one, and an empty ID by a fresh GUID. The ID actually used
// is returned, which is the only way for the caller to learn a generated one.
std::string Spline2D::addHandle(Point2D* point, const std::string& wanted)
{
    RefPointer<Point2D> held(point ? point : new Point2D());
    const std::string id = wanted.empty() ? ZylEngine::Platform::Guid::generateString() : wanted;
    mHandles[id] = held;
    mHandleOrder.addBack(id);
    flagDirty();
    return id;
}

std::string Spline2D::insertHandleBefore(const std::string& existingID, Point2D* point, const std::string& wanted)
{
    // Mended: the point was stored before the order was asked, so a missing ID left it in the
    // table without an order entry. The order is changed first now.
    RefPointer<Point2D> held(point ? point : new Point2D());
    const std::string id = wanted.empty() ? ZylEngine::Platform::Guid::generateString() : wanted;
    mHandleOrder.addBefore(id, existingID);
    mHandles[id] = held;
    flagDirty();
    return id;
}

std::string Spline2D::insertHandleAfter(const std::string& existingID, Point2D* point, const std::string& wanted)
{
    RefPointer<Point2D> held(point ? point : new Point2D());
    const std::string id = wanted.empty() ? ZylEngine::Platform::Guid::generateString() : wanted;
    // As in insertHandleBefore, the order comes first, so a throw for an unknown neighbour leaves
    // the table alone.
    mHandleOrder.addAfter(id, existingID);
    mHandles[id] = held;
    flagDirty();
    return id;
}

// An empty result means either that the ID is first or that it is not in the order at all. Callers
// pass it on to findHandle and treat a null there as having no neighbour. Each call copies and
// searches the whole order.
std::string Spline2D::getHandleIDBefore(const std::string& id) const
{
    const std::vector<std::string> ids = entriesOf(mHandleOrder);
    const auto found = std::find(ids.begin(), ids.end(), id);
    return found == ids.end() || found == ids.begin() ? std::string() : *(found - 1);
}

std::string Spline2D::getHandleIDAfter(const std::string& id) const
{
    const std::vector<std::string> ids = entriesOf(mHandleOrder);
    const auto found = std::find(ids.begin(), ids.end(), id);
    return found == ids.end() || found + 1 == ids.end() ? std::string() : *(found + 1);
}

void Spline2D::getSplineSegments(SegmentList& segments) const { getSplineSegments(entriesOf(mHandleOrder), segments); }

// An anchor closes one segment and opens the next, so it appears in both. With anchors A, B and D,
// the order A c1 c2 B D gives A c1 c2 B and B D. The points are copied, so work on a segment does
// not touch the handles.
void Spline2D::getSplineSegments(const std::vector<std::string>& ids, SegmentList& segments) const
{
    PointSpline current;
    for (const std::string& id : ids) {
        const Point2D* point = findHandle(id);
        if (!point)
            continue; // an order entry without a handle has no place on the curve
        current.mPoints.push_back(*point);
        // The size test keeps an anchor at the very start from closing a segment that holds
        // nothing but itself.
        if (current.mPoints.size() > 1 && point->getHandleMode() == Point2D::EndPoint) {
            segments.push_back(current);
            current.mPoints.clear();
            current.mPoints.push_back(*point);
        }
    }
    // Points after the last anchor still form a segment; a single one, usually that anchor carried
    // over, is dropped.
    if (current.mPoints.size() > 1)
        segments.push_back(current);
}

std::vector<Point2D> Spline2D::getOutline() const
{
    SegmentList segments;
    getSplineSegments(segments);
    std::vector<Point2D> outline;
    for (size_t i = 0; i < segments.size(); ++i) {
        // Two points make a straight line that needs no subdivision, so only segments with control
        // points are refined.
        const std::vector<Point2D>& points = segments[i].tessellate(segments[i].mPoints.size() < 3 ? 0 : 3);
        // The first point of a later segment repeats the anchor that ended the one before it and
        // is skipped.
        outline.insert(outline.end(), points.begin() + (i == 0 ? 0 : 1), points.end());
    }
    return outline;
}

void Spline2D::onBuildRenderOperations(const LineStyleMap& lineStyles, LineStyle* defaultLineStyle,
                                       const FillStyleMap& fillStyles, FillStyle* defaultFillStyle,
                                       CanvasResourceProvider* provider)
{
    const std::vector<Point2D> outline = getOutline();
    if (FillStyle* style = getFillStyle(fillStyles, defaultFillStyle, provider)) {
        FillTriangleList triangles;
        // The outline is passed on open, and the cutter supplies the edge from the last point back
        // to the first. With fewer than three points the fill style is still built, from an empty
        // list.
        if (outline.size() >= 3)
            buildFillTriangles(outline, triangles);
        buildFillStyle(*style, triangles);
    }
    if (LineStyle* style = getLineStyle(lineStyles, defaultLineStyle, provider))
        buildLineStyle(*style, outline, false, false, false, std::string(), "0");
}

// Returns the first match in the table's own order, which need not be the nearest handle or the
// next along the curve. The reach is the full size plus the tolerance: size 4 with tolerance 3
// matches below a distance of 7.
std::string Spline2D::selectHandleAtPoint(const Vector2& point, int tolerance)
{
    for (const auto& [id, handle] : mHandles) {
        if (point.distance(handle->getPosition()) < handle->getSize() + float(tolerance))
            return id;
    }
    return std::string();
}

void Spline2D::onMove(const Vector2& offset)
{
    for (auto& entry : mHandles) {
        entry.second->translate(offset);
        flagDirty();
    }
}

// Looks for control handles directly beside an anchor; for a point of another mode it finds none.
// The strings are written only on a match, so callers must pass them in empty or the result would
// count their old content.
bool Spline2D::onGetPointHasMirroredHandles(const std::string& id, std::string& left, std::string& right)
{
    if (getHandleMode(id) == Point2D::EndPoint) {
        const std::string before = getHandleIDBefore(id);
        const std::string after = getHandleIDAfter(id);
        if (const Point2D* point = findHandle(before); point && point->getHandleMode() == Point2D::LeftHandle)
            left = before;
        if (const Point2D* point = findHandle(after); point && point->getHandleMode() == Point2D::RightHandle)
            right = after;
    }
    return !left.empty() || !right.empty();
}

// The point moves first, and its partners follow from the new position. An anchor takes its
// control handles along by the same offset, which keeps the shape of the curve around it; a
// control handle instead turns the one across the anchor; a free point moves alone.
void Spline2D::onMoveHandle(const std::string& id, const Vector2& offset)
{
    Point2D* point = findHandle(id);
    if (!point)
        return;
    point->translate(offset);
    // Point reflection through the anchor: with the anchor at (10, 10) and the moved handle now at
    // (7, 10), the opposite handle goes to (13, 10).
    auto mirror = [&](const std::string& anchorId, const std::string& otherId) {
        Point2D* anchor = findHandle(anchorId);
        Point2D* other = findHandle(otherId);
        if (anchor && other)
            other->setPosition(anchor->getPosition() + (anchor->getPosition() - point->getPosition()));
    };
    switch (point->getHandleMode()) {
    case Point2D::EndPoint: {
        std::string left, right;
        onGetPointHasMirroredHandles(id, left, right);
        if (Point2D* handle = findHandle(left))
            handle->translate(offset);
        if (Point2D* handle = findHandle(right))
            handle->translate(offset);
        break;
    }
    case Point2D::LeftHandle: {
        const std::string anchor = getHandleIDAfter(id);
        mirror(anchor, getHandleIDAfter(anchor));
        break;
    }
    case Point2D::RightHandle: {
        const std::string anchor = getHandleIDBefore(id);
        mirror(anchor, getHandleIDBefore(anchor));
        break;
    }
    default:
        break;
    }
    flagDirty();
}

// Like the other setters below, this ignores an unknown ID and flags the shape dirty only when a
// handle was really changed.
void Spline2D::onScaleHandleSize(const std::string& id, float factor)
{
    if (Point2D* point = findHandle(id)) {
        point->scaleSize(factor);
        flagDirty();
    }
}

void Spline2D::onAdjustHandleSize(const std::string& id, float amount)
{
    if (Point2D* point = findHandle(id)) {
        point->adjustSize(amount);
        flagDirty();
    }
}

void Spline2D::onSetHandleSize(const std::string& id, float size)
{
    if (Point2D* point = findHandle(id)) {
        point->setSize(size);
        flagDirty();
    }
}

void Spline2D::onSetHandleColor(const std::string& id, const Color& color)
{
    if (Point2D* point = findHandle(id)) {
        point->setColor(color);
        flagDirty();
    }
}

// An unknown ID gives transparent black, which cannot be told apart from a handle of that colour.
Color Spline2D::onGetHandleColor(const std::string& id)
{
    const Point2D* point = findHandle(id);
    return point ? point->getColor() : Color(0.0f, 0.0f, 0.0f, 0.0f);
}

Point2D::PointHandleMode Spline2D::onGetHandleMode(const std::string& id)
{
    const Point2D* point = findHandle(id);
    return point ? point->getHandleMode() : Point2D::FreeHandle;
}

void Spline2D::onSetHandleMode(const std::string& id, Point2D::PointHandleMode mode, bool createHandles)
{
    // Holding a reference keeps the point alive while handles around it are deleted or inserted.
    RefPointer<Point2D> point(findHandle(id));
    if (!point)
        return;
    std::string left, right;
    // This must run before the mode is changed: only an EndPoint reports control handles, so once
    // the point is a FreeHandle there would be none left to find and delete.
    onGetPointHasMirroredHandles(id, left, right);
    point->setHandleMode(mode);
    const std::string beforeId = getHandleIDBefore(id);
    const std::string afterId = getHandleIDAfter(id);
    const Point2D* before = findHandle(beforeId);
    const Point2D* after = findHandle(afterId);
    // A new control handle takes the mean size and the halfway colour of the anchor and the
    // neighbour on its side, so the stroke changes evenly between them.
    auto between = [&](const Point2D& neighbour, const Vector2& position, Point2D::PointHandleMode handleMode) {
        Color colour;
        colour.lerp(neighbour.getColor(), point->getColor(), 0.5f);
        auto* handle = new Point2D(position, (neighbour.getSize() + point->getSize()) / 2.0f, colour, handleMode);
        handle->setPressure(1.0f);
        return handle;
    };
    if (mode == Point2D::FreeHandle) {
        if (!left.empty())
            deleteHandle(left);
        if (!right.empty())
            deleteHandle(right);
    } else if (mode == Point2D::EndPoint && createHandles && left.empty() && right.empty()) {
        const Vector2 at = point->getPosition();
        const Vector2 p = before ? before->getPosition() : at;
        const Vector2 n = after ? after->getPosition() : at;
        // The handles lie parallel to the line between both neighbours, so the curve passes the
        // anchor without a kink.
        Vector2 d = n - p;
        d.normalize();
        const float far = std::numeric_limits<float>::max();
        // Half the distance to the nearer neighbour keeps the handles from reaching past it. With
        // neighbours at x = 0 and 10 and the anchor at 4, h is 0.5 * 4 = 2 and the handles land at
        // 2 and 6. A missing neighbour counts as infinitely far and gets no handle on its side.
        const float h = 0.5f * std::min(before ? (p - at).length() : far, after ? (n - at).length() : far);
        // Both new handles are made before either is inserted: inserting changes the neighbours.
        RefPointer<Point2D> leftHandle(before ? between(*before, at - d * h, Point2D::LeftHandle) : nullptr);
        RefPointer<Point2D> rightHandle(after ? between(*after, at + d * h, Point2D::RightHandle) : nullptr);
        if (leftHandle)
            insertHandleBefore(id, leftHandle.get());
        if (rightHandle)
            insertHandleAfter(id, rightHandle.get());
    } else if (mode == Point2D::EndPoint && createHandles) {
        // One control handle already: the missing one mirrors it through the anchor.
        const Vector2 at = point->getPosition();
        if (!left.empty() && after) {
            const Vector2 mirrored = at + (at - getHandle(left)->getPosition());
            RefPointer<Point2D> handle(between(*after, mirrored, Point2D::RightHandle));
            insertHandleAfter(id, handle.get());
        } else if (!right.empty() && before) {
            const Vector2 mirrored = at + (at - getHandle(right)->getPosition());
            RefPointer<Point2D> handle(between(*before, mirrored, Point2D::LeftHandle));
            insertHandleBefore(id, handle.get());
        }
    }
    flagDirty();
}

// Returns true when fewer than two entries remain, too few for a curve, so that the caller can
// drop the shape. Deleting an anchor with both control handles from an order of four leaves one
// and returns true.
bool Spline2D::onDeleteHandle(const std::string& id)
{
    std::string left, right;
    // The control handles are found through the anchor's place in the order, so they are looked up
    // before the anchor is removed.
    onGetPointHasMirroredHandles(id, left, right);
    if (!left.empty())
        deleteHandle(left);
    if (!right.empty())
        deleteHandle(right);
    mHandles.erase(id);
    mHandleOrder.remove(id);
    flagDirty();
    return mHandleOrder.size() < 2;
}

bool Spline2D::onClearHandles()
{
    mHandles.clear();
    mHandleOrder.clear();
    flagDirty();
    return true;
}

void Spline2D::onWriteToValueMap(ValueMap& out) const
{
    ValueMap handles;
    for (const auto& [id, point] : mHandles) {
        ValueMap pointMap;
        point->writeToValueMap(pointMap);
        // The mode is added by hand because the named values of Point2D do not include it.
        pointMap["handle-mode"] = Point2D::convertHandleModeToString(point->getHandleMode());
        handles[id] = std::move(pointMap);
    }
    out["handles"] = std::move(handles);
    // The handles are saved keyed by ID, which says nothing about their sequence along the curve,
    // so the order is saved as a list of its own.
    out["handle-order"] = Support::orderToList(mHandleOrder);
}

// Merges into what is there: a saved handle replaces one with the same ID, and other handles stay.
// All work is done on copies that are stored at the end, so a throw halfway leaves table and order
// unchanged and matching.
void Spline2D::onReadFromValueMap(const ValueMap& values)
{
    HandleMap handles = mHandles;
    for (const auto& [id, entry] : getValueFromMap(values, "handles").getMap()) {
        const ValueMap& pointMap = entry.getMap();
        // A new point is made even for a known ID, because the copied table still shares its
        // points with the live one.
        RefPointer<Point2D> point(new Point2D());
        point->readFromValueMap(pointMap);
        const auto mode = pointMap.find("handle-mode");
        point->setHandleMode(mode == pointMap.end() ? Point2D::FreeHandle
                                                     : Point2D::convertStringToHandleMode(mode->second.getString()));
        handles[id] = point;
    }
    ZylEngine::Tools::OrderedStringList order = mHandleOrder;
    Support::readOrder(
        getValueFromMap(values, "handle-order").getList(), order,
        [&](const std::string& id) { return handles.count(id) != 0; }, getClassName(), "readFromValueMap");
    mHandles = std::move(handles);
    mHandleOrder = order;
    flagDirty();
}

// The overlays

void buildHandleOverlay(const Spline2D& shape, const HandleOverlayLook& look, const std::vector<std::string>& selected,
                        RenderOperationList& out)
{
    Spline2D::SegmentList segments;
    shape.getSplineSegments(segments);

    std::vector<RefPointer<PenLineStyleRenderer>> pens;
    for (const HandleOverlayLook::Pen& pen : look.pens) {
        RefPointer<PenLineStyleRenderer> made(new PenLineStyleRenderer());
        made->setColorOverride(true, pen.colour);
        made->setSizeMultiplier(pen.multiplier);
        made->setSizeOffset(pen.offset);
        pens.push_back(made);
    }
    auto draw = [&](size_t pen, const std::vector<Point2D>& points) {
        pens[pen]->buildRenderOperations(points, false, false, false, out, nullptr, nullptr, "", "");
    };

    for (PointSpline& segment : segments) {
        // Level 0 leaves the control points as they are, so this draws the straight lines between
        // them.
        const std::vector<Point2D> polygon = segment.tessellate(0);
        draw(0, polygon);
        draw(1, polygon);
    }
    for (PointSpline& segment : segments) {
        const std::vector<Point2D> curve = segment.tessellate(4);
        draw(2, curve);
        draw(3, curve);
    }
    const Color white(1, 1, 1, 1);
    for (PointSpline& segment : segments) {
        const std::vector<Point2D> curve = segment.tessellate(4);
        const std::vector<Point2D>& controls = segment.mPoints;
        for (size_t i = 0; i < controls.size(); ++i) {
            const Point2D& point = controls[i];
            const bool last = i + 1 == controls.size();
            const Point2D& previous = controls[i == 0 ? 0 : i - 1];
            const Point2D& next = controls[last ? i : i + 1];
            Vector2 a = point.getPosition(), b;
            switch (point.getHandleMode()) {
            case Point2D::FreeHandle:
                // A free point's stem leads to the place on the curve that belongs to it. The 16
                // goes with level 4 above, taken as 16 steps per control point, so both must
                // change together; the clamp keeps the index within the curve.
                b = curve[std::min(curve.size() - 1, 16 * i)].getPosition();
                break;
            case Point2D::LeftHandle:
                // The last control has no next one and would be joined to itself, giving a stem
                // without length. The continue moves on to the next control, not just out of the
                // switch.
                if (last && !look.stemFromLastLeftHandle)
                    continue;
                b = next.getPosition();
                break;
            case Point2D::RightHandle:
                b = previous.getPosition();
                break;
            default:
                continue;
            }
            const float size = point.getSize();
            PointSpline glyph;
            // The stem is a short stroke that tapers from the handle towards its target: for size
            // 8 the four sizes are 10, 4, 2 and 2.
            glyph.mPoints = {Point2D(a, size + 2, white, Point2D::FreeHandle),
                             Point2D(a + (b - a) * 0.25f, size / 4 + 2, white, Point2D::FreeHandle),
                             Point2D(a + (b - a) * 0.75f, 2, white, Point2D::FreeHandle),
                             Point2D(b, 2, white, Point2D::FreeHandle)};
            for (Point2D& glyphPoint : glyph.mPoints)
                glyphPoint.setPressure(1.0f);
            const std::vector<Point2D> stroke = glyph.tessellate(2);
            draw(4, stroke);
            draw(5, stroke);
        }
    }

    RefPointer<RenderOperation> markers(new RenderOperation());
    // The declaration comes before the buffer is filled below, which takes its vertex size from
    // it.
    markers->initializeVertexDeclaration();
    markers->initializeDefaultMaterial(nullptr, ZylGraphics::BrushBlendAlpha, ZylGraphics::BrushFilterNearest);
    ZylEngine::IO::MemoryStream stream(0);
    for (const auto& [id, handle] : shape.getHandles()) {
        // Control handles are drawn as diamonds, circles of 4 segments; anchors and free points
        // are round, with 32.
        const bool diamond =
            handle->getHandleMode() == Point2D::LeftHandle || handle->getHandleMode() == Point2D::RightHandle;
        const int sides = diamond ? 4 : 32;
        const float r = handle->getSize() * 0.5f;
        const Vector2& at = handle->getPosition();
        const bool isSelected = std::find(selected.begin(), selected.end(), id) != selected.end();
        Color opaque = handle->getColor();
        opaque.a = 1.0f;
        // Four discs from large to small, each covering the middle of the one before, so only
        // rings of the earlier ones remain visible. With radii 6, 4, 2, 2 and size 8 they measure
        // 10, 8, 6 and 6. Selection changes just the outermost ring.
        RenderOperation::writeCircle(stream, at, r + look.radii[0], isSelected ? Color(0, 0.5f, 1, 1) : white, sides);
        RenderOperation::writeCircle(stream, at, r + look.radii[1], opaque, sides);
        RenderOperation::writeCircle(stream, at, r + look.radii[2], white, sides);
        // Drawn with its own alpha over the white disc, so a translucent handle looks pale inside
        // its opaque ring.
        RenderOperation::writeCircle(stream, at, r + look.radii[3], handle->getColor(), sides);
    }
    // A shape without handles leaves the stream empty; the operation is still added but draws
    // nothing.
    markers->initializeVertexBufferFromStream(stream, nullptr, nullptr);
    out.push_back(markers);
}

Spline2DHandles::Spline2DHandles(Spline2D* spline) : mSpline(spline) {}

void Spline2DHandles::onBuildRenderOperations(const std::vector<std::string>& selected, float scale)
{
    if (!mSpline)
        return;
    const float s = scale;
    HandleOverlayLook look;
    // The scale multiplies the pen offsets and marker radii but not the pen multipliers, which
    // relate to the size of the points themselves. At scale 2 the outer ring reaches 12 beyond a
    // handle's radius instead of 6.
    look.pens = {{{Color(1, 1, 1, 0.5f), 0, 2 * s}, {Color(0, 0.25f, 1, 0.5f), 0, s},
                 {Color(0, 0, 0, 0.5f), 0, 2 * s}, {Color(1, 1, 1, 1), 0, s},
                 {Color(1, 1, 1, 1), 0.5f, 2 * s}, {Color(1, 0.8f, 0, 1), 0.5f, 0}}};
    look.radii = {6 * s, 4 * s, 2 * s, 2 * s};
    look.stemFromLastLeftHandle = true;
    buildHandleOverlay(*mSpline, look, selected, mRenderOperations);
}

} // namespace ZylInterface
