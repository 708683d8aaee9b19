#pragma once

#include <map>
#include <vector>

#include "ZylEngine/Tools/OrderedStringList.h"
#include "ZylInterface/Element.h"
#include "ZylInterface/FillTriangle.h"
#include "ZylInterface/Point2D.h"

namespace ZylInterface {

class Spline2D;

/// The editing overlay of a spline: its control polygon, a preview of its curve, a tapering
/// glyph from every control handle to what it pulls and a marker for every handle, selected
/// ones ringed in blue.
class Spline2DHandles : public ElementHandles {
public:
    explicit Spline2DHandles(Spline2D* spline);
    ~Spline2DHandles() override = default;

protected:
    void onBuildRenderOperations(const std::vector<std::string>& selected, float scale) override;

    ZylEngine::Tools::RefPointer<Spline2D> mSpline;
};

/// A free-form curve: handles (points under text IDs) in curve order, cut into segments at
/// their anchors (`EndPoint`s), each smoothed by subdivision; the joined outline is filled and
/// stroked. An anchor may own a left and a right control handle (its neighbours in the order)
/// that follow it and mirror each other.
class Spline2D : public Element {
public:
    using HandleMap = std::map<std::string, ZylEngine::Tools::RefPointer<Point2D>>;
    using SegmentList = std::vector<PointSpline>;

    Spline2D() = default;
    /// The copy shares the point objects.
    Spline2D(const Spline2D& other) = default;
    Spline2D& operator=(const Spline2D& other) = default;
    ~Spline2D() override = default;

    static std::string getClassNameStatic() { return "ZylInterface.Spline2D"; }
    std::string getClassName() const override { return getClassNameStatic(); }
    static void* factory(const ZylEngine::Tools::ValueMap& values);

    ElementHandles* getElementHandles() override { return new Spline2DHandles(this); }
    /// The first handle, in ID order, nearer to the point than its size plus the tolerance.
    std::string selectHandleAtPoint(const ZylEngine::Math::Vector2& point, int tolerance) override;

    /// Stores the point (a new default one when null) at the end of the curve under the ID (a
    /// new GUID text when empty), replacing a point of that ID; returns the ID used.
    std::string addHandle(Point2D* point, const std::string& id = std::string());
    /// The same just before or after an ID of the order; an ID not in the order throws and
    /// stores nothing.
    std::string insertHandleBefore(const std::string& existingID, Point2D* point,
                                   const std::string& id = std::string());
    std::string insertHandleAfter(const std::string& existingID, Point2D* point,
                                  const std::string& id = std::string());
    /// The point under the ID; a missing ID throws std::out_of_range.
    Point2D* getHandle(const std::string& id) const;
    const HandleMap& getHandles() const { return mHandles; }
    const ZylEngine::Tools::OrderedStringList& getHandleOrder() const { return mHandleOrder; }
    /// The neighbouring ID in the order ("" at the ends or for an ID not in the order).
    std::string getHandleIDBefore(const std::string& id) const;
    std::string getHandleIDAfter(const std::string& id) const;
    /// Appends the segments, anchor to anchor, sharing their anchors.
    void getSplineSegments(SegmentList& segments) const;
    /// The same over the handles of these IDs (IDs without a handle are passed over).
    void getSplineSegments(const std::vector<std::string>& ids, SegmentList& segments) const;
    /// The outline: every segment tessellated (level 3 from three points, else level 0) and
    /// joined without repeating the shared anchors.
    virtual std::vector<Point2D> getOutline() const;

    /// Signed area of the closed outline; positive for counter-clockwise points (y up).
    static float getShapeArea(const std::vector<Point2D>& points);
    /// Inside or on an edge of the triangle (its vertices 1, 2, 3 counter-clockwise).
    static bool insideTriangle(const FillTriangle& triangle, float x, float y);
    /// Whether the corner (V[u], V[v], V[w]) of the first n indices is an ear.
    static bool snip(const std::vector<Point2D>& points, int u, int v, int w, int n, const int* V);
    /// Appends the outline's triangles, counter-clockwise, texture coordinates (0, 0), one
    /// random opaque colour per triangle; false when the outline could not be cut up whole.
    static bool getFillTriangles(const std::vector<Point2D>& points, FillTriangleList& triangles);

protected:
    void onBuildRenderOperations(const LineStyleMap& lineStyles, LineStyle* defaultLineStyle,
                                 const FillStyleMap& fillStyles, FillStyle* defaultFillStyle,
                                 CanvasResourceProvider* provider) override;
    void onMove(const ZylEngine::Math::Vector2& offset) override;
    void onMoveHandle(const std::string& id, const ZylEngine::Math::Vector2& offset) override;
    void onScaleHandleSize(const std::string& id, float factor) override;
    void onAdjustHandleSize(const std::string& id, float amount) override;
    void onSetHandleSize(const std::string& id, float size) override;
    void onSetHandleColor(const std::string& id, const ZylEngine::Math::Color& color) override;
    ZylEngine::Math::Color onGetHandleColor(const std::string& id) override;
    void onSetHandleMode(const std::string& id, Point2D::PointHandleMode mode, bool createHandles) override;
    /// `FreeHandle` for an ID not in the table.
    Point2D::PointHandleMode onGetHandleMode(const std::string& id) override;
    bool onGetPointHasMirroredHandles(const std::string& id, std::string& left, std::string& right) override;
    bool onDeleteHandle(const std::string& id) override;
    bool onClearHandles() override;
    void onGetValueList(std::vector<ObjectValueEntry>&) const override {}
    void onSetValue(const std::string&, const ZylEngine::Tools::Variant&) override {}
    ZylEngine::Tools::Variant onGetValue(const std::string&) const override { return {}; }
    /// Mended: handle modes were not written, so anchors came back as free handles and the
    /// curve changed shape. Every point now carries "handle-mode", read when present.
    void onWriteToValueMap(ZylEngine::Tools::ValueMap& out) const override;
    /// Mended: "handle-order" IDs without a handle were kept and made the next build fail;
    /// they are dropped with a warning.
    void onReadFromValueMap(const ZylEngine::Tools::ValueMap& values) override;

    /// The point under the ID, or null.
    Point2D* findHandle(const std::string& id) const;
    /// getFillTriangles for this shape's fill. Mended: a fill that could not be cut whole (an
    /// outline that crosses itself) was drawn in part without a word; it says so in a warning,
    /// once until a fill of this shape is cut whole again.
    bool buildFillTriangles(const std::vector<Point2D>& outline, FillTriangleList& triangles);

    HandleMap mHandles;
    ZylEngine::Tools::OrderedStringList mHandleOrder;
    bool mFillCutWarned = false;
};

} // namespace ZylInterface
