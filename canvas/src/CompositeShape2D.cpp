/*
 * Keeps a shape as named handles and named segments, where segments refer to handles and to their
 * neighbours by ID. The attach and detach methods keep each link two-sided, so that a segment's
 * next and its neighbour's previous name each other. onBuildRenderOperations follows these links
 * to group the segments into open runs and closed rings, draws each segment with the custom line
 * style if there is one, and stores the handles of each chain in order.
 */
#include "ZylInterface/CompositeShape2D.h"

#include <set>

#include "ZylEngine/Exception.h"
#include "ZylEngine/Platform/Guid.h"

using ZylEngine::Math::Rectangle;
using ZylEngine::Math::Triangle;
using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::ValueMap;

namespace ZylInterface {

void StraightShapeSegment2D::buildLineRenderOperations(const std::map<std::string, RefPointer<Point2D>>& handles,
                                                       LineStyle* style, bool closed, bool skipStartCap,
                                                       bool skipEndCap, RenderOperationList& out,
                                                       std::vector<Triangle>* collision, Rectangle* bounds) const
{
    // The points are copied out of the handles. at() throws std::out_of_range when an ID names no
    // handle, so both must exist before a build.
    const std::vector<Point2D> points = {*handles.at(mStartHandleID), *handles.at(mEndHandleID)};
    style->buildRenderOperations(points, closed, skipStartCap, skipEndCap, out, collision, bounds, "", "");
}

void* CompositeShape2D::factory(const ValueMap&) { return new CompositeShape2D(); }

// An empty ID asks for a generated one, and a null point for a default one. An ID already in use
// has its handle replaced, so segments that name it follow the new point. The returned ID is the
// one to use from then on.
std::string CompositeShape2D::addHandle(Point2D* point, const std::string& id)
{
    const std::string used = id.empty() ? ZylEngine::Platform::Guid::generateString() : id;
    mHandles[used] = point ? point : new Point2D();
    return used;
}

Point2D* CompositeShape2D::getHandle(const std::string& id) const
{
    const auto found = mHandles.find(id);
    return found == mHandles.end() ? nullptr : found->second.get();
}

// Also removes the segments that start or end at the handle, since they could no longer be built.
// An unknown ID changes nothing and does not flag the shape dirty.
void CompositeShape2D::removeHandle(const std::string& id)
{
    if (mHandles.erase(id) == 0)
        return;
    // The IDs are collected first because removeSegment erases from mSegments, which would
    // invalidate the iterator of a loop over it.
    std::vector<std::string> naming;
    for (const auto& [segmentId, segment] : mSegments)
        if (segment->getStartHandleID() == id || segment->getEndHandleID() == id)
            naming.push_back(segmentId);
    for (const std::string& segmentId : naming)
        removeSegment(segmentId);
    flagDirty();
}

// The segment must not be null, as the loops over mSegments call through every entry unchecked.
// The segment is only stored here; linking it to others is left to the attach methods.
std::string CompositeShape2D::addSegment(CompositeShapeSegment2D* segment, const std::string& id)
{
    const std::string used = id.empty() ? ZylEngine::Platform::Guid::generateString() : id;
    mSegments[used] = segment;
    return used;
}

CompositeShapeSegment2D* CompositeShape2D::getSegment(const std::string& id, bool mustExist) const
{
    const auto found = mSegments.find(id);
    if (found != mSegments.end())
        return found->second.get();
    if (mustExist)
        throw ZylEngine::Exception("Exception in CompositeShape2D::getSegment - Shape segment not found.  SegmentID: " +
                                   id);
    return nullptr;
}

// Puts the segment id behind otherId: attaching "b" after "a" sets a's next to "b" and b's
// previous to "a". Both ends must be free, and both are checked before either is written, so a
// refusal leaves the links as they were. An unknown ID throws. Attaching a run's first segment
// after its last one closes it to a ring.
bool CompositeShape2D::attachSegmentAfter(const std::string& id, const std::string& otherId)
{
    CompositeShapeSegment2D* segment = getSegment(id, true);
    if (!segment->getPreviousSegmentID().empty())
        return false;
    CompositeShapeSegment2D* other = getSegment(otherId, true);
    if (!other->getNextSegmentID().empty())
        return false;
    other->_setNextSegmentID(id);
    segment->_setPreviousSegmentID(otherId);
    flagDirty();
    return true;
}

// Mirror of attachSegmentAfter, with id ending up in front of otherId; the same checks come before
// the first write.
bool CompositeShape2D::attachSegmentBefore(const std::string& id, const std::string& otherId)
{
    CompositeShapeSegment2D* segment = getSegment(id, true);
    if (!segment->getNextSegmentID().empty())
        return false;
    CompositeShapeSegment2D* other = getSegment(otherId, true);
    if (!other->getPreviousSegmentID().empty())
        return false;
    other->_setPreviousSegmentID(id);
    segment->_setNextSegmentID(otherId);
    flagDirty();
    return true;
}

void CompositeShape2D::detatchFromPreviousSegment(const std::string& id)
{
    CompositeShapeSegment2D* segment = getSegment(id, true);
    const std::string previousId = segment->getPreviousSegmentID();
    if (previousId.empty())
        return;
    // A link to a segment that is gone is only cleared on this side.
    if (CompositeShapeSegment2D* previous = getSegment(previousId, false);
        previous && previous->getNextSegmentID() == id)
        previous->_setNextSegmentID("");
    segment->_setPreviousSegmentID("");
    flagDirty();
}

// As on the previous side, the neighbour's link is cleared only if it points back here, so a
// neighbour linked to some other segment keeps that link.
void CompositeShape2D::detatchFromNextSegment(const std::string& id)
{
    CompositeShapeSegment2D* segment = getSegment(id, true);
    const std::string nextId = segment->getNextSegmentID();
    if (nextId.empty())
        return;
    if (CompositeShapeSegment2D* next = getSegment(nextId, false); next && next->getPreviousSegmentID() == id)
        next->_setPreviousSegmentID("");
    segment->_setNextSegmentID("");
    flagDirty();
}

// The two neighbours are not joined to each other: taking "b" out of a run a, b, c leaves "a" and
// "c" as separate runs.
void CompositeShape2D::detatchSegment(const std::string& id)
{
    detatchFromPreviousSegment(id);
    detatchFromNextSegment(id);
}

void CompositeShape2D::removeSegment(const std::string& id)
{
    // Must come before the erase, because it looks the segment up and clears the neighbours' links
    // to it. It throws for an unknown ID, so nothing is erased then.
    detatchSegment(id);
    mSegments.erase(id);
    flagDirty();
}

// The style maps and defaults passed in are ignored; only the shape's own custom line style draws
// anything. The chains are collected even without one.
void CompositeShape2D::onBuildRenderOperations(const LineStyleMap&, LineStyle*, const FillStyleMap&, FillStyle*,
                                               CanvasResourceProvider*)
{
    mOpenSegments.clear();
    mClosedSegments.clear();
    LineStyle* style = getCustomLineStyle();
    // Every segment is walked once. Mended: walks followed links until they came back to their
    // start, so a link structure that was neither a run nor a ring (made through the
    // underscore setters) never ended; a walk now also ends at a segment walked before or a
    // link to no segment.
    std::set<std::string> walked;
    for (const auto& [firstId, first] : mSegments) {
        if (walked.count(firstId))
            continue;
        // The chain's start: backwards until the links end or come round.
        std::string start = firstId;
        bool closed = false;
        std::set<std::string> seen{firstId};
        for (std::string cur = first->getPreviousSegmentID(); !cur.empty();) {
            CompositeShapeSegment2D* segment = getSegment(cur, false);
            if (!segment || walked.count(cur))
                break;
            // Coming back to firstId means a true ring. Meeting another segment of this walk means
            // the links loop without including firstId, which counts as open.
            if (cur == firstId || seen.count(cur)) {
                closed = cur == firstId;
                break;
            }
            seen.insert(cur);
            start = cur;
            cur = segment->getPreviousSegmentID();
        }
        // A ring has no natural start, so it begins after firstId and ends with it. For a ring a,
        // b, c entered at "a", the walk below takes b, c, a.
        if (closed)
            start = first->getNextSegmentID().empty() || !getSegment(first->getNextSegmentID(), false)
                        ? firstId
                        : first->getNextSegmentID();

        std::vector<RefPointer<Point2D>> points;
        for (std::string cur = start; !cur.empty() && !walked.count(cur);) {
            CompositeShapeSegment2D* segment = getSegment(cur, false);
            if (!segment)
                break;
            walked.insert(cur);
            const std::string& previousId = segment->getPreviousSegmentID();
            const std::string& nextId = segment->getNextSegmentID();
            if (style) {
                Rectangle last = RenderOperation::emptyBounds();
                // Caps are skipped on linked sides, so an open run gets them only at its two ends
                // and a ring gets none. The bounds in last are not used afterwards.
                segment->buildLineRenderOperations(mHandles, style, false, !previousId.empty(), !nextId.empty(),
                                                   mRenderOperations, &mCollisionTriangles, &last);
            }
            // Only the chain's first segment adds its start point; later ones add just their end,
            // so three linked segments give four points. The lists refer to the handles
            // themselves, not to copies.
            if (points.empty())
                if (Point2D* point = getHandle(segment->getStartHandleID()))
                    points.emplace_back(point);
            if (Point2D* point = getHandle(segment->getEndHandleID()))
                points.emplace_back(point);
            cur = nextId;
        }
        (closed ? mClosedSegments : mOpenSegments).push_back(std::move(points));
    }
}

} // namespace ZylInterface
