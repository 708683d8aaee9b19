// Line styles, their renderers' effects and seeds, the four effects and the airbrush geometry.
#include <gtest/gtest.h>

#include <cmath>

#include "CanvasTestSupport.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Math/RandomGenerator.h"
#include "ZylEngine/Tools/MD5.h"
#include "ZylEngine/Tools/ValueMapJSON.h"
#include "ZylInterface/AirbrushLineStyleRenderer.h"
#include "ZylInterface/LineStyleEffects.h"

using namespace ZylInterface;
using ZylEngine::Math::Color;
using ZylEngine::Math::Vector2;
using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::ValueMap;

namespace {

// Gives each point the same size, colour and FreeHandle type, so a test only has to state
// positions. The size acts as a half width: with the default of 2, a plain airbrush stroke reaches
// 2 units to either side of its line.
std::vector<Point2D> stroke(const std::vector<Vector2>& positions, float size = 2.0f)
{
    std::vector<Point2D> points;
    for (const Vector2& p : positions)
        points.emplace_back(p, size, Color(0.2f, 0.4f, 0.6f, 1.0f), Point2D::FreeHandle);
    return points;
}

// Returns a raw pointer to a new renderer. Callers pass it straight to a style or hold it in a
// RefPointer, as is done when the same renderer has to outlive its removal from a style.
AirbrushLineStyleRenderer* airbrush(AirbrushLineStyleRenderer::EndPointStyle ends)
{
    auto* renderer = new AirbrushLineStyleRenderer();
    renderer->setEndPointStyle(ends);
    return renderer;
}

class StrokeTest : public ::testing::Test {
protected:
    // Collects into a fresh list on each call, so operations of an earlier build never count
    // towards a later one. The seed key and path are only passed on; tests without random effects
    // can leave them at their defaults.
    RenderOperationList build(const LineStyle& style, const std::vector<Point2D>& points, bool closed = false,
                              const std::string& seedKey = "", const std::string& seedPath = "0")
    {
        RenderOperationList out;
        style.buildRenderOperations(points, closed, false, false, out, nullptr, nullptr, seedKey, seedPath);
        return out;
    }

    // GoogleTest creates a new fixture for each test, so this is set up before each body runs. It
    // registers the renderer and effect classes and supplies the recording vertex buffers from
    // which the vertices are read back.
    CanvasTest::Environment env;
};

} // namespace

// Two renderers that differ only in width make the order visible: the width of each operation
// tells which renderer built it.
TEST_F(StrokeTest, RenderersRunInTheirOrder)
{
    LineStyle style;
    EXPECT_TRUE(build(style, stroke({{0, 0}, {10, 0}})).empty());
    // This reference keeps the renderer alive after the style lets go of it, so it can be added a
    // second time further down.
    RefPointer<AirbrushLineStyleRenderer> wide(airbrush(AirbrushLineStyleRenderer::Straight));
    wide->setSizeOffset(10);
    // An empty ID asks the style to make one up. It comes back as 32 characters and differs for
    // each renderer.
    const std::string a = style.addLineStyleRenderer(airbrush(AirbrushLineStyleRenderer::Straight), "");
    const std::string b = style.addLineStyleRenderer(wide.get(), "");
    EXPECT_EQ(a.size(), 32u);
    EXPECT_NE(a, b);
    // The strokes here lie on y = 0, so the distance of the first vertex from that axis is the
    // half width of the band.
    auto widthOf = [](const RenderOperation& op) { return std::fabs(CanvasTest::verticesOf(op)[0].y); };
    RenderOperationList out = build(style, stroke({{0, 0}, {10, 0}}));
    ASSERT_EQ(out.size(), 2u);
    EXPECT_FLOAT_EQ(widthOf(*out[0]), 2.0f);
    // Point size 2 plus the size offset of 10 gives 12, while the plain renderer stays at 2.
    EXPECT_FLOAT_EQ(widthOf(*out[1]), 12.0f);
    style.moveLineStyleRendererBefore(b, a);
    out = build(style, stroke({{0, 0}, {10, 0}}));
    EXPECT_FLOAT_EQ(widthOf(*out[0]), 12.0f);
    // Removed and added again under the same ID: back at the end.
    style.removeLineStyleRenderer(b);
    EXPECT_EQ(build(style, stroke({{0, 0}, {10, 0}})).size(), 1u);
    style.addLineStyleRenderer(wide.get(), b);
    EXPECT_FLOAT_EQ(widthOf(*build(style, stroke({{0, 0}, {10, 0}}))[1]), 12.0f);
    // A stray order entry without a renderer is skipped, not thrown at mid-frame.
    style.getLineStyleRendererOrder().addBack("missing");
    // The order now has three entries, but only two of them name a renderer, so two operations
    // come out.
    EXPECT_EQ(build(style, stroke({{0, 0}, {10, 0}})).size(), 2u);
}

