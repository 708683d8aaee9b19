// The spline shape: segments and outline, anchors with mirrored control handles, hit testing,
// its overlay, its document form and its build.
#include <gtest/gtest.h>

#include <stdexcept>

#include "CanvasTestSupport.h"
#include "ZylEngine/Core.h"
#include "ZylEngine/Services/LogService.h"
#include "ZylEngine/Tools/ValueMapJSON.h"
#include "ZylInterface/Canvas.h"
#include "ZylInterface/LineStyleEffects.h"
#include "ZylInterface/PenLineStyleRenderer.h"
#include "ZylInterface/TexturePenLineStyleRenderer.h"
#include "ZylInterface/TextureSprayLineStyleRenderer.h"
#include "ZylInterface/Polygon2D.h"
#include "ZylInterface/Spline2D.h"

using namespace ZylInterface;
using ZylEngine::Math::Color;
using ZylEngine::Math::Vector2;
using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::ValueMap;

namespace {

// Makes a new handle that nobody owns yet; the tests pass it straight to addHandle or
// insertHandleBefore. The defaults describe a red free handle of size 1, so a call spells out only
// what matters to its test.
Point2D* point(float x, float y, float size = 1.0f, Point2D::PointHandleMode mode = Point2D::FreeHandle,
               const Color& colour = Color(1, 0, 0, 1))
{
    return new Point2D(Vector2(x, y), size, colour, mode);
}

void expectAt(const Point2D* p, float x, float y)
{
    // ASSERT_NE returns from this helper only: a null handle is reported without being
    // dereferenced, and the calling test goes on.
    ASSERT_NE(p, nullptr);
    EXPECT_NEAR(p->getPosition().x, x, 1e-4);
    EXPECT_NEAR(p->getPosition().y, y, 1e-4);
}

// Supplies a new environment for each test; the tests with textures and warnings rely on it being
// there before they build anything.
class Spline2DTest : public ::testing::Test {
protected:
    CanvasTest::Environment env;
};

} // namespace

TEST_F(Spline2DTest, OutlineJoinsTheSegmentsBetweenAnchors)
{
    RefPointer<Spline2D> spline(new Spline2D());
    spline->addHandle(point(0, 0));
    EXPECT_TRUE(spline->getOutline().empty()) << "a single handle makes no segment";
    spline->addHandle(point(10, 0));
    EXPECT_EQ(spline->getOutline().size(), 2u) << "two handles: level 0";
    spline->addHandle(point(10, 10));
    std::vector<Point2D> outline = spline->getOutline();
    // Three free handles make one curve of 16 steps, hence 17 points. The curve starts and ends
    // exactly on the outer handles.
    ASSERT_EQ(outline.size(), 17u);
    EXPECT_EQ(outline.front().getPosition(), Vector2(0, 0));
    EXPECT_EQ(outline.back().getPosition(), Vector2(10, 10));

    RefPointer<Spline2D> anchored(new Spline2D());
    // The handles run anchor, free, anchor, free, free. The split falls at the middle anchor (10,
    // 0), giving (0, 0)-(5, 5)-(10, 0) and (10, 0)-(15, 5)-(20, 0); the end of the order closes
    // the last segment even though that handle is free.
    anchored->addHandle(point(0, 0, 1, Point2D::EndPoint));
    anchored->addHandle(point(5, 5));
    anchored->addHandle(point(10, 0, 1, Point2D::EndPoint));
    anchored->addHandle(point(15, 5));
    anchored->addHandle(point(20, 0));
    Spline2D::SegmentList segments;
    anchored->getSplineSegments(segments);
    ASSERT_EQ(segments.size(), 2u);
    EXPECT_EQ(segments[1].mPoints.front().getPosition(), Vector2(10, 0)) << "segments share their anchor";
    // Two curves of 17 points share their anchor, which the outline holds once: 17 + 17 - 1 = 33.
    EXPECT_EQ(anchored->getOutline().size(), 33u);
}

