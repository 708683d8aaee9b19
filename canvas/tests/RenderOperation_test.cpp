// Render operations: the canvas vertex stream, its draw record, collision triangles and
// bounds, the shape writers and the material's technique.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "CanvasTestSupport.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/IO/MemoryStream.h"
#include "ZylGraphics/Render/BufferManager.h"
#include "ZylInterface/RenderOperation.h"

using namespace ZylInterface;
using ZylEngine::IO::MemoryStream;
using ZylEngine::Math::Color;
using ZylEngine::Math::Matrix;
using ZylEngine::Math::Rectangle;
using ZylEngine::Math::Triangle;
using ZylEngine::Math::Vector2;
using ZylEngine::Tools::RefPointer;

namespace {

// GoogleTest builds a new fixture for each test, so the textures and recorded draws held through
// env start afresh and do not depend on test order.
class RenderOperationTest : public ::testing::Test {
protected:
    // Returns an operation with its vertex declaration and an untextured material but no vertices
    // yet; the test still has to call initializeVertexBufferFromStream. The alpha blend and
    // nearest filter chosen here are what the draw test later reads back as "alpha_nearest".
    RefPointer<RenderOperation> operation()
    {
        RefPointer<RenderOperation> op(new RenderOperation());
        op->initializeVertexDeclaration();
        op->initializeDefaultMaterial(nullptr, ZylGraphics::BrushBlendAlpha, ZylGraphics::BrushFilterNearest);
        return op;
    }

    CanvasTest::Environment env;
};

// Runs a shape writer on an empty stream and decodes what it wrote. A vertex takes 36 bytes, so a
// 432-byte stream gives 12 vertices; the division would silently drop an incomplete vertex at the
// end.
std::vector<BrushTest::Vertex> written(const std::function<void(MemoryStream&)>& write)
{
    MemoryStream stream(0);
    write(stream);
    std::vector<uint8_t> bytes(size_t(stream.getSize()));
    // Writing leaves the position behind the last byte, so the stream has to be rewound before the
    // read.
    stream.seek(0);
    stream.readData(bytes.data(), long(bytes.size()));
    return BrushTest::readVertices(bytes.data(), bytes.size() / 36);
}

} // namespace