// Compares the raw vertex bytes of jittered strokes. The same renderer ID and seed key must give
// identical bytes, and changing either one must change them.
TEST_F(StrokeTest, SeedsMakeRandomEffectsRepeatable)
{
    // Builds a new style on every call, so equal output can't come from state kept in a shared
    // renderer or effect. Only the renderer ID, its visibility and the effect's enabled flag vary.
    auto makeStyle = [](const std::string& rendererId, bool visible, bool effectEnabled) {
        RefPointer<LineStyle> style(new LineStyle());
        auto* renderer = airbrush(AirbrushLineStyleRenderer::Round);
        renderer->setVisible(visible);
        auto* effect = new ModifyPositionLineStyleEffect();
        effect->setRandomVariation(Vector2(3, 3));
        effect->setEnabled(effectEnabled);
        renderer->addEffect(effect, "jitter");
        style->addLineStyleRenderer(renderer, rendererId);
        return style;
    };
    const auto points = stroke({{0, 0}, {10, 0}, {20, 5}, {30, 0}});
    const auto bytes = [&](const LineStyle& style, const std::string& key) {
        const RenderOperationList out = build(style, points, false, key, "0");
        // An invisible renderer adds no operation, so an empty list is turned into empty bytes
        // instead of being indexed.
        return out.empty() ? std::vector<uint8_t>() : CanvasTest::bytesOf(*out[0]);
    };
    const auto first = bytes(*makeStyle("pen", true, true), "picture");
    // Without this check, two empty results would pass the equality test on the next line.
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(first, bytes(*makeStyle("pen", true, true), "picture"));
    EXPECT_NE(first, bytes(*makeStyle("other", true, true), "picture"));
    EXPECT_NE(first, bytes(*makeStyle("pen", true, true), "other key"));
    EXPECT_NE(first, bytes(*makeStyle("pen", true, false), "picture"));
    EXPECT_TRUE(bytes(*makeStyle("pen", false, true), "picture").empty());

    // The seed is the first four digits of the MD5 text as a little-endian integer.
    const std::string digest = ZylEngine::Tools::MD5::getMD5("picture0-pen");
    // The character codes are used, not the values of the hex digits. A text starting with "0a1f"
    // has the codes 0x30, 0x61, 0x31 and 0x66, which gives 0x66316130.
    const int expected = int(uint32_t(uint8_t(digest[0])) | uint32_t(uint8_t(digest[1])) << 8 |
                             uint32_t(uint8_t(digest[2])) << 16 | uint32_t(uint8_t(digest[3])) << 24);
    EXPECT_EQ(LineStyleRenderer::makeSeed("picture", "0-pen"), expected);
}

