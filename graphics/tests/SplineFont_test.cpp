/*
 * Checks the path from control points to drawn glyphs: a spline is smoothed into an outline, the
 * outline is cut into triangles, and a brush draws them. A glyph keeps its triangles until another
 * spline is added, so repeated draws share one list. The font maps string keys to glyphs, splits
 * text into those keys and places the glyphs side by side. Expected values are mostly geometric
 * facts, such as areas, point counts and symmetry, and drawn vertices are converted between clip
 * space and pixels of an 800 by 600 target.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/BrushTestSupport.h"
#include "ZylEngine/Core.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Services/LogService.h"
#include "ZylEngine/Services/ClassFactory.h"
#include "ZylGraphics/Brush/Brush.h"
#include "ZylGraphics/Brush/SplineFont.h"

using namespace ZylGraphics;
using ZylEngine::Math::Vector2;
using ZylEngine::Tools::RefPointer;

namespace {

SplineFontSpline makeSpline(bool closed, std::initializer_list<SplineFontPoint> points)
{
    SplineFontSpline spline(closed);
    for (const SplineFontPoint& p : points)
        spline.addPoint(p);
    return spline;
}

// Adds up absolute areas, half the cross product of two sides each. Overlapping triangles count
// twice, so a total equal to the outline's area speaks against both gaps and overlaps.
float trianglesArea(const std::vector<GlyphTriangle>& triangles)
{
    float sum = 0.0f;
    for (const GlyphTriangle& t : triangles)
        sum += std::fabs((t.b.x - t.a.x) * (t.c.y - t.a.y) - (t.b.y - t.a.y) * (t.c.x - t.a.x)) * 0.5f;
    return sum;
}

} // namespace

TEST(SplineFontSpline, TessellationCountsEndsAndSmoothing)
{
    SplineFontSpline closed = makeSpline(true, {{0, 0, 1}, {8, 0, 0}, {8, 8, 1}, {0, 8, 0}});
    const auto& ring = closed.tessellate();
    // Three rounds of subdivision turn each of the 4 sides into 8 steps, which gives 32 points,
    // and the first is repeated at the end to close the ring. Control point i ends up at index 8 ×
    // i.
    ASSERT_EQ(ring.size(), 33u);
    EXPECT_EQ(ring.front(), ring.back());
    // Every point has moved inside the control square (B-spline subdivision cuts corners).
    for (const SplineFontPoint& p : ring) {
        EXPECT_GT(p.position.x, 0.0f);
        EXPECT_LT(p.position.x, 8.0f);
    }
    // Control corner (8, 0) ends up at 3/4 of itself plus 1/8 of each neighbour after the
    // first level, then keeps smoothing: it lands at the cubic B-spline limit (8 - 4/3, 4/3).
    EXPECT_NEAR(ring[8].position.x, 8.0f - 4.0f / 3.0f, 0.05f);
    // The y of this corner goes 0, 1, 1.25, 1.3125 over the three rounds, close to the limit
    // 1.3333. That remainder of about 0.02 is why the tolerance is 0.05.
    EXPECT_NEAR(ring[8].position.y, 4.0f / 3.0f, 0.05f);
    // The weight is blended like the position.
    EXPECT_GT(ring[8].weight, 0.0f);
    // The corner's own weight is 0 and both neighbours have 1, so the first round gives 1/8 + 1/8
    // = 0.25. An unblended weight would still be 0.
    EXPECT_LT(ring[8].weight, 1.0f);

    SplineFontSpline open = makeSpline(false, {{0, 0, 1}, {8, 0, 0}, {8, 8, 1}, {0, 8, 0}});
    const auto& curve = open.tessellate();
    // An open curve has 3 segments of 8 steps plus the last point. Its ends stay exactly on the
    // first and last control points, weights included.
    ASSERT_EQ(curve.size(), 25u);
    EXPECT_EQ(curve.front(), SplineFontPoint(0, 0, 1));
    EXPECT_EQ(curve.back(), SplineFontPoint(0, 8, 0));
    // Midpoint of the first segment's refinement lies on the straight first edge.
    EXPECT_FLOAT_EQ(curve[1].position.y, 0.0f);

    // A spline without points must give an empty outline, not a ring with a closing point taken
    // from nothing.
    EXPECT_TRUE(SplineFontSpline(true).tessellate().empty());
}

TEST(SplineFontGlyph, EarClippingOfSmallPolygons)
{
    std::vector<GlyphTriangle> triangles;
    // Two points enclose no area, so the cut is refused and the output list stays empty.
    EXPECT_FALSE(SplineFontGlyph::process({{0, 0}, {1, 0}}, triangles));
    EXPECT_TRUE(triangles.empty());

    const std::vector<Vector2> square = {{0, 0}, {2, 0}, {2, 2}, {0, 2}};
    const std::vector<Vector2> reversed(square.rbegin(), square.rend());
    // The same square is given in both directions. The triangles must come out counter-clockwise
    // either way, so callers need not sort their outlines first.
    for (const auto* polygon : {&square, &reversed}) {
        triangles.clear();
        EXPECT_TRUE(SplineFontGlyph::process(*polygon, triangles));
        ASSERT_EQ(triangles.size(), 2u);
        EXPECT_FLOAT_EQ(trianglesArea(triangles), 4.0f);
        for (const GlyphTriangle& t : triangles) // counter-clockwise in a y-up frame
            EXPECT_GT((t.b.x - t.a.x) * (t.c.y - t.a.y) - (t.b.y - t.a.y) * (t.c.x - t.a.x), 0.0f);
    }
    // The area is signed: positive for counter-clockwise points, negative for clockwise ones. That
    // sign tells the direction of an outline.
    EXPECT_FLOAT_EQ(SplineFontGlyph::area(square), 4.0f);
    EXPECT_FLOAT_EQ(SplineFontGlyph::area(reversed), -4.0f);

    // A concave L shape: 6 corners, 4 triangles covering its area of 3.
    triangles.clear();
    EXPECT_TRUE(SplineFontGlyph::process({{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}, triangles));
    // Cutting ears off a simple polygon of n corners leaves n - 2 triangles, here 6 - 2. The area
    // is 2 × 1 for the lower bar plus 1 for the upper square.
    EXPECT_EQ(triangles.size(), 4u);
    EXPECT_FLOAT_EQ(trianglesArea(triangles), 3.0f);

    // Edges count as inside.
    const GlyphTriangle t(Vector2(0, 0), Vector2(2, 0), Vector2(0, 2));
    // (1, 0) lies on the bottom edge and (0.5, 0.5) within. The slanted edge is x + y = 2, so
    // (1.5, 1.5) with a sum of 3 is outside.
    EXPECT_TRUE(SplineFontGlyph::insideTriangle(t, 1, 0));
    EXPECT_TRUE(SplineFontGlyph::insideTriangle(t, 0.5f, 0.5f));
    EXPECT_FALSE(SplineFontGlyph::insideTriangle(t, 1.5f, 1.5f));
}

TEST(SplineFontGlyph, BuiltInGlyphsAreFullyTriangulated)
{
    SplineFont font;
    // "A": a smooth closed diamond-like shape, symmetric about both axes.
    const auto& a = font.getGlyph("A")->getTriangleList();
    ASSERT_EQ(a.size(), 30u); // 32 distinct outline points
    // The starting values lie far outside any glyph, so the first corner replaces all four.
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
    for (const GlyphTriangle& t : a) {
        for (const Vector2& p : {t.a, t.b, t.c}) {
            minX = std::min(minX, p.x);
            maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y);
            maxY = std::max(maxY, p.y);
        }
    }
    EXPECT_FLOAT_EQ(minX, -maxX);
    EXPECT_FLOAT_EQ(minY, -maxY);
    EXPECT_LT(maxX, 10.0f);

    // The triangles cover the whole outline polygon of each built-in glyph.
    for (const char* key : {"A", "B"}) {
        SplineFontGlyph* glyph = font.getGlyph(key);
        float outlineArea = 0.0f;
        for (const SplineFontSpline& spline : glyph->getSplines()) {
            // Tessellation works on a copy, which leaves the glyph's own spline as it is.
            SplineFontSpline copy(spline);
            std::vector<Vector2> contour;
            for (const SplineFontPoint& p : copy.tessellate())
                contour.push_back(p.position);
            // The absolute value makes the direction of a contour irrelevant. The closing point
            // repeated by tessellate adds a side of zero length and does not change the area.
            outlineArea += std::fabs(SplineFontGlyph::area(contour));
        }
        EXPECT_NEAR(trianglesArea(glyph->getTriangleList()), outlineArea, outlineArea * 1e-5f) << key;
    }
}

TEST(SplineFontGlyph, DrawsCachedTrianglesThroughTheBrush)
{
    BrushTest::BrushEnvironment env;
    Brush brush;
    RefPointer<SplineFontGlyph> glyph(new SplineFontGlyph());
    glyph->addSpline(makeSpline(true, {{0, 0, 1}, {40, 0, 1}, {40, 40, 1}, {0, 40, 1}}));
    // The address of the list is kept, so that the check after drawing can tell a cached list from
    // one that was rebuilt with equal contents.
    const std::vector<GlyphTriangle>* first = &glyph->getTriangleList();
    const size_t count = first->size();
    ASSERT_GT(count, 0u);

    glyph->draw(brush, Vector2(100, 200), 2.0f);
    glyph->draw(brush, Vector2(100, 200), 2.0f);
    auto& draws = env.renderer().draws;
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].op.vertexCount, int(count * 3));
    EXPECT_EQ(draws[0].op.primitiveType, PrimitiveTriangleList);
    // Same triangles both times, from the same cache.
    EXPECT_EQ(&glyph->getTriangleList(), first);
    EXPECT_EQ(glyph->getTriangleList().size(), count);
    ASSERT_EQ(draws[0].vertices.size(), draws[1].vertices.size());
    for (size_t i = 0; i < draws[0].vertices.size(); ++i) {
        EXPECT_EQ(draws[0].vertices[i].x, draws[1].vertices[i].x);
        EXPECT_EQ(draws[0].vertices[i].y, draws[1].vertices[i].y);
    }
    // Vertices a, c, b at corner x scale + position.
    const GlyphTriangle& t = glyph->getTriangleList()[0];
    // Scale first, then position, then clip space across 800 pixels. An x of 20 would become 140,
    // and 140 / 400 - 1 = -0.65.
    const float expectedX = (t.c.x * 2.0f + 100.0f) / 400.0f - 1.0f;
    EXPECT_FLOAT_EQ(draws[0].vertices[1].x, expectedX);

    // A new outline invalidates the cache.
    glyph->addSpline(makeSpline(true, {{100, 0, 1}, {140, 0, 1}, {140, 40, 1}}));
    // The added triangle outline contributes triangles of its own, so a larger count shows that
    // the list was built again.
    EXPECT_GT(glyph->getTriangleList().size(), count);
}

TEST(SplineFontGlyph, AnOutlineThatCannotBeCutWholeIsReported)
{
    // A closed outline crossing itself: the triangles cut before the crossing are kept, and a
    // warning says the glyph is not whole, once per build of its triangles.
    BrushTest::BrushEnvironment env;
    RefPointer<BrushTest::WarningLines> warnings(new BrushTest::WarningLines());
    auto& log = dynamic_cast<ZylEngine::Services::LogService&>(*ZylEngine::Core::Get().getService("LogService"));
    // The listener is registered by raw pointer. It is removed before the checks that can end the
    // test early, so the log does not keep it longer than this test does.
    log.addListener(warnings.get());
    RefPointer<SplineFontGlyph> glyph(new SplineFontGlyph());
    glyph->addSpline(makeSpline(true, {{0, 0, 0}, {10, 10, 0}, {10, 0, 0}, {0, 20, 0}}));
    const size_t triangles = glyph->getTriangleList().size();
    // This second request is answered from the cache. The single warning line expected below
    // depends on it, because a rebuild would warn again.
    EXPECT_EQ(glyph->getTriangleList().size(), triangles);
    log.removeListener(warnings.get());
    ASSERT_EQ(warnings->lines.size(), 1u);
    EXPECT_NE(warnings->lines[0].find("could not be cut into triangles whole"), std::string::npos) << warnings->lines[0];
}

TEST(SplineFont, GlyphMapLookupAndTextSplitting)
{
    SplineFont font;
    font.setResourceID("fonts/outline");
    EXPECT_EQ(font.getClassName(), "SplineFont");
    try {
        font.getGlyph("Q");
        FAIL() << "no exception";
    } catch (const ZylEngine::Exception& e) {
        EXPECT_EQ(e.getMessage(), "A glyph indexed as 'Q' does not exist in font fonts/outline.");
    }

    RefPointer<SplineFontGlyph> first(new SplineFontGlyph());
    RefPointer<SplineFontGlyph> second(new SplineFontGlyph());
    font.addGlyph("AB", first);
    // One reference is held here and one by the font. Replacing the glyph under the same key must
    // give the font's reference back, so the count returns to 1.
    EXPECT_EQ(first->getReferenceCount(), 2u);
    font.addGlyph("AB", second);
    EXPECT_EQ(first->getReferenceCount(), 1u);
    EXPECT_EQ(font.getGlyph("AB"), second.get());
    font.addGlyph("", new SplineFontGlyph()); // an empty key never matches

    // The longest key wins at each position, and characters without a key are skipped. For "ABA",
    // "AB" is taken before the shorter "A", then "A" remains. For "BAB", "B" matches first and
    // "AB" follows.
    const struct { const char* text; std::vector<std::string> keys; } cases[] = {
        {"ABA", {"AB", "A"}},
        {"AxB", {"A", "B"}},
        {"BAB", {"B", "AB"}},
        {"", {}},
        {"zz", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(font.splitText(c.text), c.keys) << c.text;
}

TEST(SplineFont, DrawPlacesGlyphsSideBySideInTheArea)
{
    BrushTest::BrushEnvironment env;
    // The font is made by class name, so the class has to be registered with the factory before
    // createAs is called.
    ZylEngine::Services::ClassFactory::Get().addClass<SplineFont>("SplineFont", "RefCounted,Resource");
    RefPointer<SplineFont> font(
        ZylEngine::Services::ClassFactory::Get().createAs<SplineFont>("SplineFont", ZylEngine::Tools::ValueMap()));
    ASSERT_TRUE(font.isValid());
    Brush brush;
    font->draw(brush, "AA", ZylEngine::Math::Rectangle(100, 100, 400, 300), false, TextAlignLeft, TextAlignTop);
    auto& draws = env.renderer().draws;
    ASSERT_EQ(draws.size(), 2u);
    float minX = 1e9f, minY = 1e9f;
    for (const BrushTest::Vertex& v : draws[0].vertices) {
        // Turns clip space back into pixels. An x of -0.75 gives 0.25 × 400 = 100; y is flipped,
        // because clip space points up and the area is measured from the top.
        minX = std::min(minX, (v.x + 1.0f) * 400.0f);
        minY = std::min(minY, 600.0f - (v.y + 1.0f) * 300.0f);
    }
    EXPECT_NEAR(minX, 100.0f, 1e-3f);
    EXPECT_NEAR(minY, 100.0f, 1.0f);
    // The second glyph starts after the first one's width and the spacing.
    float secondMinX = 1e9f;
    // Each glyph is a draw of its own, so the second one's left edge is the smallest x among the
    // vertices of draws[1].
    for (const BrushTest::Vertex& v : draws[1].vertices)
        secondMinX = std::min(secondMinX, (v.x + 1.0f) * 400.0f);
    float maxX = -1e9f;
    for (const BrushTest::Vertex& v : draws[0].vertices)
        maxX = std::max(maxX, (v.x + 1.0f) * 400.0f);
    // The distance is measured from the first glyph's drawn right edge, so the spacing comes on
    // top of its real width.
    EXPECT_NEAR(secondMinX, maxX + SplineFont::GlyphSpacing, 1e-3f);
}