TEST_F(Spline2DTest, AnchorsOwnMirroredControlHandles)
{
    RefPointer<Spline2D> spline(new Spline2D());
    const std::string first = spline->addHandle(point(0, 0, 1));
    const std::string anchor = spline->addHandle(point(5, 5, 3, Point2D::FreeHandle, Color(0, 0, 1, 1)));
    const std::string last = spline->addHandle(point(10, 0, 1));
    // The last argument asks for control handles. They enter the order directly around the anchor:
    // first, left, anchor, right, last.
    spline->setHandleMode(anchor, Point2D::EndPoint, true);
    std::string left, right;
    // left and right are output parameters and mean something only when the call returns true, so
    // the test stops here otherwise.
    ASSERT_TRUE(spline->getPointHasMirroredHandles(anchor, left, right));
    EXPECT_EQ(spline->getHandleIDBefore(anchor), left);
    EXPECT_EQ(spline->getHandleIDAfter(anchor), right);
    EXPECT_EQ(spline->getHandleIDBefore(left), first);
    EXPECT_EQ(spline->getHandleIDAfter(right), last);
    // The anchor is 7.0711 from either neighbour, and half of that, 3.5355, is the distance to the
    // control handles: 5 - 3.5355 = 1.4645 and 5 + 3.5355 = 8.5355. They lie parallel to the line
    // between the neighbours, which is horizontal here, so y stays 5.
    expectAt(spline->getHandle(left), 1.4645f, 5);
    expectAt(spline->getHandle(right), 8.5355f, 5);
    EXPECT_EQ(spline->getHandleMode(left), Point2D::LeftHandle);
    // A new control handle takes values halfway between anchor and neighbour: size (3 + 1) / 2 =
    // 2, and red (0 + 1) / 2 = 0.5 from a blue anchor and a red neighbour.
    EXPECT_EQ(spline->getHandle(left)->getSize(), 2.0f);
    EXPECT_EQ(spline->getHandleColor(left).r, 0.5f);

    // moveHandle takes an offset, not a target. The anchor goes from (5, 5) to (6, 5) and carries
    // both control handles along.
    spline->moveHandle(anchor, Vector2(1, 0));
    expectAt(spline->getHandle(left), 2.4645f, 5);
    expectAt(spline->getHandle(right), 9.5355f, 5);
    // Moving one control handle moves its partner the opposite way: left goes to (2.4645, 6), so
    // right becomes (12 - 2.4645, 10 - 6) = (9.5355, 4). The anchor stays.
    spline->moveHandle(left, Vector2(0, 1));
    expectAt(spline->getHandle(right), 2 * 6 - 2.4645f, 4); // mirrored through the anchor

    // Back to a free handle: both control handles go.
    spline->setHandleMode(anchor, Point2D::FreeHandle, false);
    // The order list must shrink together with the handle map, or it would keep IDs that lead to
    // no handle.
    EXPECT_EQ(spline->getHandles().size(), 3u);
    EXPECT_EQ(spline->getHandleOrder().size(), 3);

    // Deleting an anchor deletes its control handles; true once fewer than two are left.
    spline->setHandleMode(anchor, Point2D::EndPoint, true);
    EXPECT_EQ(spline->getHandles().size(), 5u);
    // Five handles lose the anchor and its two control handles. Two are left, which still make a
    // segment, so the result is false.
    EXPECT_FALSE(spline->deleteHandle(anchor));
    EXPECT_EQ(spline->getHandles().size(), 2u);
    // One handle remains, too few for a segment; the true result tells the caller so.
    EXPECT_TRUE(spline->deleteHandle(first));

    // Missing IDs: getHandle throws std::out_of_range; the hooks change nothing.
    EXPECT_THROW(spline->getHandle("missing"), std::out_of_range);
    spline->moveHandle("missing", Vector2(1, 1));
    // An unknown ID gives a colour with zero alpha instead of an exception, unlike getHandle.
    EXPECT_EQ(spline->getHandleColor("missing").a, 0.0f);
    EXPECT_THROW(spline->insertHandleBefore("missing", point(1, 1)), ZylEngine::Exception);
    EXPECT_EQ(spline->getHandles().size(), 1u) << "a failed insert stores nothing";
}

TEST_F(Spline2DTest, HitTestIsStrictlyInsideSizePlusTolerance)
{
    RefPointer<Spline2D> spline(new Spline2D());
    const std::string id = spline->addHandle(point(0, 0, 1));
    EXPECT_EQ(spline->selectHandleAtPoint(Vector2(0.99f, 0), 0), id);
    // A handle's size acts as its radius. A distance of exactly 1 is not below 1 + 0, so nothing
    // is hit and the result is the empty string.
    EXPECT_EQ(spline->selectHandleAtPoint(Vector2(1, 0), 0), "");
    // The tolerance is added to the size: 2.5 is below 1 + 2.
    EXPECT_EQ(spline->selectHandleAtPoint(Vector2(2.5f, 0), 2), id);
}

