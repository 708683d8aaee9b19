// The pen, texture pen and texture spray: their bands, texture coordinates, stamps, frequency
// limits and value maps.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "CanvasTestSupport.h"
#include "ZylEngine/Core.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Math/Triangle.h"
#include "ZylEngine/Services/LogService.h"
#include "ZylInterface/PenLineStyleRenderer.h"
#include "ZylInterface/TexturePenLineStyleRenderer.h"
#include "ZylInterface/TextureSprayLineStyleRenderer.h"

using namespace ZylInterface;
using BrushTest::Vertex;
using ZylEngine::Math::Color;
using ZylEngine::Math::Vector2;
using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;

namespace {

const Color Red(1, 0, 0, 1);
const Color Blue(0, 0, 1, 1);

std::vector<Point2D> stroke(const std::vector<Vector2>& positions, float size = 1.0f)
{
    std::vector<Point2D> points;
    for (size_t i = 0; i < positions.size(); ++i)
        points.emplace_back(positions[i], size, i % 2 ? Blue : Red, Point2D::FreeHandle);
    return points;
}

class StrokeRendererTest : public ::testing::Test {
protected:
    RenderOperationList build(const LineStyleRenderer& renderer, const std::vector<Point2D>& points,
                              bool closed = false)
    {
        RenderOperationList out;
        renderer.buildRenderOperations(points, closed, false, false, out, nullptr, nullptr, "", "0");
        return out;
    }
    std::vector<Vertex> vertices(const LineStyleRenderer& renderer, const std::vector<Point2D>& points,
                                 bool closed = false)
    {
        return CanvasTest::verticesOf(build(renderer, points, closed));
    }

    CanvasTest::Environment env;
};

Vector2 centreOfStamp(const std::vector<Vertex>& v, size_t stamp)
{
    // Corners 0 and 2 are opposite each other.
    const Vertex& a = v[stamp * 6];
    const Vertex& c = v[stamp * 6 + 2];
    return Vector2((a.x + c.x) / 2, (a.y + c.y) / 2);
}

} // namespace

TEST_F(StrokeRendererTest, PenBandCoversTheStrokeInThePointColours)
{
    PenLineStyleRenderer pen;
    std::vector<Vertex> v = vertices(pen, stroke({{0, 0}, {10, 0}}));
    ASSERT_EQ(v.size(), 6u);
    // The tangent of this stroke is (0, -1): the first edge lies at y = -1.
    const float expected[6][3] = {{0, -1, 1}, {10, -1, 0}, {0, 1, 1}, {0, 1, 1}, {10, -1, 0}, {10, 1, 0}};
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_FLOAT_EQ(v[i].x, expected[i][0]) << i;
        EXPECT_FLOAT_EQ(v[i].y, expected[i][1]) << i;
        EXPECT_FLOAT_EQ(v[i].r, expected[i][2]) << "each end in its own point's colour, vertex " << i;
        EXPECT_EQ(v[i].u, 0.0f);
    }

    // Closed: a second segment back to the start, and no width (both neighbours are one point).
    v = vertices(pen, stroke({{0, 0}, {10, 0}}), true);
    ASSERT_EQ(v.size(), 12u);
    for (const Vertex& vertex : v)
        EXPECT_FLOAT_EQ(vertex.y, 0.0f);
    EXPECT_FLOAT_EQ(v[6].x, 10.0f);

    pen.setColorOverride(true, Color(0, 1, 0, 0.5f));
    pen.setSizeMultiplier(2);
    pen.setSizeOffset(1);
    v = vertices(pen, stroke({{0, 0}, {10, 0}}));
    for (const Vertex& vertex : v) {
        EXPECT_FLOAT_EQ(std::fabs(vertex.y), 3.0f);
        EXPECT_EQ(vertex.g, 1.0f);
        EXPECT_EQ(vertex.a, 0.5f);
    }

    // One point: still one operation, but without vertices or a device buffer.
    RenderOperationList out = build(pen, stroke({{4, 4}}));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0]->getRenderOp().vertexCount, 0);
    EXPECT_EQ(out[0]->getVertexBuffer(), nullptr);
}

