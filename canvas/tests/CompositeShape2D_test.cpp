// Composite shapes: segment links, chain walks and their caps, removal of handles and segments.
#include <gtest/gtest.h>

#include <stdexcept>

#include "CanvasTestSupport.h"
#include "ZylEngine/Exception.h"
#include "ZylInterface/AirbrushLineStyleRenderer.h"
#include "ZylInterface/CompositeShape2D.h"

using namespace ZylInterface;
using ZylEngine::Math::Color;
using ZylEngine::Math::Vector2;
using ZylEngine::Tools::RefPointer;

namespace {

class CompositeShapeTest : public ::testing::Test {
protected:
    CompositeShapeTest() : shape(new CompositeShape2D())
    {
        // A round-ended airbrush: a segment is 24 vertices, each cap 72 more.
        auto* style = new LineStyle();
        style->addLineStyleRenderer(new AirbrushLineStyleRenderer(), "");
        shape->setLineStyleCustom(style);
        for (int i = 0; i < 4; ++i)
            shape->addHandle(new Point2D(Vector2(float(i) * 10, 0), 1, Color(1, 1, 1, 1), Point2D::FreeHandle),
                             "h" + std::to_string(i));
    }
    /// Vertex counts of the operations, in build order, with the x of each first vertex.
    std::vector<std::pair<size_t, float>> strokes()
    {
        shape->flagDirty();
        std::vector<std::pair<size_t, float>> out;
        for (const auto& operation : shape->getRenderOperations({}, nullptr, {}, nullptr, nullptr)) {
            const auto v = CanvasTest::verticesOf(*operation);
            out.emplace_back(v.size(), v.empty() ? 0.0f : v[0].x);
        }
        return out;
    }

    CanvasTest::Environment env;
    RefPointer<CompositeShape2D> shape;
};

} // namespace

TEST_F(CompositeShapeTest, ChainsAreStrokedFromTheirStartWithoutCapsAtJoints)
{
    EXPECT_TRUE(strokes().empty());
    // IDs sort against the chain order: the walk still starts at A.
    shape->addSegment(new StraightShapeSegment2D("h0", "h1"), "z-A");
    EXPECT_EQ(strokes(), (std::vector<std::pair<size_t, float>>{{24 + 2 * 72, 10}}));
    shape->addSegment(new StraightShapeSegment2D("h1", "h2"), "b-B");
    shape->addSegment(new StraightShapeSegment2D("h2", "h3"), "a-C");
    EXPECT_TRUE(shape->attachSegmentAfter("b-B", "z-A"));
    EXPECT_TRUE(shape->attachSegmentBefore("b-B", "a-C"));
    EXPECT_FALSE(shape->attachSegmentAfter("b-B", "a-C")) << "B already has a previous segment";
    EXPECT_EQ(shape->getSegment("b-B", true)->getPreviousSegmentID(), "z-A");
    // A keeps its start cap, B has none, C keeps its end cap.
    EXPECT_EQ(strokes(), (std::vector<std::pair<size_t, float>>{{24 + 72, 10}, {24, 20}, {24 + 72, 30}}));
    ASSERT_EQ(shape->getOpenSegments().size(), 1u);
    EXPECT_EQ(shape->getOpenSegments()[0].size(), 4u);

    // A ring: each once, no caps.
    EXPECT_TRUE(shape->attachSegmentAfter("z-A", "a-C"));
    EXPECT_EQ(strokes().size(), 3u);
    for (const auto& stroke : strokes())
        EXPECT_EQ(stroke.first, 24u);
    EXPECT_EQ(shape->getClosedSegments().size(), 1u);

    // Removing the middle leaves two chains.
    shape->detatchFromNextSegment("a-C");
    shape->removeSegment("b-B");
    EXPECT_EQ(shape->getSegment("z-A", true)->getNextSegmentID(), "");
    EXPECT_EQ(shape->getSegment("a-C", true)->getPreviousSegmentID(), "");
    EXPECT_EQ(strokes().size(), 2u);
    EXPECT_EQ(shape->getSegment("b-B", false), nullptr);
    try {
        shape->getSegment("b-B", true);
        FAIL();
    } catch (const ZylEngine::Exception& e) {
        EXPECT_NE(std::string(e.what()).find("Shape segment not found.  SegmentID: b-B"), std::string::npos);
    }
}

TEST_F(CompositeShapeTest, RemovingAHandleRemovesItsSegmentsAndOddLinksStillEnd)
{
    shape->addSegment(new StraightShapeSegment2D("h0", "h1"), "A");
    shape->addSegment(new StraightShapeSegment2D("h1", "h2"), "B");
    shape->addSegment(new StraightShapeSegment2D("h2", "h3"), "C");
    shape->attachSegmentAfter("B", "A");
    shape->attachSegmentAfter("C", "B");
    shape->removeHandle("h1");
    EXPECT_EQ(shape->getSegments().size(), 1u);
    EXPECT_EQ(shape->getSegment("C", true)->getPreviousSegmentID(), "");
    EXPECT_EQ(strokes().size(), 1u) << "the build no longer meets the missing handle";

    // Links that are neither a run nor a ring, and a link to no segment.
    shape->addSegment(new StraightShapeSegment2D("h2", "h3"), "D");
    shape->addSegment(new StraightShapeSegment2D("h2", "h3"), "E");
    shape->getSegment("D", true)->_setNextSegmentID("E");
    shape->getSegment("E", true)->_setNextSegmentID("E");
    shape->getSegment("E", true)->_setPreviousSegmentID("C");
    shape->getSegment("C", true)->_setPreviousSegmentID("missing");
    EXPECT_EQ(strokes().size(), 3u);
    // A segment whose handle is gone (set by hand) is the map's error.
    shape->getSegment("D", true)->setEndHandleID("gone");
    EXPECT_THROW(strokes(), std::out_of_range);
}