TEST_F(StrokeTest, EffectsTable)
{
    auto moved = stroke({{0, 0}, {1, 1}});
    ModifyPositionLineStyleEffect position;
    position.setOffset(Vector2(5, 0));
    // The random variation is still zero, so the seed has no influence and both points move by
    // exactly (5, 0).
    position.apply(moved, "", "", 7);
    EXPECT_EQ(moved[0].getPosition(), Vector2(5, 0));
    EXPECT_EQ(moved[1].getPosition(), Vector2(6, 1));
    // The same setting goes by two names: "offset-variation" as a property and "variation" in a
    // written document.
    EXPECT_EQ(position.getValue("offset-variation").getVector2(), Vector2(0, 0));
    ValueMap written;
    position.writeToValueMap(written);
    EXPECT_TRUE(written.count("variation"));

    // A hue near the top that the variation pushes past 1 is clamped, not wrapped.
    int seed = 0;
    // Looks for a seed whose first draw within ±0.05 is at least 0.02, enough to lift a hue of
    // 0.98 to 1 or beyond. This relies on the effect seeding the same generator and drawing the
    // hue first.
    for (;; ++seed) {
        ZylEngine::Math::RandomGenerator random(static_cast<unsigned int>(seed));
        if (random.randomFloatPlusMinus(0.05f) >= 0.02f)
            break;
    }
    Color nearTop;
    nearTop.setHSVA(0.98f, 1.0f, 1.0f, 1.0f);
    std::vector<Point2D> coloured = stroke({{0, 0}});
    coloured[0].setColor(nearTop);
    ColorVariationLineStyleEffect variation;
    variation.setVariations(0.05f, 0, 0, 0);
    variation.apply(coloured, "", "", seed);
    // Hue 1 is pure red. A draw of 0.04 gives 1.02, which wrapping would turn into 0.02, a red
    // with about 0.12 green, so the green check tells the two apart.
    EXPECT_NEAR(coloured[0].getColor().r, 1.0f, 1e-4);
    EXPECT_NEAR(coloured[0].getColor().g, 0.0f, 1e-4);
    EXPECT_NEAR(coloured[0].getColor().b, 0.0f, 1e-4);

    struct SizeCase {
        const char* operation;
        float value;
        float expected;
    };
    // All cases start from size 2. Operation names are case sensitive: "multiply" is not
    // recognised and leaves the size at 2, where "Multiply" gives 4. "Add-Random" with a range of
    // 0 adds nothing.
    const SizeCase sizes[] = {{"Set", 5, 5}, {"Add", 1, 3}, {"Multiply", 2, 4}, {"multiply", 2, 2}, {"Add-Random", 0, 2}};
    for (const SizeCase& c : sizes) {
        auto points = stroke({{0, 0}, {1, 0}});
        ModifySizeLineStyleEffect size;
        size.setValue("operation", std::string(c.operation));
        size.setValue("value", c.value);
        size.apply(points, "", "", 1);
        // Checks the second point, so an effect that changed only the first would fail.
        EXPECT_FLOAT_EQ(points[1].getSize(), c.expected) << c.operation;
    }

    auto recoloured = stroke({{0, 0}});
    ModifyColorLineStyleEffect colour;
    colour.setColor(Color(0, 1, 0, 0.25f));
    colour.apply(recoloured, "", "", 0);
    // The colour is replaced as a whole, alpha included: the stroke's 1 becomes 0.25 and is not
    // multiplied in.
    EXPECT_EQ(recoloured[0].getColor(), Color(0, 1, 0, 0.25f));

    // Reading: an effect map without "enabled" is enabled; a missing setting throws.
    ModifyColorLineStyleEffect read;
    // Switched off first, so the true found afterwards must have been set by the reading.
    read.setEnabled(false);
    read.readFromValueMap(ValueMap{{"color", Color(1, 0, 0, 1)}});
    EXPECT_TRUE(read.getEnabled());
    // Only three of the four variations are given, and the absent one is not replaced by a
    // default.
    ColorVariationLineStyleEffect partial;
    EXPECT_THROW(partial.readFromValueMap(ValueMap{{"hue-variation", 0.1f}, {"saturation-variation", 0.1f},
                                                   {"value-variation", 0.1f}}),
                 ZylEngine::Exception);
}