TEST_F(StrokeRendererTest, PenLineSetMapsTheUnitSquareOntoTheCanvas)
{
    PenLineStyleRenderer pen;
    pen.setSizeOffset(2);
    pen.setColorOverride(false, Red);
    RenderOperation operation;
    pen.buildLineSetRenderOperation({{0, 0, 1, 1}, {0.5f, 0.5f, 0.5f, 0.5f}}, operation);
    const std::vector<Vertex> v = CanvasTest::verticesOf(operation);
    ASSERT_EQ(v.size(), 12u);
    const float h = 2.0f / std::sqrt(2.0f);
    // a + n h, b + n h, a - n h with a = (-512, 512), b = (512, -512) and n = (-1, -1)/sqrt 2.
    EXPECT_NEAR(v[0].x, -512 - h, 1e-3);
    EXPECT_NEAR(v[0].y, 512 - h, 1e-3);
    EXPECT_NEAR(v[1].x, 512 - h, 1e-3);
    EXPECT_NEAR(v[1].y, -512 - h, 1e-3);
    EXPECT_NEAR(v[2].x, -512 + h, 1e-3);
    EXPECT_EQ(v[0].r, 1.0f) << "the override colour, enabled or not";
    // A line without length has no direction and no area.
    for (size_t i = 6; i < 12; ++i) {
        EXPECT_FLOAT_EQ(v[i].x, 0.0f);
        EXPECT_FLOAT_EQ(v[i].y, 0.0f);
    }
}

TEST_F(StrokeRendererTest, TexturePenRunsUAlongTheStrokeAcrossJoints)
{
    env.texture("dot.png");
    TexturePenLineStyleRenderer pen;
    pen.setValue("Frequency", Variant(10.0f));
    pen.setValue("TextureResourceID", Variant(std::string("dot.png")));
    RenderOperationList out = build(pen, stroke({{0, 0}, {10, 0}, {25, 0}}));
    ASSERT_EQ(out.size(), 1u);
    const std::vector<Vertex> v = CanvasTest::verticesOf(*out[0]);
    ASSERT_EQ(v.size(), 12u);
    const float expected[12][2] = {{0, 0}, {1, 0}, {0, 1}, {0, 1}, {1, 0}, {1, 1},
                                   {1, 0}, {2.5f, 0}, {1, 1}, {1, 1}, {2.5f, 0}, {2.5f, 1}};
    for (size_t i = 0; i < 12; ++i) {
        EXPECT_FLOAT_EQ(v[i].u, expected[i][0]) << i;
        EXPECT_FLOAT_EQ(v[i].v, expected[i][1]) << i;
    }
    ASSERT_NE(pen.getTexture(), nullptr);
    EXPECT_EQ(out[0]->getMaterial()->getTexture("image"), pen.getTexture());
    // Every build starts u afresh.
    EXPECT_FLOAT_EQ(CanvasTest::verticesOf(build(pen, stroke({{0, 0}, {10, 0}, {25, 0}})))[7].u, 2.5f);
    // Setting the ID (even the same one) lets the texture go until the next build.
    pen.setValue("TextureResourceID", Variant(std::string("dot.png")));
    EXPECT_EQ(pen.getTexture(), nullptr);
    build(pen, stroke({{0, 0}, {1, 0}}));
    EXPECT_NE(pen.getTexture(), nullptr);
    // Without an ID nothing is loaded.
    TexturePenLineStyleRenderer plain;
    build(plain, stroke({{0, 0}, {1, 0}}));
    EXPECT_EQ(plain.getTexture(), nullptr);
}

TEST_F(StrokeRendererTest, FrequenciesBelowTheSmallestAreRaisedOnSetAndRead)
{
    EXPECT_EQ(TexturePenLineStyleRenderer().getTextureRepeatFrequency(), 1.0f);
    EXPECT_EQ(TextureSprayLineStyleRenderer().getFrequency(), 2.0f);
    const struct {
        float given, kept;
    } cases[] = {{0.0f, 0.1f},
                 {1e-30f, 0.1f},
                 {-4.0f, 0.1f},
                 {std::numeric_limits<float>::quiet_NaN(), 0.1f},
                 {0.1f, 0.1f},
                 {7.5f, 7.5f}};
    for (const auto& c : cases) {
        TexturePenLineStyleRenderer pen;
        TextureSprayLineStyleRenderer spray;
        pen.setValue("Frequency", Variant(c.given));
        spray.setValue("Frequency", Variant(c.given));
        EXPECT_EQ(pen.getValue("Frequency").getFloat(), c.kept) << c.given;
        EXPECT_EQ(spray.getValue("Frequency").getFloat(), c.kept) << c.given;

        ValueMap penMap, sprayMap;
        TexturePenLineStyleRenderer().writeToValueMap(penMap);
        TextureSprayLineStyleRenderer().writeToValueMap(sprayMap);
        penMap["texture-repeat-frequency"] = c.given;
        sprayMap["frequency"] = c.given;
        TexturePenLineStyleRenderer readPen;
        TextureSprayLineStyleRenderer readSpray;
        readPen.readFromValueMap(penMap);
        readSpray.readFromValueMap(sprayMap);
        EXPECT_EQ(readPen.getTextureRepeatFrequency(), c.kept) << c.given;
        EXPECT_EQ(readSpray.getFrequency(), c.kept) << c.given;
    }
}

