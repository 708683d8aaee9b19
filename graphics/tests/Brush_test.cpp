/*
 * Pins down what the brush sends to the renderer: vertices, draw sizes, bound textures, clip
 * regions and the order of calls. Each test builds a real brush on a capturing renderer and then
 * reads the recorded draws, or the call log where order matters. Pixel rectangles are checked as
 * device coordinates or converted back to pixels. Quads come as six vertices in the order
 * bottom-left, bottom-right, top-left, bottom-right, top-right, top-left, so index 2 is the
 * top-left corner throughout. Draws and calls accumulate, so tests clear them before a step that
 * is counted on its own.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/BrushTestSupport.h"
#include "ZylGraphics/Brush/Brush.h"
#include "ZylGraphics/Shading/Material.h"

using namespace ZylGraphics;
using ZylEngine::Math::Color;
using ZylEngine::Math::Rectangle;
using ZylEngine::Math::Vector2;
using BrushTest::Draw;
using BrushTest::Vertex;

namespace {

constexpr float Pi = 3.14159265f;

// Compares each channel with the tolerance of a few rounding steps that EXPECT_FLOAT_EQ allows,
// and names the case on failure.
void expectColor(const Vertex& v, const Color& c, const std::string& where)
{
    EXPECT_FLOAT_EQ(v.r, c.r) << where;
    EXPECT_FLOAT_EQ(v.g, c.g) << where;
    EXPECT_FLOAT_EQ(v.b, c.b) << where;
    EXPECT_FLOAT_EQ(v.a, c.a) << where;
}

// The stored and the original size are given separately because the brush divides texels by one or
// the other depending on the call. The returned pointer keeps the texture alive while the brush
// uses it.
ZylEngine::Tools::RefPointer<BrushTest::SizedTexture> makeTexture(int width, int height, int originalWidth,
                                                                  int originalHeight)
{
    return ZylEngine::Tools::RefPointer<BrushTest::SizedTexture>(
        new BrushTest::SizedTexture(width, height, originalWidth, originalHeight));
}

/// Pixel x of a device x on a target of the width (inverse of the brush's mapping).
float pixelX(float x, float width) { return (x + 1.0f) * width * 0.5f; }
/// Pixel y (downwards) of a device y.
float pixelY(float y, float height) { return height - (y + 1.0f) * height * 0.5f; }

// The renderer is a reference into the environment, so env has to be declared first. Brushes are
// made in each test body, after the environment exists.
class BrushDrawing : public ::testing::Test {
protected:
    ::BrushTest::BrushEnvironment env;
    ::BrushTest::CapturingRenderer& renderer = env.renderer();

    std::vector<Draw>& draws() { return renderer.draws; }
};

} // namespace

TEST_F(BrushDrawing, ConstructionBuildsLayoutBufferMaterialAndScreenTarget)
{
    // Clearing the log here leaves only the calls made by the constructor.
    renderer.clearCalls();
    Brush brush;

    VertexDeclaration* declaration = brush.getVertexDeclaration();
    ASSERT_EQ(declaration->getComponentCount(), 3);
    // The offsets follow from the sizes: a position of three floats takes 12 bytes, a colour of
    // four takes 16 and so ends at 28, and two texture coordinates bring the vertex to the 36
    // bytes checked below.
    const struct { VertexComponentSemantic semantic; VertexComponentType type; int offset; } expected[] = {
        {SemanticPosition, ComponentFloat3, 0},
        {SemanticColor, ComponentFloat4, 12},
        {SemanticTextureCoordinate, ComponentFloat2, 28},
    };
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(declaration->getComponent(i).semantic, expected[i].semantic) << i;
        EXPECT_EQ(declaration->getComponent(i).type, expected[i].type) << i;
        EXPECT_EQ(declaration->getComponent(i).offset, expected[i].offset) << i;
    }
    EXPECT_EQ(brush.getVertexBuffer()->getVertexSize(), 36u);
    EXPECT_EQ(brush.getVertexBuffer()->getVertexCount(), 9216u);
    EXPECT_EQ(brush.getVertexBuffer()->getUsage(), 6);
    EXPECT_EQ(brush.getMaterial()->getActiveTechnique(), "none_nearest");

    const auto targets = renderer.callsStartingWith("setRenderTarget");
    ASSERT_FALSE(targets.empty());
    EXPECT_EQ(targets.front(), "setRenderTarget(0,null,0,true)");
    // Comparing the whole list also proves that the depth buffer is set exactly once.
    EXPECT_EQ(renderer.callsStartingWith("setDepthBuffer"), std::vector<std::string>{"setDepthBuffer(null)"});
    EXPECT_EQ(brush.getScreenSize(), Vector2(800.0f, 600.0f));

    // A new brush: white, opaque, transparent black corners.
    Color tl, tr, bl, br;
    brush.getColors(tl, tr, bl, br);
    // Alpha is not negative, so a sum of zero means all four corners are fully transparent.
    EXPECT_EQ(tl.a + tr.a + bl.a + br.a, 0.0f);
    EXPECT_EQ(brush.getColor().r, 1.0f);
    EXPECT_EQ(brush.getOpacity(), 1.0f);
}

TEST_F(BrushDrawing, TargetSizeComesFromTextureOrScaledDisplayMode)
{
    Brush brush;
    const auto target = makeTexture(256, 128, 200, 100);
    brush.setTarget(target.get(), 3.0f);
    // A texture target uses its stored size, not the original 200 x 100, and the scale of 3 has no
    // effect on it.
    EXPECT_EQ(brush.getScreenSize(), Vector2(256.0f, 128.0f));
    EXPECT_EQ(brush.getTarget(), target.get());

    DisplayMode mode;
    mode.width = 1920;
    mode.height = 1080;
    renderer.open(mode, "", nullptr, false, Vector2(), false, false);
    brush.setTarget(nullptr, 2.0f);
    // Without a texture the display mode is divided by the scale: 1920 / 2 = 960 and 1080 / 2 =
    // 540.
    EXPECT_EQ(brush.getScreenSize(), Vector2(960.0f, 540.0f));
    EXPECT_EQ(brush.getTarget(), nullptr);
}

TEST_F(BrushDrawing, RectanglesMapToDeviceCoordinatesWithSnappingAndTexelOffsets)
{
    Brush brush;
    // Both axes are cut to whole pixels before the texel offset is added, y after being measured
    // from the bottom. With an offset of -0.5, x 10.7 becomes 10 - 0.5 = 9.5 and y 20.2 becomes
    // trunc(579.8) - 0.5 = 578.5, before the scaling to the range -1 to 1.
    const struct {
        float texel;
        Rectangle pixels;
        Rectangle device; // left, top, right, bottom
    } cases[] = {
        {0.0f, Rectangle(0, 0, 800, 600), Rectangle(-1, 1, 1, -1)},
        {0.0f, Rectangle(400.9f, 300.2f, 600.5f, 450.7f), Rectangle(0, 299.0f / 300 - 1, 0.5f, 149.0f / 300 - 1)},
        {-0.5f, Rectangle(10.7f, 20.2f, 20, 30), Rectangle(9.5f / 400 - 1, 578.5f / 300 - 1,
                                                             19.5f / 400 - 1, 569.5f / 300 - 1)},
        {0.5f, Rectangle(10.7f, 20.2f, 20, 30), Rectangle(10.5f / 400 - 1, 579.5f / 300 - 1, 20.5f / 400 - 1,
                                                            570.5f / 300 - 1)},
    };
    for (const auto& c : cases) {
        renderer.texelX = renderer.texelY = c.texel;
        const Rectangle r = brush.getScreenRectangle(c.pixels);
        EXPECT_FLOAT_EQ(r.left, c.device.left) << c.pixels.left;
        EXPECT_FLOAT_EQ(r.right, c.device.right) << c.pixels.right;
        EXPECT_FLOAT_EQ(r.top, c.device.top) << c.pixels.top;
        EXPECT_FLOAT_EQ(r.bottom, c.device.bottom) << c.pixels.bottom;
    }

    // Unsnapped glyphs keep fractions; points keep x and truncate y.
    renderer.texelX = renderer.texelY = -0.5f;
    brush.beginGlyphs();
    // The last argument turns snapping off. The glyph then gets no texel offset either: x stays
    // 10.25 and y is 600 - 20.5 = 579.5.
    brush.addGlyph(Rectangle(10.25f, 20.5f, 30, 40), Rectangle(0, 0, 1, 1), true, false);
    brush.endGlyphs();
    brush.drawLine(Vector2(10.25f, 20.5f), Vector2(0, 0));
    ASSERT_EQ(draws().size(), 2u);
    const Vertex& topLeft = draws()[0].vertices[2];
    EXPECT_FLOAT_EQ(topLeft.x, 10.25f / 400 - 1);
    EXPECT_FLOAT_EQ(topLeft.y, 579.5f / 300 - 1);
    const Vertex& point = draws()[1].vertices[0];
    // Line points do get the offset: x is 10.25 - 0.5 = 9.75, and y is cut from 579.5 to 579
    // before 0.5 is taken off.
    EXPECT_FLOAT_EQ(point.x, 9.75f / 400 - 1);
    EXPECT_FLOAT_EQ(point.y, 578.5f / 300 - 1);
    EXPECT_EQ(point.z, 0.0f);
}

TEST_F(BrushDrawing, TechniqueFollowsEveryBlendAndFilterPair)
{
    Brush brush;
    // The index is the blend mode's value. Entry 5 is null because that mode has a single
    // technique without a filter suffix, which the loop handles separately.
    const char* prefixes[] = {"none", "modulate", "discardalpha", "invert", "alpha",
                              nullptr, "colorize", "add", "erase"};
    for (int blend = 0; blend <= 8; ++blend) {
        for (int filter = 0; filter <= 1; ++filter) {
            brush.setBlendMode(BrushBlendMode(blend));
            brush.setFilterMode(BrushFilterMode(filter));
            const std::string expected =
                blend == 5 ? "blurred" : std::string(prefixes[blend]) + (filter == 0 ? "_nearest" : "_linear");
            EXPECT_EQ(brush.getMaterial()->getActiveTechnique(), expected) << blend << "," << filter;
        }
    }

    // A filter outside the enumeration does not matter to the blurred mode, whose technique does
    // not depend on the filter.
    brush.setFilterMode(BrushFilterMode(7));
    brush.setBlendMode(BrushBlendBlurred);
    EXPECT_EQ(brush.getMaterial()->getActiveTechnique(), "blurred");

    brush.setFilterMode(BrushFilterLinear);
    brush.setBlendMode(BrushBlendAdd);
    // An unknown blend mode is stored and reported by the getter, but the technique stays at the
    // last valid pair. The same is checked for the filter below.
    brush.setBlendMode(BrushBlendMode(9));
    EXPECT_EQ(brush.getMaterial()->getActiveTechnique(), "add_linear");
    EXPECT_EQ(brush.getBlendMode(), 9);

    brush.setBlendMode(BrushBlendAlpha);
    brush.setFilterMode(BrushFilterMode(2));
    EXPECT_EQ(brush.getMaterial()->getActiveTechnique(), "alpha_linear");
    EXPECT_EQ(brush.getFilterMode(), 2);
}

TEST_F(BrushDrawing, GlyphBatchFlushesAt256GlyphsAndUnbindsTextureAtEnd)
{
    Brush brush;
    const auto atlas = makeTexture(64, 64, 64, 64);
    brush.setTexture(atlas.get());
    brush.beginGlyphs();
    brush.beginGlyphs(); // already open: no second lock
    // One glyph more than fits: 256 glyphs of six vertices make the 1536 of the first draw, and
    // the last glyph is left for endGlyphs.
    for (int i = 0; i < 257; ++i)
        brush.addGlyph(Rectangle(float(i), 0, float(i) + 1, 1), Rectangle(0, 0, 1, 1), true, true);
    ASSERT_EQ(draws().size(), 1u);
    EXPECT_EQ(draws()[0].op.vertexCount, 1536);
    EXPECT_EQ(draws()[0].op.primitiveType, PrimitiveTriangleList);
    EXPECT_EQ(draws()[0].texture, atlas.get());

    brush.endGlyphs();
    ASSERT_EQ(draws().size(), 2u);
    EXPECT_EQ(draws()[1].op.vertexCount, 6);
    // The 257th glyph starts the new fill at vertex 0.
    EXPECT_FLOAT_EQ(draws()[1].vertices[0].x, 256.0f / 400 - 1);
    EXPECT_EQ(brush.getTexture(), nullptr);
    // Once the brush has no texture, the material falls back to the default one and does not keep
    // the atlas.
    EXPECT_EQ(brush.getMaterial()->getTexture("image"), env.defaultTexture());

    // Two locks are expected, one from opening the batch and one for refilling after the flush. A
    // lock by the repeated beginGlyphs would make it three.
    const auto locks = renderer.callsStartingWith(std::string(RecordingTest::describe(brush.getVertexBuffer())) + ".lock");
    EXPECT_EQ(locks, (std::vector<std::string>(2, RecordingTest::describe(brush.getVertexBuffer()) + ".lock(1)")));

    // Ending a closed batch or an empty one draws nothing.
    brush.endGlyphs();
    brush.beginGlyphs();
    brush.endGlyphs();
    EXPECT_EQ(draws().size(), 2u);
}

TEST_F(BrushDrawing, LineAndTriangleBatchesFlushAtTheirLimits)
{
    Brush brush;
    brush.beginLines();
    // 768 lines of two vertices fill the batch at exactly 1536, so the draw happens with the last
    // line added and not at the next one.
    for (int i = 0; i < 768; ++i)
        brush.addLine(Vector2(0, float(i)), Vector2(10, float(i)));
    ASSERT_EQ(draws().size(), 1u);
    EXPECT_EQ(draws()[0].op.vertexCount, 1536);
    EXPECT_EQ(draws()[0].op.primitiveType, PrimitiveLineList);
    brush.endLines();
    ASSERT_EQ(draws().size(), 2u);
    // Unlike the glyph batch, ending an empty line batch still submits a draw, with no vertices.
    EXPECT_EQ(draws()[1].op.vertexCount, 0);

    draws().clear();
    brush.beginTriangles();
    // Three vertices beyond the limit, so that one whole triangle is left for the second draw.
    for (int i = 0; i < 1536 + 3; ++i)
        brush.addTriangleVertex(Vector2(float(i % 100), 5), Vector2(0.5f, 0.25f), Color(1, 0.5f, 1, 1));
    brush.endTriangles();
    ASSERT_EQ(draws().size(), 2u);
    EXPECT_EQ(draws()[0].op.vertexCount, 1536);
    EXPECT_EQ(draws()[1].op.vertexCount, 3);
    EXPECT_EQ(draws()[1].op.primitiveType, PrimitiveTriangleList);
    // Brush colour times the vertex colour, the given texture coordinate.
    expectColor(draws()[1].vertices[0], Color(1, 0.5f, 1, 1), "triangle vertex");
    EXPECT_EQ(draws()[1].vertices[0].u, 0.5f);
    EXPECT_EQ(draws()[1].vertices[0].v, 0.25f);
}

TEST_F(BrushDrawing, SubmissionBindsBuffersAndMaterialInOrder)
{
    Brush brush;
    const std::string vb = RecordingTest::describe(brush.getVertexBuffer());
    const std::string decl = RecordingTest::describe(brush.getVertexDeclaration());

    renderer.clearCalls();
    brush.beginLines();
    brush.addLine(Vector2(0, 0), Vector2(1, 1));
    brush.endLines();
    // The whole log is compared. The buffer must be unlocked before it is bound and drawn, and the
    // declaration has to be set before the vertex buffer. The second number of the render call is
    // the vertex count, 2 for one line.
    EXPECT_EQ(renderer.calls(), (std::vector<std::string>{
                                    vb + ".lock(1)", vb + ".unlock", "setVertexDeclaration(" + decl + ")",
                                    "setInstanceBuffer(null)", "setVertexBuffer(" + vb + ")", "setIndexBuffer(null)",
                                    "render(0,2,0,0,0,false,3)"}));

    renderer.clearCalls();
    brush.beginGlyphs();
    brush.addGlyph(Rectangle(0, 0, 1, 1), Rectangle(0, 0, 1, 1), true, true);
    brush.endGlyphs();
    // Only the calls up to the draw are compared, and the size check keeps the copy of the first
    // six within the log. Unlike lines, the glyph path does not touch the instance buffer.
    ASSERT_GE(renderer.calls().size(), 6u);
    const std::vector<std::string> glyphCalls(renderer.calls().begin(), renderer.calls().begin() + 6);
    EXPECT_EQ(glyphCalls, (std::vector<std::string>{vb + ".lock(1)", vb + ".unlock",
                                                    "setVertexDeclaration(" + decl + ")",
                                                    "setVertexBuffer(" + vb + ")", "setIndexBuffer(null)",
                                                    "render(0,6,0,0,0,false,0)"}));
    EXPECT_EQ(renderer.getMaterial(), brush.getMaterial());
}

TEST_F(BrushDrawing, QuadVerticesCarryCornerColoursOpacityAndTextureCoordinates)
{
    Brush brush;
    // The sizes differ so that dividing by the wrong one shows up in the texture coordinates.
    const auto atlas = makeTexture(128, 64, 100, 50);
    brush.setTexture(atlas.get());
    const Color tl(1, 0, 0, 1), tr(0, 1, 0, 1), bl(0, 0, 1, 1), br(1, 1, 0, 0.5f);
    brush.setColors(tl, tr, bl, br);
    brush.setOpacity(0.5f);
    brush.beginGlyphs();
    // The area is the upper left quarter of the 800 x 600 target, so x runs from -1 to 0 and y
    // from 0 to 1. The false says that the texture area is in texels: 10 / 100 = 0.1 and 60 / 100
    // = 0.6 across, 5 / 50 = 0.1 and 25 / 50 = 0.5 down.
    brush.addGlyph(Rectangle(0, 0, 400, 300), Rectangle(10, 5, 60, 25), false, true);
    brush.endGlyphs();

    ASSERT_EQ(draws().size(), 1u);
    const auto& v = draws()[0].vertices;
    ASSERT_EQ(v.size(), 6u);
    // bottom-left, bottom-right, top-left, bottom-right, top-right, top-left
    const float xs[] = {-1, 0, -1, 0, 0, -1};
    const float ys[] = {0, 0, 1, 0, 1, 1};
    const Color colors[] = {bl, br, tl, br, tr, tl};
    // Texels divided by the original size: u 0.1 .. 0.6, v 0.1 .. 0.5.
    const float us[] = {0.1f, 0.6f, 0.1f, 0.6f, 0.6f, 0.1f};
    const float vs[] = {0.5f, 0.5f, 0.1f, 0.5f, 0.1f, 0.1f};
    for (int i = 0; i < 6; ++i) {
        const std::string where = "vertex " + std::to_string(i + 1);
        EXPECT_FLOAT_EQ(v[i].x, xs[i]) << where;
        EXPECT_FLOAT_EQ(v[i].y, ys[i]) << where;
        // Opacity scales only alpha: the bottom-right corner goes from 0.5 to 0.25 while its red
        // and green stay at 1.
        expectColor(v[i], Color(colors[i].r, colors[i].g, colors[i].b, colors[i].a * 0.5f), where);
        EXPECT_FLOAT_EQ(v[i].u, us[i]) << where;
        EXPECT_FLOAT_EQ(v[i].v, vs[i]) << where;
    }

    // begin resets colour and opacity but keeps the corner colours.
    brush.setTexture(atlas.get());
    brush.begin();
    // After begin the colour is opaque and its red is 0, so the red top-left vertex below can only
    // come from the corner colours.
    EXPECT_EQ(brush.getColor().a, 1.0f);
    EXPECT_EQ(brush.getColor().r, 0.0f);
    EXPECT_EQ(brush.getOpacity(), 1.0f);
    brush.beginGlyphs();
    brush.addGlyph(Rectangle(0, 0, 1, 1), Rectangle(0, 0, 1, 1), true, true);
    brush.endGlyphs();
    expectColor(draws().back().vertices[2], tl, "corner colour after begin");
}

TEST_F(BrushDrawing, OneShotRectanglesUseBrushOrGivenColours)
{
    Brush brush;
    const auto picture = makeTexture(200, 100, 150, 50);
    brush.setTexture(picture.get());
    brush.setColor(Color(1, 1, 1, 0.5f));
    brush.setOpacity(0.5f);
    brush.drawRectangle(Rectangle(0, 0, 800, 600), Rectangle(20, 10, 100, 50), false, 0.0f);
    ASSERT_EQ(draws().size(), 1u);
    for (const Vertex& v : draws()[0].vertices)
        EXPECT_FLOAT_EQ(v.a, 0.25f);
    // drawRectangle divides texels by the texture size, not the original size.
    EXPECT_FLOAT_EQ(draws()[0].vertices[0].u, 0.1f);
    EXPECT_FLOAT_EQ(draws()[0].vertices[0].v, 0.5f);

    // Full opacity is restored so that the colours below arrive unscaled.
    brush.setOpacity(1.0f);
    const Color a(1, 0, 0, 1), b(0, 0, 1, 1);
    // Read in the quad's vertex order: from top to bottom, a is on vertices 2, 4 and 5. The value
    // 2 lies outside the two named types and is drawn like left to right.
    const struct { GradientType type; Color expected[6]; } gradients[] = {
        {GradientTopToBottom, {b, b, a, b, a, a}},
        {GradientLeftToRight, {a, b, a, b, b, a}},
        {GradientType(2), {a, b, a, b, b, a}},
    };
    for (const auto& g : gradients) {
        draws().clear();
        brush.drawGradient(Rectangle(0, 0, 10, 10), g.type, a, b);
        ASSERT_EQ(draws().size(), 1u);
        for (int i = 0; i < 6; ++i)
            expectColor(draws()[0].vertices[i], g.expected[i], "gradient " + std::to_string(g.type));
    }

    draws().clear();
    const Color tl(1, 0, 0, 1), tr(0, 1, 0, 1), bl(0, 0, 1, 1), br(1, 1, 1, 1);
    brush.drawColorRectangle(Rectangle(0, 0, 10, 10), tl, tr, bl, br);
    const Color expected[] = {bl, br, tl, br, tr, tl};
    for (int i = 0; i < 6; ++i)
        expectColor(draws()[0].vertices[i], expected[i], "colour rectangle " + std::to_string(i));
}

TEST_F(BrushDrawing, RotationOfRectanglesAndOutlines)
{
    const auto target = makeTexture(200, 100, 200, 100);
    Brush brush;
    brush.setTarget(target.get(), 1.0f);
    // The rotation happens in device coordinates: a 20 x 20 quad at a quarter turn covers 40 x 10 pixels.
    brush.drawRectangle(Rectangle(90, 40, 110, 60), Rectangle(0, 0, 1, 1), true, Pi / 2);
    ASSERT_EQ(draws().size(), 1u);
    // The extremes start far outside the target so that the first vertex replaces them.
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
    for (const Vertex& v : draws()[0].vertices) {
        minX = std::min(minX, pixelX(v.x, 200));
        maxX = std::max(maxX, pixelX(v.x, 200));
        minY = std::min(minY, pixelY(v.y, 100));
        maxY = std::max(maxY, pixelY(v.y, 100));
    }
    EXPECT_NEAR(maxX - minX, 40.0f, 1e-3f);
    EXPECT_NEAR(maxY - minY, 10.0f, 1e-3f);

    // A small positive angle turns the quad clockwise on the target: its top-left corner
    // (vertex 3) moves right.
    draws().clear();
    brush.drawRectangle(Rectangle(90, 40, 110, 60), Rectangle(0, 0, 1, 1), true, 0.1f);
    EXPECT_GT(pixelX(draws()[0].vertices[2].x, 200), 90.0f);
    EXPECT_LT(pixelY(draws()[0].vertices[2].y, 100), 40.0f + 0.5f);

    // The unrotated outline: top, bottom, right, left edges on whole pixels.
    draws().clear();
    brush.drawLineRectangle(Rectangle(10.6f, 20.2f, 50.9f, 40.7f), 0.0f);
    ASSERT_EQ(draws().size(), 1u);
    ASSERT_EQ(draws()[0].vertices.size(), 8u);
    // Each pair of points is one edge. The left edge starts at y 20, one pixel above the 21 at
    // which the top and right edges begin.
    const float expected[8][2] = {{11, 21}, {50, 21}, {11, 40}, {50, 40}, {50, 21}, {50, 40}, {11, 20}, {11, 40}};
    for (int i = 0; i < 8; ++i) {
        EXPECT_NEAR(pixelX(draws()[0].vertices[i].x, 200), expected[i][0], 1e-4f) << i;
        EXPECT_NEAR(pixelY(draws()[0].vertices[i].y, 100), expected[i][1], 1e-4f) << i;
    }

    // Rotated outlines turn in pixels, y downwards: counter-clockwise on the target, so the
    // top-right corner moves up.
    draws().clear();
    brush.drawLineRectangle(Rectangle(80, 40, 120, 60), 0.1f);
    ASSERT_EQ(draws()[0].vertices.size(), 8u);
    // Vertex 1 is the right end of the top edge, which the same angle moves up here, whereas it
    // turned the filled quad the other way.
    EXPECT_LT(pixelY(draws()[0].vertices[1].y, 100), 40.0f);
}

TEST_F(BrushDrawing, CirclesAndPieSlicesAreFansFromTheCentre)
{
    Brush brush;
    brush.setColor(Color(0, 1, 0, 1));
    brush.drawCircle(Vector2(400, 300), 100, 4);
    ASSERT_EQ(draws().size(), 1u);
    const auto& v = draws()[0].vertices;
    ASSERT_EQ(v.size(), 12u);
    // Each triangle: centre, p(a1), p(a0), with corners at 0, pi/2, pi, 3pi/2 (y downwards).
    const float corners[5][2] = {{500, 300}, {400, 400}, {300, 300}, {400, 200}, {500, 300}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(pixelX(v[3 * i].x, 800), 400, 1e-3f);
        EXPECT_NEAR(pixelY(v[3 * i].y, 600), 300, 1e-3f);
        EXPECT_NEAR(pixelX(v[3 * i + 1].x, 800), corners[i + 1][0], 1e-3f) << i;
        // The vertical tolerance is a whole pixel because points have their y cut to whole pixels,
        // while x keeps its fraction.
        EXPECT_NEAR(pixelY(v[3 * i + 1].y, 600), corners[i + 1][1], 1.0f) << i;
        EXPECT_NEAR(pixelX(v[3 * i + 2].x, 800), corners[i][0], 1e-3f) << i;
        expectColor(v[3 * i], Color(0, 1, 0, 1), "circle");
    }

    // A quarter from 0.25 to 0.5 turns: from below the centre to its left.
    draws().clear();
    // The range is given in full turns: 0.25 is 90 degrees, straight below as y points down, and
    // 0.5 is 180 degrees. Two segments make two triangles of three vertices.
    brush.drawPieSlice(Vector2(400, 300), 100, 0.25f, 0.5f, 2);
    ASSERT_EQ(draws()[0].vertices.size(), 6u);
    const auto& s = draws()[0].vertices;
    EXPECT_NEAR(pixelX(s[2].x, 800), 400, 1e-3f); // p(a0) of the first triangle: straight below
    EXPECT_NEAR(pixelY(s[2].y, 600), 400, 1.0f);
    EXPECT_NEAR(pixelX(s[4].x, 800), 300, 1e-3f); // p(a1) of the last triangle: straight left
    EXPECT_NEAR(pixelY(s[4].y, 600), 300, 1.0f);

    // Outlines start at the bottom (sin, cos) and no segments draw nothing.
    draws().clear();
    brush.drawLineCircle(Vector2(400, 300), 100, 8);
    ASSERT_EQ(draws()[0].vertices.size(), 16u);
    EXPECT_NEAR(pixelX(draws()[0].vertices[0].x, 800), 400, 1e-3f);
    // Sine and cosine of zero give the offset (0, 1), so the first point lies one radius below the
    // centre, at y 400. Eight segments are separate lines, hence 16 vertices.
    EXPECT_NEAR(pixelY(draws()[0].vertices[0].y, 600), 400, 1.0f);
    draws().clear();
    renderer.clearCalls();
    brush.drawCircle(Vector2(1, 1), 5, 0);
    brush.drawPieSlice(Vector2(1, 1), 5, 0, 1, -3);
    brush.drawLineCircle(Vector2(1, 1), 5, 0);
    EXPECT_TRUE(draws().empty());
    // With zero or a negative number of segments the brush returns before it locks the buffer, so
    // the call log is empty as well.
    EXPECT_TRUE(renderer.calls().empty());
}

TEST_F(BrushDrawing, TiledRectangleClipsToItsAreaAndRestoresTheClipRegion)
{
    Brush brush;
    brush.begin();
    const Rectangle before(5, 5, 300, 300);
    brush.setClipRegion(before);
    const auto tile = makeTexture(64, 64, 32, 32);
    brush.setTexture(tile.get());
    // The area is 100 x 30 and a tile 32 x 32, so 100 / 32 rounds up to four tiles in one row.
    brush.drawTiledRectangle(Rectangle(10, 20, 110, 50), Rectangle(0, 0, 32, 32));

    ASSERT_EQ(draws().size(), 1u);
    const Draw& d = draws()[0];
    EXPECT_EQ(d.op.vertexCount, 4 * 6);
    // The fourth tile spans 106 to 138 but the area ends at 110. The clip region in force during
    // the draw cuts the overhang.
    EXPECT_EQ(d.clip, Rectangle(10, 20, 110, 50));
    EXPECT_EQ(d.texture, tile.get());
    for (int i = 0; i < 4; ++i) {
        const Vertex& topLeft = d.vertices[size_t(6 * i + 2)];
        EXPECT_NEAR(pixelX(topLeft.x, 800), 10.0f + 32.0f * float(i), 1e-3f) << i;
        EXPECT_NEAR(pixelY(topLeft.y, 600), 20.0f, 1e-3f) << i;
        EXPECT_NEAR(pixelX(d.vertices[size_t(6 * i + 1)].x, 800), 42.0f + 32.0f * float(i), 1e-3f) << i;
        EXPECT_FLOAT_EQ(topLeft.u, 0.0f);
        // The tile's 32 texels are divided by the original width of 32, giving 1; the stored width
        // of 64 would give 0.5.
        EXPECT_FLOAT_EQ(d.vertices[size_t(6 * i + 1)].u, 1.0f);
    }
    EXPECT_EQ(brush.getClipRegion(), before);
    // The restored region has to reach the renderer too, not just the brush's own copy.
    EXPECT_EQ(renderer.clip, before);
    EXPECT_EQ(brush.getTexture(), nullptr);

    // The whole texture tiles by default; an area smaller than a tile still gets one.
    draws().clear();
    // The tiled draw removed the texture, so it is set again for the second one.
    brush.setTexture(tile.get());
    brush.drawTiledRectangle(Rectangle(0, 0, 10, 10));
    ASSERT_EQ(draws().size(), 1u);
    EXPECT_EQ(draws()[0].op.vertexCount, 6);
}

TEST_F(BrushDrawing, TiledRectangleRefusesTilesUnderOnePixelAndMissingTexture)
{
    Brush brush;
    brush.begin();
    const Rectangle clip = brush.getClipRegion();
    renderer.clearCalls();
    brush.drawTiledRectangle(Rectangle(0, 0, 100, 100)); // no texture bound
    const auto tile = makeTexture(16, 16, 16, 16);
    brush.setTexture(tile.get());
    // Tiles narrower than one pixel, and those of height zero below, are turned down, since the
    // number of tiles grows without bound as their size nears zero.
    brush.drawTiledRectangle(Rectangle(0, 0, 100, 100), Rectangle(0, 0, 0.5f, 16));
    brush.drawTiledRectangle(Rectangle(0, 0, 100, 100), Rectangle(0, 0, 16, 0));
    EXPECT_TRUE(draws().empty());
    EXPECT_EQ(brush.getClipRegion(), clip);
    // A refused call returns before anything is changed: the texture stays bound, unlike after a
    // completed tiled draw.
    EXPECT_EQ(brush.getTexture(), tile.get());
}

TEST_F(BrushDrawing, FrameBracketSetsViewportClipAndClears)
{
    Brush brush;
    // Colour and opacity are set to odd values first to show that they do not reach the clear
    // colour, which is opaque black.
    brush.setColor(Color(0.5f, 0.5f, 0.5f, 0.5f));
    brush.setOpacity(0.3f);
    renderer.clearCalls();
    brush.begin();
    // The full list shows that begin sets the viewport and the clip to the whole target and does
    // not clear by itself.
    EXPECT_EQ(renderer.calls(), (std::vector<std::string>{"setCamera(0,0,800,600)", "setClippingRectangle(0,0,800,600)"}));
    brush.clear();
    EXPECT_EQ(renderer.callsStartingWith("setClearColor"), std::vector<std::string>{"setClearColor(0,0,0,1)"});
    EXPECT_EQ(renderer.callsStartingWith("clear("), std::vector<std::string>{"clear(1)"});

    brush.setClipRegion(Rectangle(1, 2, 3, 4));
    const auto picture = makeTexture(4, 4, 4, 4);
    brush.setTexture(picture.get());
    // The clip region and texture set just before must not outlive the frame: end returns the clip
    // to the full target and the material to its default texture.
    brush.end();
    EXPECT_EQ(brush.getClipRegion(), Rectangle(0, 0, 800, 600));
    EXPECT_EQ(brush.getTexture(), nullptr);
    EXPECT_EQ(brush.getMaterial()->getTexture("image"), env.defaultTexture());
}