TEST_F(Spline2DTest, OverlayMarksSelectedHandles)
{
    RefPointer<Spline2D> spline(new Spline2D());
    spline->addHandle(point(0, 0));
    const std::string anchor = spline->addHandle(point(5, 5, 1, Point2D::FreeHandle, Color(0, 1, 0, 0.5f)));
    spline->addHandle(point(10, 0));
    spline->setHandleMode(anchor, Point2D::EndPoint, true);
    std::string left, right;
    spline->getPointHasMirroredHandles(anchor, left, right);
    // Replaces the size the control handle was given on creation, so that the marker radii below
    // follow from a known 2.
    spline->setHandleSize(left, 2);

    RefPointer<ElementHandles> overlay(spline->getElementHandles());
    overlay->buildRenderOperations({left}, 1.0f);
    const RenderOperationList& operations = overlay->getRenderOperations();
    // Two segments: control polygons (2 pens each), previews (2 each), glyphs of the two
    // control handles and the two free ends (2 each), then the markers.
    ASSERT_EQ(operations.size(), 2u * 2 + 2u * 2 + 4u * 2 + 1);
    // The markers of all handles share the last operation, so they are drawn over the polygons,
    // previews and glyphs.
    const std::vector<BrushTest::Vertex> markers = CanvasTest::verticesOf(*operations.back());
    // Every handle in ID order: four discs, diamonds (4 sides) for control handles.
    size_t at = 0;
    for (const auto& [id, handle] : spline->getHandles()) {
        // A disc is a fan of three vertices per side, so a diamond marker takes 4 * 3 * 4 = 48
        // vertices and a round one 4 * 3 * 32 = 384. The running offset has to add the right one,
        // or later handles would be looked up in the wrong place.
        const size_t count = handle->getHandleMode() == Point2D::LeftHandle ||
                                     handle->getHandleMode() == Point2D::RightHandle
                                 ? 4 * 3 * 4
                                 : 4 * 3 * 32;
        if (id == left) {
            const Vector2 centre = handle->getPosition();
            // Vertex 0 of a fan is the centre, so vertex 1 is the first on the rim.
            const BrushTest::Vertex& firstRim = markers[at + 1];
            // The outermost disc of a selected handle reaches 5 beyond its size of 2 and has the
            // selection colour (0, 0.5, 1).
            EXPECT_NEAR(Vector2(firstRim.x, firstRim.y).distance(centre), 7.0f, 1e-4);
            EXPECT_EQ(firstRim.r, 0.0f);
            EXPECT_EQ(firstRim.g, 0.5f);
            EXPECT_EQ(firstRim.b, 1.0f);
            // Three diamonds of 12 vertices come before the fourth disc, whose radius is the size
            // plus 1.
            const BrushTest::Vertex& lastRim = markers[at + 3 * 12 + 1];
            EXPECT_NEAR(Vector2(lastRim.x, lastRim.y).distance(centre), 3.0f, 1e-4);
            // The alpha is (1 + 0.5) / 2 = 0.75, from the opaque neighbour and the half
            // transparent anchor.
            EXPECT_EQ(lastRim.a, 0.75f) << "the last disc in the handle's own colour, halfway to the anchor's";
        }
        at += count;
    }
    // Two control handles and three others: 2 * 48 + 3 * 384 = 1248 vertices, with nothing after
    // the last marker.
    EXPECT_EQ(markers.size(), at);

    // Nothing selected: white rings only.
    overlay->buildRenderOperations({}, 1.0f);
    EXPECT_EQ(CanvasTest::verticesOf(*overlay->getRenderOperations().back())[1].r, 1.0f);
    // No handles: only the marker operation, without vertices.
    RefPointer<Spline2D> empty(new Spline2D());
    RefPointer<ElementHandles> emptyOverlay(empty->getElementHandles());
    emptyOverlay->buildRenderOperations({}, 1.0f);
    ASSERT_EQ(emptyOverlay->getRenderOperations().size(), 1u);
    EXPECT_EQ(emptyOverlay->getRenderOperations()[0]->getRenderOp().vertexCount, 0);
}