TEST_F(StrokeTest, AirbrushBandsAndCaps)
{
    struct Case {
        const char* name;
        std::vector<Vector2> positions;
        bool closed;
        AirbrushLineStyleRenderer::EndPointStyle ends;
        size_t vertices;
    };
    // Each segment of non-zero length takes 24 vertices and each round cap 72. Two segments with
    // round ends make 48 + 144, a closed triangle has a third segment back to its start (72), and
    // a single round point is two caps (144).
    const Case cases[] = {
        {"two segments, straight", {{0, 0}, {10, 0}, {20, 0}}, false, AirbrushLineStyleRenderer::Straight, 48},
        {"two segments, round", {{0, 0}, {10, 0}, {20, 0}}, false, AirbrushLineStyleRenderer::Round, 48 + 144},
        {"closed triangle", {{0, 0}, {10, 0}, {0, 10}}, true, AirbrushLineStyleRenderer::Straight, 72},
        {"repeated point skipped", {{0, 0}, {0, 0}, {10, 0}}, false, AirbrushLineStyleRenderer::Straight, 24},
        {"one point, straight", {{0, 0}}, false, AirbrushLineStyleRenderer::Straight, 0},
        {"one point, round", {{5, 5}}, false, AirbrushLineStyleRenderer::Round, 144},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LineStyle style;
        style.addLineStyleRenderer(airbrush(c.ends), "a");
        const RenderOperationList out = build(style, stroke(c.positions), c.closed);
        // A stroke without geometry must add no operation at all, not one with an empty buffer.
        EXPECT_EQ(out.size(), c.vertices ? 1u : 0u);
        EXPECT_EQ(CanvasTest::verticesOf(out).size(), c.vertices);
    }

    // One round point is a full disc of radius size x multiplier + offset around it.
    LineStyle dot;
    auto* renderer = airbrush(AirbrushLineStyleRenderer::Round);
    // The stroke's own red is 0.2, so vertices with red 0 show that the override has replaced the
    // point colour.
    renderer->setColorOverride(true, Color(0, 0, 0, 0.5f));
    renderer->setSizeOffset(1);
    dot.addLineStyleRenderer(renderer, "a");
    const auto vertices = CanvasTest::verticesOf(build(dot, stroke({{5, 5}})));
    // The distance check only sets an upper limit, which a smaller disc would pass too. These
    // flags show that the rim is reached in all four directions.
    bool reached[4] = {};
    for (const auto& v : vertices) {
        const float dx = v.x - 5, dy = v.y - 5;
        EXPECT_LE(std::sqrt(dx * dx + dy * dy), 3.0001f);
        reached[0] |= dx > 2.999f, reached[1] |= dx < -2.999f, reached[2] |= dy > 2.999f, reached[3] |= dy < -2.999f;
        EXPECT_EQ(v.r, 0.0f);
        // The override colour's alpha times the opacity of the ring the vertex lies on.
        const float r = std::sqrt(dx * dx + dy * dy);
        // The override alpha 0.5 is scaled by 1 at the centre, 0.5 on the middle ring and 0 on the
        // rim at radius 2 x 1 + 1 = 3.
        const float alpha = r < 0.01f ? 0.5f : (r < 1.6f ? 0.25f : 0.0f);
        EXPECT_NEAR(v.a, alpha, 1e-5);
    }
    EXPECT_TRUE(reached[0] && reached[1] && reached[2] && reached[3]);

    // The band of a straight stroke along +x: outer edges at ± the half width, centre opaque.
    LineStyle band;
    band.addLineStyleRenderer(airbrush(AirbrushLineStyleRenderer::Straight), "a");
    const auto strip = CanvasTest::verticesOf(build(band, stroke({{0, 0}, {10, 0}}, 4.0f)));
    // Stops the test on a wrong count, because fixed indices up to 21 are read below.
    ASSERT_EQ(strip.size(), 24u);
    EXPECT_FLOAT_EQ(strip[0].x, 10.0f);
    EXPECT_FLOAT_EQ(strip[0].y, 4.0f);
    EXPECT_FLOAT_EQ(strip[0].a, 0.0f);
    EXPECT_FLOAT_EQ(strip[8].y, 0.0f);
    EXPECT_FLOAT_EQ(strip[8].a, 1.0f);
    EXPECT_FLOAT_EQ(strip[21].y, -4.0f);
}

// Writes a style, reads it into a new one and writes it again; both documents must agree. Then a
// damaged document must leave the reading style empty.
TEST_F(StrokeTest, RendererDocumentsReadBackOrFailWhole)
{
    LineStyle style;
    auto* renderer = airbrush(AirbrushLineStyleRenderer::Straight);
    renderer->setSizeMultiplier(2);
    renderer->setColorOverride(true, Color(0, 0, 0, 0.5f));
    auto* effect = new ModifySizeLineStyleEffect();
    effect->setOperation("Add");
    renderer->addEffect(effect, "grow");
    style.addLineStyleRenderer(renderer, "soft");
    ValueMap written;
    style.writeToValueMap(written);

    LineStyle read;
    read.readFromValueMap(written);
    ValueMap again;
    read.writeToValueMap(again);
    std::string first, second;
    // As JSON text, the two documents can be compared with one string check that covers every
    // nested setting.
    ZylEngine::Tools::writeValueMapToJSON(written, first);
    ZylEngine::Tools::writeValueMapToJSON(again, second);
    EXPECT_EQ(second, first);
    EXPECT_EQ(read.getLineStyleRenderer("soft")->getClassName(), "ZylInterface.AirbrushLineStyleRenderer");

    ValueMap broken = written;
    // Removes one required setting deep inside the only renderer, so the failure comes while that
    // renderer is being read and not at the top of the document.
    broken["line-style-renderers"].getMap()["soft"].getMap().erase("effects-enabled");
    LineStyle untouched;
    try {
        untouched.readFromValueMap(broken);
        ADD_FAILURE() << "no exception";
    } catch (const ZylEngine::Exception& e) {
        EXPECT_EQ(e.getMessage(), "A value named effects-enabled was not included in the VariantMap.");
    }
    // Neither the renderers nor their order may keep anything from the failed read, or the two
    // would no longer match.
    EXPECT_TRUE(untouched.getLineStyleRenderersConst().empty());
    EXPECT_EQ(untouched.getLineStyleRendererOrderConst().size(), 0);
}
