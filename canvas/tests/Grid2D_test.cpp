// The reference grid: its strokes, their brightness, bounds and the grid without a style.
#include <gtest/gtest.h>

#include "CanvasTestSupport.h"
#include "ZylInterface/Grid2D.h"
#include "ZylInterface/PenLineStyleRenderer.h"

using namespace ZylInterface;
using ZylEngine::Tools::RefPointer;

// The lines run from -1440 to 1440 in steps of 30, so there are 2880 / 30 + 1 = 97 each way and
// 194 strokes, the horizontal ones starting at index 97.
TEST(Grid2D, StrokesEveryLineWithItsBrightness)
{
    CanvasTest::Environment env;
    RefPointer<LineStyle> style(new LineStyle());
    style->addLineStyleRenderer(new PenLineStyleRenderer(), "");
    RefPointer<Grid2D> grid(new Grid2D());
    const RenderOperationList& operations = grid->getRenderOperations({}, style.get(), {}, nullptr, nullptr);
    ASSERT_EQ(operations.size(), 194u);
    const auto alphaOf = [&](size_t index) { return CanvasTest::verticesOf(*operations[index])[0].a; };
    // Vertical lines first, from -1440: index 48 is the origin, 64/80/96 are 480/960/1440.
    EXPECT_FLOAT_EQ(alphaOf(48), 0.875f);
    for (size_t index : {64u, 80u, 96u, 32u, 0u, 97u + 64u})
        EXPECT_FLOAT_EQ(alphaOf(index), 0.175f) << index;
    // Index 52 is 4 steps from the origin, at 120, and gets a middle brightness. Index 49, at 30,
    // is an ordinary line and the faintest.
    EXPECT_FLOAT_EQ(alphaOf(52), 0.075f);
    EXPECT_FLOAT_EQ(alphaOf(49), 0.025f);
    const auto first = CanvasTest::verticesOf(*operations[0]);
    // The stroke's first vertex lies 1 to the side of the line itself.
    EXPECT_FLOAT_EQ(first[0].x, -1440.0f + 1.0f) << "a vertical line";
    const auto last = CanvasTest::verticesOf(*operations[193]);
    EXPECT_NEAR(last[0].y, 1440.0f, 1.0f) << "the last is the horizontal line at 1440";
    const ZylEngine::Math::Rectangle bounds = grid->getBounds();
    EXPECT_LE(bounds.left, -1440.0f);
    EXPECT_GE(bounds.right, 1440.0f);

    // Without a style: nothing, and nothing to hit.
    grid->setLineStyleNone();
    grid->flagDirty();
    // The same style is passed in as before, yet nothing is drawn: the grid's own setting of no
    // style takes precedence over the argument.
    EXPECT_TRUE(grid->getRenderOperations({}, style.get(), {}, nullptr, nullptr).empty());
    EXPECT_TRUE(grid->getCollisionTriangles().empty());
    // The point (0, 0) lies on both origin lines, so the miss comes from the absent strokes.
    EXPECT_FALSE(grid->intersects(ZylEngine::Math::Vector2(0, 0), nullptr));
}