TEST_F(StrokeRendererTest, SprayStampsEveryFrequencyAcrossJointsAndRepeats)
{
    TextureSprayLineStyleRenderer spray;
    spray.setFrequency(2);
    // Joints at 3 and 3.5: the short middle segment gets no stamp and passes the rest on.
    std::vector<Point2D> points = stroke({{0, 0}, {3, 0}, {3.5f, 0}, {10, 0}}, 0.5f);
    std::vector<Vertex> v = vertices(spray, points);
    ASSERT_EQ(v.size(), 5u * 6u);
    for (size_t s = 0; s < 5; ++s) {
        EXPECT_NEAR(centreOfStamp(v, s).x, 2.0f * float(s), 1e-4) << s;
        EXPECT_NEAR(centreOfStamp(v, s).y, 0.0f, 1e-4) << s;
    }
    // The first stamp: on the first point, with its size and colour, sides along the axes
    // (corner 0 at 45 degrees, the size away from the centre).
    EXPECT_NEAR(v[0].x, 0.5f / std::sqrt(2.0f), 1e-5);
    EXPECT_NEAR(v[0].y, 0.5f / std::sqrt(2.0f), 1e-5);
    EXPECT_NEAR(v[1].x, -0.5f / std::sqrt(2.0f), 1e-5);
    EXPECT_EQ(v[0].r, 1.0f);
    EXPECT_EQ(v[0].b, 0.0f);
    const float uv[6][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}};
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(v[i].u, uv[i][0]);
        EXPECT_EQ(v[i].v, uv[i][1]);
    }

    // With every variation on, two builds still write the same bytes.
    spray.setPositionVariation(0.5f);
    spray.setRotation(0.3f);
    spray.setRotationVariation(0.2f);
    spray.setOrientationVariation(0.4f);
    RenderOperationList first = build(spray, points);
    RenderOperationList second = build(spray, points);
    EXPECT_EQ(CanvasTest::bytesOf(*first[0]), CanvasTest::bytesOf(*second[0]));
    EXPECT_NE(CanvasTest::bytesOf(*first[0]).size(), 0u);

    // One point, or points sharing one position: no stamp, nothing appended.
    EXPECT_TRUE(build(spray, stroke({{1, 1}})).empty());
    EXPECT_TRUE(build(spray, stroke({{1, 1}, {1, 1}, {1, 1}})).empty());
}

TEST_F(StrokeRendererTest, SprayOrientedToTheStrokeFollowsItsDirection)
{
    TextureSprayLineStyleRenderer spray;
    spray.setOrientToStroke(true);
    spray.setRotation(1.0f); // no effect once oriented
    spray.setFrequency(100);
    const std::vector<Vertex> v = vertices(spray, stroke({{0, 0}, {0, 10}}));
    ASSERT_EQ(v.size(), 6u);
    // Running up the y axis, the stamp angle is pi/2: corner 0 sits at angle pi/2 - 7pi/4.
    const double theta = M_PI / 2 - 7 * M_PI / 4;
    EXPECT_NEAR(v[0].x, std::cos(theta), 1e-5);
    EXPECT_NEAR(v[0].y, std::sin(theta), 1e-5);
}

TEST_F(StrokeRendererTest, SprayBuildsEndWhateverTheStroke)
{
    // A frequency below the smallest spaces stamps at the smallest, so a build of a stroke 10
    // long holds about a hundred stamps rather than running on for ever.
    TextureSprayLineStyleRenderer spray;
    spray.setValue("Frequency", Variant(0.0f));
    const size_t stamps = vertices(spray, stroke({{0, 0}, {10, 0}})).size() / 6;
    EXPECT_GE(stamps, 100u);
    EXPECT_LE(stamps, 101u);
    // Lengths past what a float can step through, or without a value, still end.
    const float huge = std::numeric_limits<float>::max();
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_LE(vertices(spray, stroke({{0, 0}, {inf, 0}})).size(), 6u);
    EXPECT_LE(vertices(spray, stroke({{0, 0}, {nan, 0}, {1, 0}})).size(), 6u);
    spray.setFrequency(1);
    EXPECT_GE(vertices(spray, stroke({{-huge, 0}, {huge, 0}})).size(), 6u);
}