TEST_F(Spline2DTest, DocumentKeepsHandlesModesAndOrder)
{
    RefPointer<Spline2D> spline(new Spline2D());
    spline->addHandle(point(0, 0));
    const std::string anchor = spline->addHandle(point(5, 5, 2));
    spline->addHandle(point(10, 0));
    spline->setHandleMode(anchor, Point2D::EndPoint, true);
    spline->getHandle(anchor)->setPressure(0.25f);
    ValueMap map;
    spline->writeToValueMap(map);

    RefPointer<Spline2D> read(new Spline2D());
    read->readFromValueMap(map);
    // The two control handles are stored like the others, so reading restores three plus two and
    // must not create them again.
    ASSERT_EQ(read->getHandles().size(), 5u);
    // The order is compared apart from the handles because the map is sorted by ID and says
    // nothing about the path of the curve.
    EXPECT_EQ(entriesOf(read->getHandleOrder()), entriesOf(spline->getHandleOrder()));
    for (const auto& [id, handle] : spline->getHandles()) {
        const Point2D* copy = read->getHandle(id);
        EXPECT_EQ(copy->getPosition(), handle->getPosition());
        EXPECT_EQ(copy->getSize(), handle->getSize());
        EXPECT_EQ(copy->getPressure(), handle->getPressure());
        EXPECT_EQ(copy->getHandleMode(), handle->getHandleMode());
    }
    std::vector<Point2D> a = spline->getOutline(), b = read->getOutline();
    ASSERT_EQ(a.size(), b.size());
    // The points are compared without a tolerance: equal handles in equal order must give exactly
    // the same curve.
    for (size_t i = 0; i < a.size(); ++i)
        EXPECT_EQ(a[i].getPosition(), b[i].getPosition());

    // Older documents without modes read as free handles; stray order IDs are dropped.
    ValueMap old = map;
    for (auto& [id, entry] : old["handles"].getMap())
        entry.getMap().erase("handle-mode");
    // The list is copied, extended and stored back, because the stray ID must be in the map that
    // gets read.
    ZylEngine::Tools::ValueList order = old["handle-order"].getList();
    order.emplace_back(std::string("stray"));
    old["handle-order"] = order;
    RefPointer<Spline2D> older(new Spline2D());
    older->readFromValueMap(old);
    EXPECT_EQ(older->getHandleMode(anchor), Point2D::FreeHandle);
    // The former control handles stay as ordinary handles, so the count is still five; only the
    // stray ID is gone.
    EXPECT_EQ(older->getHandleOrder().size(), 5);
    EXPECT_FALSE(older->getHandleOrder().contains("stray"));
    Spline2D::SegmentList segments;
    older->getSplineSegments(segments);
    // With no anchor left to split at, the five free handles make a single segment.
    EXPECT_EQ(segments.size(), 1u);
}

TEST_F(Spline2DTest, BuildFillsThenStrokesTheOutline)
{
    RefPointer<Spline2D> spline(new Spline2D());
    spline->addHandle(point(0, 0));
    spline->addHandle(point(10, 0));
    spline->addHandle(point(10, 10));
    RefPointer<LineStyle> line(new LineStyle());
    line->addLineStyleRenderer(new PenLineStyleRenderer(), "");
    RefPointer<FillStyle> fill(new FillStyle());
    auto* solid = new SolidFillRenderer();
    solid->setFillColor(Color(0, 1, 0, 1));
    fill->addFillStyleRenderer(solid, "");
    const RenderOperationList& operations = spline->getRenderOperations({}, line.get(), {}, fill.get(), nullptr);
    // One operation for the fill and one for the single pen renderer. The order matters, as the
    // stroke has to lie on top of the fill.
    ASSERT_EQ(operations.size(), 2u);
    EXPECT_EQ(CanvasTest::verticesOf(*operations[0])[0].g, 1.0f) << "the fill first";
    // 17 outline points have 16 steps between them, each a band of two triangles.
    EXPECT_EQ(CanvasTest::verticesOf(*operations[1]).size(), 16u * 6u) << "then the pen over 17 points";
    // Building clears the dirty flag, so an unchanged shape does not ask to be built again.
    EXPECT_FALSE(spline->getDirty());
    EXPECT_GE(spline->getBounds().right, 9.0f);
}

