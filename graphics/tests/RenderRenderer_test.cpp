/*
 * Checks the state the renderer keeps for drawing: transforms with their derived products, the
 * matrix palette, light slots, render target slots and the full-screen quad. Tests drive it
 * through the Renderer interface, while the recording back end logs the calls that reach it.
 * Lights go through two steps: they are collected with addLight(), then a sort copies the chosen
 * ones into eight-slot arrays, and begin() empties both. Display mode comparison, resize messages
 * and primitive counts are covered as well.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "ZylGraphics/Render/Renderer.h"
#include "support/RecordingRenderer.h"

using namespace ZylGraphics;
using namespace ZylEngine::Math;
using RecordingTest::RecordingEnvironment;
using RecordingTest::RecordingVertexBuffer;

namespace {

Matrix translation(float x, float y, float z)
{
    // Starts from the identity because setPosition() supplies only the translation part.
    Matrix m(true);
    m.setPosition(Vector3(x, y, z));
    return m;
}

class RendererTest : public ::testing::Test {
protected:
    RecordingEnvironment env;
    // Refers into env, which must therefore stay declared first: members are initialised in
    // declaration order.
    Renderer& r = env.renderer();
};

TEST_F(RendererTest, StartsWithNeutralSharedState)
{
    EXPECT_EQ(Renderer::Get(), &r);
    // Walks the enum by number, so a transform added before TransformCount is checked too.
    for (int t = 0; t < TransformCount; ++t)
        EXPECT_EQ(r.getTransform(TransformType(t)), Matrix(true)) << t;
    // The last palette entry: the storage holds identities even while the reported length is 0.
    EXPECT_EQ(r.getMatrixPalette()[127], Matrix(true));
    EXPECT_EQ(r.getMatrixPaletteLength(), 0);
    EXPECT_EQ(r.getDisplayMode(), DisplayMode(460, 480, false, 0));
    EXPECT_EQ(r.getFogColor(), Color(0.8f, 0.8f, 0.8f, 1.0f));
    EXPECT_EQ(r.getWaterFogColor(), Color(0.0f, 0.0f, 1.0f, 1.0f));
    EXPECT_EQ(r.getWind(), 0.2f);
    EXPECT_EQ(r.getWaterHeight(), -100000.0f);
    EXPECT_EQ(r.getShaderTechniqueQuality(), TechniqueQualityHigh);
    EXPECT_EQ(r.getRenderIteration(), 0);
    EXPECT_EQ(r.getShadowMapResolution(), 0.0f);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(r.getRenderTarget(i), nullptr);
        EXPECT_EQ(r.getShadowMapDistance(i), 0.0f);
    }
}

TEST_F(RendererTest, SettingATransformUpdatesOnlyItsDerivedProducts)
{
    Matrix model;
    model.buildRotationY(0.5f);
    model.setPosition(Vector3(1.0f, 2.0f, 3.0f));
    Matrix view;
    view.buildRotationX(0.25f);
    view.setPosition(Vector3(0.0f, -4.0f, 10.0f));
    Matrix projection;
    projection.perspectiveFovRH(0.8f, 1.5f, 1.0f, 100.0f);

    r.setTransform(projection, TransformProjection);
    // View and model are still identity. The product is written out so that the expected value
    // goes through a multiplication as well.
    EXPECT_EQ(r.getTransform(TransformViewProjection), Matrix(true) * projection);
    EXPECT_EQ(r.getTransform(TransformModelViewProjection), Matrix(true) * projection);
    EXPECT_EQ(r.getTransform(TransformModelView), Matrix(true));

    r.setTransform(view, TransformView);
    Matrix inverseView = view;
    inverseView.invert();
    EXPECT_EQ(r.getTransform(TransformInverseView), inverseView);
    // Matrices multiply from left to right in the order they apply: model, then view, then
    // projection.
    EXPECT_EQ(r.getTransform(TransformViewProjection), view * projection);

    const Matrix viewProjectionBefore = r.getTransform(TransformViewProjection);
    r.setTransform(model, TransformModel);
    const Matrix modelView = model * view;
    Matrix inverseModel = model;
    // The expected model inverses use simpleInvert() whereas the view inverse uses invert(). Keep
    // them matched to the renderer, since two routines may round differently.
    inverseModel.simpleInvert();
    Matrix inverseModelView = modelView;
    inverseModelView.simpleInvert();
    EXPECT_EQ(r.getTransform(TransformInverseModel), inverseModel);
    EXPECT_EQ(r.getTransform(TransformModelView), modelView);
    EXPECT_EQ(r.getTransform(TransformInverseModelView), inverseModelView);
    EXPECT_EQ(r.getTransform(TransformModelViewProjection), modelView * projection);
    // The model has no part in view times projection, so setting it must leave this product alone.
    EXPECT_EQ(r.getTransform(TransformViewProjection), viewProjectionBefore);

    r.setTransform(translation(5, 5, 5), TransformShadowLight3);
    EXPECT_EQ(r.getTransform(TransformShadowLight3), translation(5, 5, 5));
    // Shadow light matrices feed none of the model, view and projection products.
    EXPECT_EQ(r.getTransform(TransformModelViewProjection), modelView * projection);
}

TEST_F(RendererTest, MatrixPaletteCopiesFromTheFirstIndexAndCapsAt128)
{
    std::vector<Matrix> bones;
    for (int i = 0; i < 200; ++i)
        bones.push_back(translation(float(i), 0, 0));

    // The arguments are first index, count and source: bones 2, 3 and 4 land in palette entries 0,
    // 1 and 2.
    r.setMatrixPalette(2, 3, bones.data());
    EXPECT_EQ(r.getMatrixPaletteLength(), 3);
    EXPECT_EQ(r.getMatrixPalette()[0], bones[2]);
    EXPECT_EQ(r.getMatrixPalette()[2], bones[4]);

    r.setMatrixPalette(0, 0, bones.data());
    EXPECT_EQ(r.getMatrixPaletteLength(), 0);

    // More bones than the palette holds: only the first 128 are taken.
    r.setMatrixPalette(0, 200, bones.data());
    EXPECT_EQ(r.getMatrixPaletteLength(), 128);
    EXPECT_EQ(r.getMatrixPalette()[127], bones[127]);

    r.resetMatrixPalette();
    // Unlike the initial state with length 0, a reset reports the full 128 entries, all identity.
    EXPECT_EQ(r.getMatrixPaletteLength(), 128);
    EXPECT_EQ(r.getMatrixPalette()[5], Matrix(true));
}

// Lights lie on the x axis, so their distance from the origin is |x|. The red value serves as a
// tag that identifies a light after sorting.
LightParams pointLight(float x, float range, float red)
{
    return LightParams(LightPoint, Vector3(x, 0, 0), Vector3(), Color(red, 0.5f, 0.25f, 1), Color(0.1f, 0.2f, 0.3f, 1),
                       range, false);
}

TEST_F(RendererTest, LightSortsFillTheNearestSlots)
{
    // Sorting with no lights must leave each slot disabled and zeroed.
    r.sortLightsPosition(Vector3());
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(r.getLightEnabledArray()[i], 0);
        EXPECT_EQ(r.getLightRangeArray()[i], 0.0f);
        EXPECT_EQ(r.getLightDiffuseArray()[i], Vector3());
    }

    // Ten lights at x = 10 .. 100, range 1: the eight nearest take the slots, nearest first.
    for (int i = 10; i >= 1; --i)
        r.addLight(pointLight(float(i * 10), 1.0f, float(i)));
    r.sortLightsPosition(Vector3());
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(r.getLightEnabledArray()[i], 1);
        // Slot 0 holds the light at x = 10 and slot 7 the one at x = 80, while 90 and 100 are left
        // out. The lights were added farthest first, so insertion order cannot give this result.
        // None of them reaches the origin with range 1, which shows that sorting by position does
        // not filter by range.
        EXPECT_EQ(r.getLightPosArray()[i], Vector3(float((i + 1) * 10), 0, 0));
        EXPECT_EQ(r.getLightDiffuseArray()[i], Vector3(float(i + 1), 0.5f, 0.25f));
        EXPECT_EQ(r.getLightAmbientArray()[i], Vector3(0.1f, 0.2f, 0.3f));
        EXPECT_EQ(r.getLightRangeArray()[i], 1.0f);
    }

    // Only lights whose range reaches the object sphere are taken, even with slots to spare.
    r.clearLights();
    r.addLight(pointLight(10.0f, 1.0f, 1.0f));  // misses a sphere of radius 2 at the origin
    r.addLight(pointLight(20.0f, 19.0f, 2.0f)); // reaches it
    r.addLight(pointLight(-3.0f, 1.0f, 3.0f));  // touches it
    // A light counts when its distance minus its range is at most the sphere radius of 2: 10 - 1 =
    // 9 misses, 20 - 19 = 1 reaches, and 3 - 1 = 2 just touches and is taken.
    r.sortLightsObject(Sphere(Vector3(), 2.0f));
    EXPECT_EQ(r.getLightEnabledArray()[0], 1);
    EXPECT_EQ(r.getLightEnabledArray()[1], 1);
    EXPECT_EQ(r.getLightEnabledArray()[2], 0);
    // Tags 2 and 3 add up to 5 in either order, so the test does not fix which light comes first.
    EXPECT_EQ(r.getLightDiffuseArray()[0].x + r.getLightDiffuseArray()[1].x, 5.0f);

    r.begin();
    EXPECT_TRUE(r.getLights().empty());
    // Room for eight lights remains after the list is emptied, so refilling it up to that number
    // needs no reallocation.
    EXPECT_GE(r.getLights().capacity(), 8u);
    EXPECT_EQ(r.getLightEnabledArray()[0], 0);
}

TEST_F(RendererTest, DisplayModesCompareWithoutMultisampling)
{
    // Only the last argument differs, and equality ignores it. The boolean before it does count.
    EXPECT_TRUE(DisplayMode(800, 600, false, 4) == DisplayMode(800, 600, false, 0));
    EXPECT_FALSE(DisplayMode(800, 600, true, 0) == DisplayMode(800, 600, false, 0));
}

TEST_F(RendererTest, ResizeMessagesReachTheBackEnd)
{
    ZylEngine::Tools::ValueMap values;
    // The fraction is cut off, not rounded: 1024.7 arrives as 1024. An integer value is accepted
    // too.
    values["width"] = ZylEngine::Tools::Variant(1024.7f);
    values["height"] = ZylEngine::Tools::Variant(768);
    env.messages().broadcastMessage("Window.OnResized", values);
    // With both values absent, width and height each fall back to 100.
    env.messages().broadcastMessage("Window.OnResized", ZylEngine::Tools::ValueMap());
    EXPECT_EQ(env.renderer().callsStartingWith("onWindowResized"),
              (std::vector<std::string>{"onWindowResized(1024,768)", "onWindowResized(100,100)"}));
}

TEST_F(RendererTest, BindingAndTheFullScreenQuad)
{
    env.renderer().open(DisplayMode(800, 600, false, 0), "Test", nullptr, true, Vector2(), true, true);
    auto* quad = static_cast<RecordingVertexBuffer*>(r.getQuadBuffer());
    ASSERT_NE(quad, nullptr);
    EXPECT_EQ(quad->getUsage(), 5);
    // Six vertices of five 4-byte floats make 120 bytes. This has to be an ASSERT, because the
    // memcpy below reads that many.
    ASSERT_EQ(quad->data.size(), 120u);
    // Each row is x, y, z, u, v. The two triangles share the diagonal from (1,-1) to (-1,1), and v
    // runs against y, so the top edge of the quad has v = 0.
    const float expected[6][5] = {{-1, -1, 0, 0, 1}, {1, -1, 0, 1, 1}, {-1, 1, 0, 0, 0},
                                  {1, -1, 0, 1, 1},  {1, 1, 0, 1, 0},  {-1, 1, 0, 0, 0}};
    float actual[6][5];
    std::memcpy(actual, quad->data.data(), sizeof(actual));
    for (int v = 0; v < 6; ++v)
        for (int c = 0; c < 5; ++c)
            EXPECT_EQ(actual[v][c], expected[v][c]) << v << "," << c;
    EXPECT_EQ(r.getQuadDeclaration()->getVertexSize(), 20);
    // The texture coordinates follow three position floats, hence 12 bytes into a 20-byte vertex.
    EXPECT_EQ(r.getQuadDeclaration()->getComponentOffset(SemanticTextureCoordinate), 12);

    env.renderer().clearCalls();
    r.renderQuad();
    r.resetCamera();
    const std::string decl = RecordingTest::describe(r.getQuadDeclaration());
    // Instance and index buffers are explicitly unbound, so bindings from an earlier draw cannot
    // affect the six plain vertices. The camera rectangle comes from the mode passed to open().
    EXPECT_EQ(env.renderer().calls(),
              (std::vector<std::string>{"setVertexDeclaration(" + decl + ")", "setInstanceBuffer(null)",
                                        "setVertexBuffer(" + quad->label + ")", "setIndexBuffer(null)",
                                        "render(0,6,0,0,0,false,0)", "setCamera(0,0,800,600)"}));

    RecordingTest::RecordingTexture a, b;
    r.setRenderTarget(1, &a, 0, false);
    r.setRenderTarget(2, &b, 0, false);
    EXPECT_EQ(r.getRenderTarget(1), &a);
    // Binding slot 0 with the last argument true empties the other slots, whereas the calls with
    // false left their neighbours in place.
    r.setRenderTarget(0, &b, 0, true);
    EXPECT_EQ(r.getRenderTarget(0), &b);
    EXPECT_EQ(r.getRenderTarget(1), nullptr);
    EXPECT_EQ(r.getRenderTarget(2), nullptr);
    // Index 4 lies past the last slot and reads as null.
    EXPECT_EQ(r.getRenderTarget(4), nullptr);
}

TEST(RenderOpTest, PrimitiveCounts)
{
    const struct {
        PrimitiveType type;
        int elements;
        int primitives;
    } cases[] = {{PrimitiveTriangleList, 7, 2}, {PrimitiveTriangleStrip, 6, 4}, {PrimitiveTriangleFan, 6, 4},
                 {PrimitiveLineList, 5, 2},     {PrimitiveLineStrip, 5, 4},     {PrimitivePointList, 5, 5}};
    for (const auto& c : cases)
        EXPECT_EQ(RenderOp::getPrimitiveCount(c.type, c.elements), c.primitives) << c.type;
    RenderOp op;
    op.vertexCount = 9;
    op.indexCount = 12;
    op.indexed = true;
    // An indexed operation counts indices, 12/3 = 4, where the vertices would give 9/3 = 3. The
    // type is left at its default, which has to be a triangle list for this.
    EXPECT_EQ(op.getPrimitiveCount(), 4);
}

} // namespace