TEST_F(StrokeRendererTest, SprayStrokesStopAtTheStampBudgetHoweverLong)
{
    // A stroke 7,000,000 long at the default spacing of 2 would want 3.5 million stamps (about
    // 2 GB with its collision triangles); the build stops at the budget and says so once.
    RefPointer<BrushTest::WarningLines> warnings(new BrushTest::WarningLines());
    auto& log = dynamic_cast<ZylEngine::Services::LogService&>(*ZylEngine::Core::Get().getService("LogService"));
    log.addListener(warnings.get());

    TextureSprayLineStyleRenderer spray;
    const std::vector<Point2D> points = stroke({{0, 0}, {7000000, 0}}, 4.0f);
    for (int build = 0; build < 2; ++build) {
        RenderOperationList out;
        std::vector<ZylEngine::Math::Triangle> collision;
        ZylEngine::Math::Rectangle bounds;
        spray.buildRenderOperations(points, false, false, false, out, &collision, &bounds, "", "0");
        ASSERT_EQ(out.size(), 1u);
        const std::vector<Vertex> v = CanvasTest::verticesOf(*out[0]);
        ASSERT_EQ(v.size(), 65536u * 6u);
        EXPECT_EQ(collision.size(), 65536u * 2u);
        EXPECT_NEAR(centreOfStamp(v, 65535).x, 2.0f * 65535.0f, 0.1f);
        EXPECT_NEAR(bounds.right, 2.0f * 65535.0f + 4.0f / std::sqrt(2.0f), 0.1f);
    }
    log.removeListener(warnings.get());
    ASSERT_EQ(warnings->lines.size(), 1u);
    EXPECT_NE(warnings->lines[0].find("65536 stamps"), std::string::npos) << warnings->lines[0];

    // A stroke within the budget draws all of its stamps.
    EXPECT_EQ(vertices(spray, stroke({{0, 0}, {131069, 0}})).size(), 65535u * 6u);
}

TEST_F(StrokeRendererTest, ValueMapsKeepEveryFieldAndNeedEveryKey)
{
    PenLineStyleRenderer pen;
    pen.setSizeMultiplier(2);
    pen.setSizeOffset(3);
    pen.setColorOverride(true, Red);
    ValueMap map;
    pen.writeToValueMap(map);
    EXPECT_EQ(map["_class-name"].getString(), "ZylInterface.PenLineStyleRenderer");
    PenLineStyleRenderer read;
    read.readFromValueMap(map);
    EXPECT_EQ(read.getSizeMultiplier(), 2.0f);
    EXPECT_EQ(read.getSizeOffset(), 3.0f);
    EXPECT_TRUE(read.getColorOverrideEnabled());
    EXPECT_EQ(read.getOverrideColor().r, 1.0f);
    // Without the last key: the exception, after the three fields before it were read.
    map.erase("override-color-enabled");
    map["size-offset"] = 9.0f;
    EXPECT_THROW(read.readFromValueMap(map), ZylEngine::Exception);
    EXPECT_EQ(read.getSizeOffset(), 9.0f);

    TextureSprayLineStyleRenderer spray;
    spray.setValue("TextureResourceID", Variant(std::string("stripe.png")));
    spray.setValue("OrientToStroke", Variant(true));
    spray.setValue("Rotation", Variant(1.5f));
    spray.setValue("PositionVariation", Variant(0.25f));
    ValueMap sprayMap;
    spray.writeToValueMap(sprayMap);
    TextureSprayLineStyleRenderer sprayRead;
    sprayRead.readFromValueMap(sprayMap);
    for (const char* name : {"TextureResourceID", "OrientToStroke", "Rotation", "PositionVariation", "Frequency"})
        EXPECT_EQ(sprayRead.getValue(name).getAsString(), spray.getValue(name).getAsString()) << name;
    std::vector<ZylEngine::Base::Object::ObjectValueEntry> entries;
    spray.getValueList(entries);
    ASSERT_EQ(entries.size(), 8u);
    EXPECT_EQ(entries[7].name, "RotationVariation");
    sprayMap.erase("rotation");
    EXPECT_THROW(sprayRead.readFromValueMap(sprayMap), ZylEngine::Exception);
}