TEST_F(Spline2DTest, AFillThatCannotBeCutWholeIsReportedOnce)
{
    // Four anchors whose outline crosses itself: the fill is drawn as far as it was cut, and a
    // warning says so once, not at every rebuild, and again after a build that was cut whole.
    RefPointer<BrushTest::WarningLines> warnings(new BrushTest::WarningLines());
    // The cast is to a reference, so a service of another type throws std::bad_cast here instead
    // of giving a null pointer.
    auto& log = dynamic_cast<ZylEngine::Services::LogService&>(*ZylEngine::Core::Get().getService("LogService"));
    log.addListener(warnings.get());

    RefPointer<FillStyle> fill(new FillStyle());
    fill->addFillStyleRenderer(new SolidFillRenderer(), "");
    RefPointer<Spline2D> spline(new Spline2D());
    // Anchors without control handles are joined by straight lines, so the outline is exactly
    // these four points. Its third edge, from (10, 0) to (0, 20), crosses the first near (6.7,
    // 6.7).
    for (const Vector2& p : {Vector2(0, 0), Vector2(10, 10), Vector2(10, 0), Vector2(0, 20)})
        spline->addHandle(point(p.x, p.y, 1.0f, Point2D::EndPoint), "");
    const std::string last = entriesOf(spline->getHandleOrder()).back();
    // Asks for the operations again and counts the fill's vertices; the moves between the calls
    // are what force a rebuild.
    auto fillVertices = [&] {
        return CanvasTest::verticesOf(spline->getRenderOperations({}, nullptr, {}, fill.get(), nullptr)).size();
    };
    EXPECT_EQ(fillVertices(), 3u) << "the one ear cut before the crossing";
    // The last point moves to (0, 21) and the outline still crosses itself, so this second build
    // must stay silent.
    spline->moveHandle(last, Vector2(0, 1));
    EXPECT_EQ(fillVertices(), 3u);
    ASSERT_EQ(warnings->lines.size(), 1u);
    // Four points would make 4 - 2 = 2 triangles; the 3 vertices counted above are the one that
    // was cut.
    EXPECT_EQ(warnings->lines[0], "The fill's outline of 4 points could not be cut into triangles whole (it crosses "
                                  "itself); 1 of its 2 triangles are drawn.");
    spline->moveHandle(last, Vector2(20, 0)); // (20, 21): no longer crossing
    // Both triangles are cut, and a whole cut also arms the warning again.
    EXPECT_EQ(fillVertices(), 6u);
    // Back at (0, 21) the crossing returns, which brings the second warning.
    spline->moveHandle(last, Vector2(-20, 0));
    EXPECT_EQ(fillVertices(), 3u);
    // The listener is taken off the service before its pointer is released at the end of the test.
    log.removeListener(warnings.get());
    EXPECT_EQ(warnings->lines.size(), 2u);
}

