#pragma once

#include <map>
#include <vector>

#include "ZylInterface/FixedElement.h"

namespace ZylInterface {

/// A piece of a composite shape joining a start handle to an end handle, linked to the
/// segments before and after it in its chain.
class CompositeShapeSegment2D : public ZylEngine::Base::RefCounted {
public:
    CompositeShapeSegment2D() = default;
    CompositeShapeSegment2D(const std::string& startHandleID, const std::string& endHandleID)
        : mStartHandleID(startHandleID), mEndHandleID(endHandleID)
    {
    }
    CompositeShapeSegment2D(const CompositeShapeSegment2D& other) = default;
    CompositeShapeSegment2D& operator=(const CompositeShapeSegment2D& other) = default;
    ~CompositeShapeSegment2D() override = default;

    virtual void onHandlesChanged() {}
    virtual void onNeighborSegmentChanged() {}
    virtual void setStartHandleID(const std::string& id)
    {
        mStartHandleID = id;
        onHandlesChanged();
    }
    virtual const std::string& getStartHandleID() const { return mStartHandleID; }
    virtual void setEndHandleID(const std::string& id)
    {
        mEndHandleID = id;
        onHandlesChanged();
    }
    virtual const std::string& getEndHandleID() const { return mEndHandleID; }
    virtual const std::string& getPreviousSegmentID() const { return mPreviousSegmentID; }
    virtual const std::string& getNextSegmentID() const { return mNextSegmentID; }
    /// For the shape's link operations; other callers keep links symmetric themselves.
    virtual void _setPreviousSegmentID(const std::string& id)
    {
        mPreviousSegmentID = id;
        onNeighborSegmentChanged();
    }
    virtual void _setNextSegmentID(const std::string& id)
    {
        mNextSegmentID = id;
        onNeighborSegmentChanged();
    }
    /// Strokes the segment with the style; a handle missing from the table throws
    /// std::out_of_range.
    virtual void buildLineRenderOperations(const std::map<std::string, ZylEngine::Tools::RefPointer<Point2D>>& handles,
                                           LineStyle* style, bool closed, bool skipStartCap, bool skipEndCap,
                                           RenderOperationList& out, std::vector<ZylEngine::Math::Triangle>* collision,
                                           ZylEngine::Math::Rectangle* bounds) const = 0;

protected:
    std::string mStartHandleID;
    std::string mEndHandleID;
    std::string mPreviousSegmentID;
    std::string mNextSegmentID;
};

/// A straight stroke between the segment's two handles.
class StraightShapeSegment2D : public CompositeShapeSegment2D {
public:
    using CompositeShapeSegment2D::CompositeShapeSegment2D;
    void buildLineRenderOperations(const std::map<std::string, ZylEngine::Tools::RefPointer<Point2D>>& handles,
                                   LineStyle* style, bool closed, bool skipStartCap, bool skipEndCap,
                                   RenderOperationList& out, std::vector<ZylEngine::Math::Triangle>* collision,
                                   ZylEngine::Math::Rectangle* bounds) const override;
};

/// Handles and segments linked into chains (open runs or rings); every chain is stroked once
/// from its start with the element's custom line style, without caps at its joints. No fill,
/// no overlay, nothing kept in documents.
class CompositeShape2D : public FixedElement {
public:
    using HandleMap = std::map<std::string, ZylEngine::Tools::RefPointer<Point2D>>;
    using SegmentMap = std::map<std::string, ZylEngine::Tools::RefPointer<CompositeShapeSegment2D>>;
    using PointLists = std::vector<std::vector<ZylEngine::Tools::RefPointer<Point2D>>>;

    CompositeShape2D() = default;
    CompositeShape2D(const CompositeShape2D& other) = default;
    CompositeShape2D& operator=(const CompositeShape2D& other) = default;
    ~CompositeShape2D() override = default;

    static std::string getClassNameStatic() { return "ZylInterface.CompositeShape2D"; }
    std::string getClassName() const override { return getClassNameStatic(); }
    static void* factory(const ZylEngine::Tools::ValueMap& values);

    /// Empties the handle table only.
    void clearHandles() override { mHandles.clear(); }

    std::string addHandle(Point2D* point, const std::string& id);
    /// The point, or null.
    Point2D* getHandle(const std::string& id) const;
    const HandleMap& getHandles() const { return mHandles; }
    /// Mended: segments naming a removed handle stayed, and the next build threw. They are
    /// detached from their chains and removed with the handle.
    void removeHandle(const std::string& id);

    std::string addSegment(CompositeShapeSegment2D* segment, const std::string& id);
    /// The segment; when absent null, or with mustExist a ZylEngine::Exception.
    CompositeShapeSegment2D* getSegment(const std::string& id, bool mustExist) const;
    const SegmentMap& getSegments() const { return mSegments; }
    bool attachSegmentAfter(const std::string& id, const std::string& otherId);
    bool attachSegmentBefore(const std::string& id, const std::string& otherId);
    void detatchFromPreviousSegment(const std::string& id);
    void detatchFromNextSegment(const std::string& id);
    void detatchSegment(const std::string& id);
    void removeSegment(const std::string& id);
    /// The points of every chain of the last build (its start handle, then every end handle),
    /// split by whether the chain is a ring.
    const PointLists& getOpenSegments() const { return mOpenSegments; }
    const PointLists& getClosedSegments() const { return mClosedSegments; }
    static bool getFillTriangles(FillTriangleList&) { return false; }

protected:
    void onBuildRenderOperations(const LineStyleMap& lineStyles, LineStyle* defaultLineStyle,
                                 const FillStyleMap& fillStyles, FillStyle* defaultFillStyle,
                                 CanvasResourceProvider* provider) override;
    ZylEngine::Math::Color onGetHandleColor(const std::string&) override { return ZylEngine::Math::Color::Black; }

    HandleMap mHandles;
    SegmentMap mSegments;
    PointLists mOpenSegments;
    PointLists mClosedSegments;
};

} // namespace ZylInterface