TEST_F(RenderOperationTest, StreamSizesGiveDrawRecordsTrianglesAndBounds)
{
    struct Case {
        const char* name;
        int bytes;
        bool throws;
        int vertexCount;
        size_t triangles;
    };
    // 72 bytes is a multiple of the vertex size but not of a triangle's 108: it is accepted, draws
    // two vertices and yields no collision triangle. Only a broken vertex, as with 37 bytes, is an
    // error.
    const Case cases[] = {{"empty", 0, false, 0, 0}, {"37 bytes", 37, true, 0, 0}, {"two vertices", 72, false, 2, 0},
                          {"one triangle", 108, false, 3, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto op = operation();
        MemoryStream stream(0);
        // Vertex n lies at (2n, -n). For 37 bytes the loop writes one vertex, since 0 + 36 fits
        // and 36 + 36 does not. The three vertices of the last case lie on one line, so a
        // collision triangle is counted even when it has no area.
        for (int i = 0; i + 36 <= c.bytes; i += 36)
            RenderOperation::writeStandardVertex(stream, Vector2(float(i / 36) * 2.0f, -float(i / 36)),
                                                 Color(1, 0, 0, 1), Vector2());
        // 37 % 36 is 1, so a single stray byte completes the broken stream.
        if (c.bytes % 36)
            stream.writeData("x", 1);
        std::vector<Triangle> triangles;
        Rectangle bounds;
        if (c.throws) {
            // A try block instead of EXPECT_THROW, because the message text is compared as well as
            // the type.
            try {
                op->initializeVertexBufferFromStream(stream, &triangles, &bounds);
                ADD_FAILURE() << "no exception";
            } catch (const ZylEngine::Exception& e) {
                EXPECT_EQ(e.getMessage(),
                          "Error in CanvasShapeRenderOperation::initializeVertexBufferFromStream - Size of Stream is "
                          "not a multiple of the vertex size.  (This indicates an error in the geometry building "
                          "logic.)");
            }
            continue;
        }
        op->initializeVertexBufferFromStream(stream, &triangles, &bounds);
        EXPECT_EQ(op->getRenderOp().vertexCount, c.vertexCount);
        EXPECT_FALSE(op->getRenderOp().indexed);
        EXPECT_EQ(op->getRenderOp().primitiveType, ZylGraphics::PrimitiveTriangleList);
        EXPECT_EQ(triangles.size(), c.triangles);
        // An operation without vertices holds no device buffer at all.
        EXPECT_EQ(op->getVertexBuffer() == nullptr, c.vertexCount == 0);
        // Without vertices the bounds come back inverted, left at FLT_MAX and bottom at -FLT_MAX,
        // so they must not be read as an area.
        if (c.vertexCount == 0) {
            EXPECT_EQ(bounds.left, FLT_MAX);
            EXPECT_EQ(bounds.bottom, -FLT_MAX);
        } else {
            EXPECT_EQ(bounds.left, 0.0f);
            // With three vertices the last is (4, -2): right is 4, top is -2 and bottom stays 0,
            // top being the smaller y.
            EXPECT_EQ(bounds.right, 2.0f * float(c.vertexCount - 1));
            EXPECT_EQ(bounds.top, -float(c.vertexCount - 1));
            EXPECT_EQ(bounds.bottom, 0.0f);
            EXPECT_EQ(CanvasTest::bytesOf(*op).size(), size_t(c.bytes));
        }
    }
}

TEST_F(RenderOperationTest, DrawingSetsTheViewTransformAndSkipsEmptyOperations)
{
    auto op = operation();
    MemoryStream stream(0);
    // Three segments of three vertices each give the 9 vertices expected in the draw record.
    RenderOperation::writeCircle(stream, Vector2(0, 0), 1, Color(1, 1, 1, 1), 3);
    op->initializeVertexBufferFromStream(stream, nullptr, nullptr);
    auto empty = operation();
    MemoryStream none(0);
    empty->initializeVertexBufferFromStream(none, nullptr, nullptr);

    Matrix first(true), second(true);
    first.translate(ZylEngine::Math::Vector3(1, 2, 0));
    second.translate(ZylEngine::Math::Vector3(-3, 0, 0));
    auto& renderer = env.renderer();
    // Draws recorded before this point must not count towards the two expected below.
    renderer.draws.clear();
    op->render(first);
    EXPECT_EQ(renderer.getTransform(ZylGraphics::TransformView).m[12], 1.0f);
    empty->render(second);
    // The x translation is still 1 and not -3: an empty operation returns without touching the
    // view transform, so it cannot disturb what is drawn next.
    EXPECT_EQ(renderer.getTransform(ZylGraphics::TransformView).m[12], 1.0f);
    op->render(second);
    EXPECT_EQ(renderer.getTransform(ZylGraphics::TransformView).m[12], -3.0f);
    // Three render calls, two draws: the empty operation leaves no record.
    ASSERT_EQ(renderer.draws.size(), 2u);
    EXPECT_EQ(renderer.draws[0].op.vertexCount, 9);
    EXPECT_EQ(renderer.draws[0].technique, "alpha_nearest");
}

TEST_F(RenderOperationTest, TechniqueFollowsBlendAndFilter)
{
    struct Case {
        int blend, filter;
        const char* technique;
    };
    // Blend 5 ignores the filter, so even filter 7 gives "blurred". A blend or filter outside the
    // known values falls back to "none_nearest" as a whole: {4, 2} does not keep its alpha part.
    const Case cases[] = {{0, 0, "none_nearest"},    {0, 1, "none_linear"},         {1, 1, "modulate_linear"},
                          {2, 0, "discardalpha_nearest"}, {3, 1, "invert_linear"}, {4, 0, "alpha_nearest"},
                          {5, 7, "blurred"},         {6, 0, "colorize_nearest"},    {7, 1, "add_linear"},
                          {8, 0, "erase_nearest"},   {9, 0, "none_nearest"},        {4, 2, "none_nearest"}};
    ZylGraphics::Texture* texture = env.texture("picture");
    for (const Case& c : cases) {
        RenderOperation op;
        // The casts let the table pass numbers such as blend 9 that select no technique of their
        // own.
        op.initializeDefaultMaterial(texture, ZylGraphics::BrushBlendMode(c.blend), ZylGraphics::BrushFilterMode(c.filter));
        EXPECT_EQ(op.getMaterial()->getActiveTechnique(), c.technique) << c.blend << " " << c.filter;
        // The texture is bound to "image" whatever the technique, including the fallback rows.
        EXPECT_EQ(op.getMaterial()->getTexture("image"), texture);
    }
    RenderOperation plain;
    plain.initializeDefaultMaterial(nullptr, ZylGraphics::BrushBlendAlpha, ZylGraphics::BrushFilterNearest);
    EXPECT_EQ(plain.getMaterial()->getTexture("image"), nullptr);
}

TEST_F(RenderOperationTest, ShapeWriters)
{
    // A four-segment circle is a square fan with its corners at the radius on both axes.
    const auto circle = written([](MemoryStream& s) { RenderOperation::writeCircle(s, Vector2(10, 20), 3, Color(0, 1, 0, 1), 4); });
    // Four segments of three vertices, in the order centre, rim point i, rim point i + 1.
    ASSERT_EQ(circle.size(), 12u);
    const float corners[4][2] = {{3, 0}, {0, 3}, {-3, 0}, {0, -3}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(circle[size_t(i * 3)].x, 10.0f);
        EXPECT_NEAR(circle[size_t(i * 3 + 1)].x - 10, corners[i][0], 1e-5);
        EXPECT_NEAR(circle[size_t(i * 3 + 1)].y - 20, corners[i][1], 1e-5);
        // The modulo closes the fan: the last segment, i = 3, ends at corner 0, which is (3, 0)
        // from the centre.
        EXPECT_NEAR(circle[size_t(i * 3 + 2)].x - 10, corners[(i + 1) % 4][0], 1e-5);
        EXPECT_NEAR(circle[size_t(i * 3 + 2)].y - 20, corners[(i + 1) % 4][1], 1e-5);
    }
    // Zero segments is valid input and writes no vertex.
    EXPECT_TRUE(written([](MemoryStream& s) { RenderOperation::writeCircle(s, Vector2(), 3, Color(), 0); }).empty());

    // A quarter slice in two steps runs from +x to +y.
    const auto slice = written([](MemoryStream& s) { RenderOperation::writePieSlice(s, Vector2(), 2, Color(), 0, 0.25f, 2); });
    // The angles are given in turns, so 0.25 is 90 degrees. Two steps give two triangles: vertex 1
    // is the first rim point (2, 0) and vertex 5 the last one (0, 2).
    ASSERT_EQ(slice.size(), 6u);
    EXPECT_NEAR(slice[1].x, 2, 1e-5);
    EXPECT_NEAR(slice[5].y, 2, 1e-5);
    EXPECT_NEAR(slice[5].x, 0, 1e-5);

    // The outline of (0, 0)-(10, 10) with width 2 covers the band -1..1 and 9..11 only.
    const auto outline =
        written([](MemoryStream& s) { RenderOperation::writeLineRectangle(s, Rectangle(0, 0, 10, 10), 2, Color(1, 1, 1, 1)); });
    // 48 vertices are eight pieces of two triangles, which is why the loop advances by 6.
    ASSERT_EQ(outline.size(), 48u);
    for (size_t t = 0; t < outline.size(); t += 6) {
        // The box starts inverted so that the first vertex sets all four sides.
        float minX = FLT_MAX, maxX = -FLT_MAX, minY = FLT_MAX, maxY = -FLT_MAX;
        for (size_t v = t; v < t + 6; ++v) {
            minX = std::min(minX, outline[v].x), maxX = std::max(maxX, outline[v].x);
            minY = std::min(minY, outline[v].y), maxY = std::max(maxY, outline[v].y);
        }
        // A piece passes when it fits inside a band on at least one axis. A corner piece fits on
        // both, while a side piece is long on one axis and at most 2 wide on the other.
        const bool inBandX = minX >= -1 && maxX <= 1;
        const bool inBandX2 = minX >= 9 && maxX <= 11;
        const bool inBandY = minY >= -1 && maxY <= 1;
        const bool inBandY2 = minY >= 9 && maxY <= 11;
        EXPECT_TRUE(inBandX || inBandX2 || inBandY || inBandY2) << "piece " << t / 6;
        EXPECT_FALSE(minX > 1 && maxX < 9 && minY > 1 && maxY < 9) << "piece " << t / 6;
    }

    // A handle is the bordered square first, then the fill square over it.
    const auto handle = written([](MemoryStream& s) {
        RenderOperation::writeSquareHandle(s, Vector2(5, 5), 6, 1, Color(1, 1, 1, 1), Color(0, 0, 0, 1));
    });
    ASSERT_EQ(handle.size(), 12u);
    // The fill square of size 6 around 5 starts at 5 - 3 = 2, and the border of 1 moves the outer
    // square's corner to 1. The black border has to come first in the stream, or it would cover
    // the white fill.
    EXPECT_EQ(handle[0].x, 1.0f);
    EXPECT_EQ(handle[0].r, 0.0f);
    EXPECT_EQ(handle[6].x, 2.0f);
    EXPECT_EQ(handle[6].r, 1.0f);
}