TEST_F(Spline2DTest, PolygonOutlineClosesAndItsFillDropsTheRepeatedPoint)
{
    RefPointer<FillStyle> fill(new FillStyle());
    fill->addFillStyleRenderer(new SolidFillRenderer(), "");
    auto fillVertices = [&](Polygon2D& polygon) {
        const RenderOperationList& operations = polygon.getRenderOperations({}, nullptr, {}, fill.get(), nullptr);
        return CanvasTest::verticesOf(operations).size();
    };

    RefPointer<Polygon2D> polygon(new Polygon2D());
    // A given ID is kept and returned as it is; an empty one, as in the loop below, leaves the
    // choice to the shape.
    EXPECT_EQ(polygon->addHandle(point(0, 0), "P0"), "P0");
    EXPECT_TRUE(polygon->getOutline().empty());
    polygon->addHandle(point(10, 0), "P1");
    std::vector<Point2D> outline = polygon->getOutline();
    // Two handles give P0, P1 and P0 again. The fill drops the repeated point and has only two
    // left.
    ASSERT_EQ(outline.size(), 3u);
    EXPECT_EQ(outline[2].getPosition(), Vector2(0, 0));
    EXPECT_EQ(fillVertices(*polygon), 0u) << "two points make no triangle";

    // A closed curve takes 8 steps per handle plus the repeated start: 25, 33 and 41 points for
    // three, four and five handles.
    for (size_t n = 3; n <= 5; ++n) {
        polygon->addHandle(point(n % 2 ? 10.0f : 0.0f, float(n) * 5), "");
        outline = polygon->getOutline();
        ASSERT_EQ(outline.size(), 8 * n + 1) << n;
        EXPECT_EQ(outline.front().getPosition(), outline.back().getPosition());
        if (n == 3) {
            // Of the 25 points the repeated one is dropped, and 24 points make 22 triangles, or 66
            // vertices.
            EXPECT_EQ(fillVertices(*polygon), (8 * n - 2) * 3);
        }
    }

    // With anchors, the outline runs once round from the first anchor back to it.
    polygon->setHandleMode("P1", Point2D::EndPoint, false);
    outline = polygon->getOutline();
    // P1 is now the only anchor, so the outline starts and ends at its position (10, 0) and no
    // longer follows from P0. The number of points stays that of the free polygon.
    EXPECT_EQ(outline.front().getPosition(), Vector2(10, 0));
    EXPECT_EQ(outline.back().getPosition(), Vector2(10, 0));
    EXPECT_EQ(outline.size(), 8u * 5 + 1);

    RefPointer<Polygon2D> three(new Polygon2D());
    for (int i = 0; i < 3; ++i)
        three->addHandle(point(float(i), float(i * i)), "");
    std::vector<std::string> ids = entriesOf(three->getHandleOrder());
    // The same limit as for an open spline: false with two handles left, true with one.
    EXPECT_FALSE(three->deleteHandle(ids[0]));
    EXPECT_TRUE(three->deleteHandle(ids[1]));

    // Deleting IDs that are no handles changes nothing: with three handles, deleting one
    // leaves a healthy shape of two.
    RefPointer<Spline2D> healthy(new Spline2D());
    for (int i = 0; i < 3; ++i)
        healthy->addHandle(point(float(i), float(i * i)), "");
    ids = entriesOf(healthy->getHandleOrder());
    // The result reports the state of the shape, not whether something was deleted, so an unknown
    // ID gives false while enough handles remain.
    EXPECT_FALSE(healthy->deleteHandle("x"));
    EXPECT_FALSE(healthy->deleteHandle("y"));
    EXPECT_EQ(healthy->getHandleOrder().size(), 3);
    EXPECT_FALSE(healthy->deleteHandle(ids[0])) << "two handles left";
    EXPECT_EQ(healthy->getHandleOrder().size(), 2);
    EXPECT_EQ(healthy->getOutline().size(), 2u);
    EXPECT_TRUE(healthy->deleteHandle(ids[1]));

    ValueMap map;
    polygon->writeToValueMap(map);
    // The polygon holds five handles at this point, so the missing key is not due to an empty
    // shape.
    EXPECT_EQ(map.count("handles"), 0u) << "a polygon keeps nothing in documents";
}

TEST_F(Spline2DTest, PolygonOverlayDrawsDotsAndNothingWithoutAPolygon)
{
    RefPointer<Polygon2DHandles> overlay(new Polygon2DHandles());
    // Without a polygon the list is empty; with a polygon that has no handles it holds one
    // operation without vertices, as checked next.
    EXPECT_TRUE(overlay->getRenderOperations({}, nullptr, {}, nullptr, nullptr).empty());

    RefPointer<Polygon2D> polygon(new Polygon2D());
    overlay->setPolygon2D(polygon.get());
    const RenderOperationList& none = overlay->getRenderOperations({}, nullptr, {}, nullptr, nullptr);
    ASSERT_EQ(none.size(), 1u);
    EXPECT_EQ(none[0]->getRenderOp().vertexCount, 0);

    polygon->addHandle(point(0, 0, 2), "A");
    polygon->addHandle(point(10, 0, 2), "B");
    polygon->addHandle(point(10, 10, 2), "C");
    // The overlay was already built for the empty polygon, and the handles were added to the
    // polygon rather than to the overlay, so it has to be told to build again.
    overlay->flagDirty();
    const RenderOperationList& operations = overlay->getRenderOperations({}, nullptr, {}, nullptr, nullptr);
    // One open piece: control polygon (2), curve (2), three stems (2 each), the dots.
    ASSERT_EQ(operations.size(), 2u + 2 + 6 + 1);
    const std::vector<BrushTest::Vertex> dots = CanvasTest::verticesOf(*operations.back());
    // Three dots of four discs with 32 sides: 3 * 4 * 32 * 3 = 1152 vertices.
    ASSERT_EQ(dots.size(), 3u * 4 * 32 * 3);
    // The outermost disc of a dot reaches 0.5 beyond the handle's size of 2.
    EXPECT_NEAR(Vector2(dots[1].x, dots[1].y).distance(Vector2(0, 0)), 2.5f, 1e-4);
    EXPECT_EQ(dots[1].r, 1.0f);
}

TEST_F(Spline2DTest, StrokedSplineDocumentReadsBackToTheSameVertices)
{
    // Both textures are set up before any renderer names them by resource ID, as the builds below
    // look them up.
    env.texture("dot.png");
    env.texture("stripe.png");
    RefPointer<Canvas> canvas(new Canvas());
    canvas->addLayer(nullptr, "strokes", "");
    auto* spline = new Spline2D();
    spline->addHandle(point(0, 0, 2));
    const std::string anchor = spline->addHandle(point(30, 40, 3));
    spline->addHandle(point(60, 0, 2));
    spline->addHandle(point(90, 30, 1));
    spline->setHandleMode(anchor, Point2D::EndPoint, true);
    auto* style = new LineStyle();
    style->addLineStyleRenderer(new PenLineStyleRenderer(), "");
    auto* texturePen = new TexturePenLineStyleRenderer();
    texturePen->setTextureResourceID("dot.png");
    texturePen->setTextureRepeatFrequency(10);
    style->addLineStyleRenderer(texturePen, "");
    auto* spray = new TextureSprayLineStyleRenderer();
    spray->setTextureResourceID("stripe.png");
    // The spray varies its stamps and the colour effect varies them further. The comparison at the
    // end holds only if these variations come out the same for the copy as for the original.
    spray->setPositionVariation(0.5f);
    auto* variation = new ColorVariationLineStyleEffect();
    variation->setVariations(0.1f, 0.2f, 0.3f, 0);
    spray->addEffect(variation, "");
    auto* shift = new ModifyPositionLineStyleEffect();
    shift->setOffset(Vector2(3, -3));
    spray->addEffect(shift, "");
    style->addLineStyleRenderer(spray, "");
    // The styles are set on the element itself, so they travel with it into the document and apply
    // when a build is given no others.
    spline->setLineStyleCustom(style);
    auto* fill = new FillStyle();
    fill->addFillStyleRenderer(new SolidFillRenderer(), "");
    spline->setFillStyleCustom(fill);
    const std::string id = canvas->getLayer("strokes")->addElement(spline);

    ValueMap document;
    canvas->writeToValueMap(document);
    std::string text;
    // The document goes through JSON text and not just through the map, so numbers and nested
    // styles must survive being printed and parsed.
    ZylEngine::Tools::writeValueMapToJSON(document, text);
    ValueMap parsed;
    ZylEngine::Tools::readValueMapFromJSON(text, parsed);
    RefPointer<Canvas> read(new Canvas());
    read->readFromValueMap(parsed);

    // The element keeps its ID in the document, so the copy is found in its layer under the same
    // one.
    auto* copy = dynamic_cast<Spline2D*>(read->getLayer("strokes")->getElement(id));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getHandleMode(anchor), Point2D::EndPoint);
    // The null styles make both builds use the custom ones.
    const RenderOperationList& a = spline->getRenderOperations({}, nullptr, {}, nullptr, nullptr);
    const RenderOperationList& b = copy->getRenderOperations({}, nullptr, {}, nullptr, nullptr);
    ASSERT_EQ(a.size(), 4u) << "fill, pen, texture pen, spray";
    ASSERT_EQ(b.size(), a.size());
    // The vertex data is compared byte by byte, so even a rounding difference in one setting would
    // show; the index names the operation that differs.
    for (size_t i = 0; i < a.size(); ++i)
        EXPECT_EQ(CanvasTest::bytesOf(*a[i]), CanvasTest::bytesOf(*b[i])) << i;
    // Operation 2 is the texture pen. Equal pointers mean that the copy found the same texture
    // again through its resource ID.
    EXPECT_EQ(b[2]->getMaterial()->getTexture("image"), a[2]->getMaterial()->getTexture("image"));
}
