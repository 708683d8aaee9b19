// Drawing canvases on the recording renderer: view matrices, the render cache, the stage and
// the listener, what drawing leaves behind and what rebuilding costs.
#include <gtest/gtest.h>

#include <cmath>

#include "CanvasTestSupport.h"
#include "ZylGraphics/Render/BufferManager.h"
#include "ZylGraphics/Render/TextureRenderTarget.h"
#include "ZylGraphics/Scene/Camera.h"
#include "ZylGraphics/Scene/Scene.h"
#include "ZylInterface/CanvasRendering.h"
#include "ZylInterface/Rectangle2D.h"
#include "ZylInterface/TextureFillRenderer.h"

using namespace ZylInterface;
using ZylEngine::Math::Color;
using ZylEngine::Math::Matrix;
using ZylEngine::Math::Rectangle;
using ZylEngine::Math::Vector2;
using ZylEngine::Math::Vector3;
using ZylEngine::Tools::RefPointer;

namespace {

// Checks canvas drawing through a renderer that records its draws and calls instead of through
// pixels. The fixture supplies that renderer and builds canvases of plain filled rectangles; the
// tests empty the records, draw through a stage, listener, cache or the canvas itself, and then
// count or inspect what was recorded. Because the records keep growing until they are emptied,
// each count holds only for the steps since the last clear.
class CanvasRenderingTest : public ::testing::Test {
protected:
    /// A canvas of one layer with `count` filled rectangles.
    RefPointer<Canvas> canvasWith(int count)
    {
        RefPointer<Canvas> canvas(new Canvas());
        canvas->addLayer(nullptr, "layer", "");
        // Unit squares side by side: square i spans x from i to i + 1. The tests rely on each one
        // producing exactly one draw, so canvasWith(3) stands for three draws.
        for (int i = 0; i < count; ++i)
            canvas->getLayer("layer")->addElement(filledRectangle(Rectangle(float(i), 0, float(i) + 1, 1)));
        return canvas;
    }

    // Returns a bare pointer for the caller to add to a layer. The single solid fill is what
    // produces the rectangle's one draw; no line style is set.
    Rectangle2D* filledRectangle(const Rectangle& area)
    {
        auto* rectangle = new Rectangle2D();
        rectangle->setRectangle(area);
        auto* style = new FillStyle();
        style->addFillStyleRenderer(new SolidFillRenderer(), "");
        rectangle->setFillStyleCustom(style);
        return rectangle;
    }

    static Vector3 apply(const Matrix& m, float x, float y) { return m.transform(Vector3(x, y, 0)); }

    CanvasTest::Environment env;
};

} // namespace

TEST_F(CanvasRenderingTest, ViewMatricesMapCanvasUnitsToClipSpace)
{
    RefPointer<Canvas> canvas(new Canvas());
    RefPointer<ZylGraphics::TextureRenderTarget> target(
        new ZylGraphics::TextureRenderTarget(env.texture("picture", 800, 600), nullptr));
    RefPointer<CanvasRenderStage> stage(new CanvasRenderStage(target.get(), canvas.get()));
    // The y scale is the zoom times this ratio, so a unit is equally long in both directions on a
    // target that is not square.
    const float aspect = 800.0f / 600.0f;
    struct Case {
        const char* name;
        Vector2 pan;
        float zoom, rotation;
        Vector2 point, expected;
    };
    // In the first case 400 * 0.0025 = 1 and 300 * 0.0025 * 4/3 = 1. The last case fixes the order
    // of steps: the origin is panned to (1, 0), turned to (0, -1) and only then stretched in y by
    // the aspect.
    const Case cases[] = {
        {"picture corner", {0, 0}, 2.0f / 800.0f, 0, {400, 300}, {1, 1}},
        {"pan", {10, 0}, 1, 0, {0, 0}, {10, 0}},
        {"pan and quarter turn", {1, 0}, 1, 3.14159265f / 2, {0, 0}, {0, -aspect}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One stage serves all cases, so each call has to replace the earlier matrix rather than
        // add to it.
        stage->buildViewMatrix(c.pan, c.zoom, c.rotation);
        const Vector3 out = apply(stage->getViewMatrix(), c.point.x, c.point.y);
        EXPECT_NEAR(out.x, c.expected.x, 1e-5);
        EXPECT_NEAR(out.y, c.expected.y, 1e-5);
    }

    // The listener takes the display mode; a display of no size keeps the last aspect.
    RefPointer<CanvasRenderListener> listener(new CanvasRenderListener(canvas.get()));
    listener->buildViewMatrix(Vector2(), 1, 0);
    // Element 5 is the y scale. With zoom 1 and no rotation it equals the aspect alone.
    EXPECT_FLOAT_EQ(listener->getViewMatrix().m[5], aspect);
    // A display of 0 x 0 offers no ratio to compute, as it would mean dividing by zero; the aspect
    // of the earlier call has to survive.
    env.renderer().open(ZylGraphics::DisplayMode(0, 0, false, 0), "minimised", nullptr, false, Vector2(), false, false);
    ASSERT_EQ(env.renderer().getDisplayMode().width, 0);
    listener->buildViewMatrix(Vector2(), 1, 0);
    EXPECT_FLOAT_EQ(listener->getViewMatrix().m[5], aspect);
}

TEST_F(CanvasRenderingTest, TheCacheDrawsOnlyWhatChanged)
{
    RefPointer<Canvas> canvas = canvasWith(1);
    canvas->setClearColor(Color(0.25f, 0.5f, 0.75f, 1));
    // The size is cut down to whole pixels, not rounded: 64.9 becomes 64.
    RefPointer<CanvasRenderCache> cache(new CanvasRenderCache(canvas.get(), Vector2(64.9f, 32), ZylGraphics::PixelFormat(10)));
    EXPECT_EQ(cache->getTextureSize(), Vector2(64, 32));
    EXPECT_EQ(int(cache->getPixelFormat()), 10);
    cache->setViewMatrix(Matrix(true));
    ZylGraphics::Brush brush;
    auto& renderer = env.renderer();

    renderer.draws.clear();
    renderer.clearCalls();
    // A new cache counts as dirty, so the first call draws without any change to the canvas and
    // clears once with the canvas's own colour.
    cache->renderIfDirty(brush, false, false, {}, {}, {}, {});
    EXPECT_EQ(renderer.draws.size(), 1u);
    EXPECT_EQ(renderer.callsStartingWith("setClearColor"), std::vector<std::string>{"setClearColor(0.25,0.5,0.75,1)"});
    EXPECT_EQ(renderer.callsStartingWith("clear("), std::vector<std::string>{"clear(1)"});

    renderer.draws.clear();
    cache->renderIfDirty(brush, false, false, {}, {}, {}, {});
    EXPECT_TRUE(renderer.draws.empty());
    // A new target size alone does not count as a change: the next call still draws nothing.
    cache->setTargetSize(Vector2(16, 16), ZylGraphics::PixelFormat(10));
    cache->renderIfDirty(brush, false, false, {}, {}, {}, {});
    EXPECT_TRUE(renderer.draws.empty());
    canvas->getLayer("layer")->addElement(filledRectangle(Rectangle(5, 5, 6, 6)));
    cache->renderIfDirty(brush, false, false, {}, {}, {}, {});
    // One added element redraws the whole canvas, the old rectangle as well as the new one, hence
    // two draws.
    EXPECT_EQ(renderer.draws.size(), 2u);
    renderer.draws.clear();
    canvas->getLayer("layer")->setVisible(false);
    cache->renderIfDirty(brush, false, false, {}, {}, {}, {});
    EXPECT_TRUE(renderer.draws.empty());

    // The first and last lists frame the layers, also when there are none.
    RefPointer<Canvas> empty(new Canvas());
    RefPointer<CanvasRenderCache> bare(new CanvasRenderCache(empty.get(), Vector2(8, 8), ZylGraphics::PixelFormat(10)));
    RenderOperationList first, last;
    Rectangle2D marker;
    // The marker borrows the fill style of an element in the layer. Hiding that layer stopped its
    // drawing but left its elements in place.
    marker.setFillStyleCustom(canvas->getLayer("layer")->getElements().begin()->second->getCustomFillStyle());
    marker.setRectangle(Rectangle(0, 0, 3, 3));
    // The list is copied before the marker grows, and the copy has to keep the geometry that is 3
    // wide, or the two lists could not be told apart below.
    first = marker.getRenderOperations({}, nullptr, {}, nullptr, nullptr);
    marker.setRectangle(Rectangle(0, 0, 4, 4));
    last = marker.getRenderOperations({}, nullptr, {}, nullptr, nullptr);
    renderer.draws.clear();
    bare->render(brush, false, first, last, {}, {});
    ASSERT_EQ(renderer.draws.size(), 2u);
    // Vertex 1 lies on the right edge, so its x gives the width and shows which list was drawn: 3
    // for the first, 4 for the last.
    EXPECT_FLOAT_EQ(renderer.draws[0].vertices[1].x, 3.0f);
    EXPECT_FLOAT_EQ(renderer.draws[1].vertices[1].x, 4.0f);

    // A region view shows the region's rectangle whole and centred on the texture.
    empty->addRegion("wide");
    // The wider side decides the zoom: 2 / 200 = 0.01 on a square texture. The centre (100, 25)
    // maps to 0, x 200 to 100 * 0.01 = 1 and y 50 to 25 * 0.01 = 0.25.
    empty->getRegion("wide")->setRectangle(Rectangle(0, 0, 200, 50));
    bare->setViewMatrixToRegion("wide");
    Matrix view(false);
    bare->getViewMatrix(empty->getRegions(), view);
    EXPECT_NEAR(apply(view, 100, 25).x, 0, 1e-6);
    EXPECT_NEAR(apply(view, 200, 25).x, 1, 1e-6);
    EXPECT_NEAR(apply(view, 100, 50).y, 0.25f, 1e-6);
}

TEST_F(CanvasRenderingTest, DrawingLeavesTheBrushAndRendererAsTheyWere)
{
    RefPointer<Canvas> canvas = canvasWith(3);
    ZylGraphics::Texture* picture = env.texture("picture", 128, 64);
    ZylGraphics::Brush brush;
    brush.begin();
    // Blend mode, clip region and view are set to unusual values before drawing, so a reset to
    // defaults would show up as a difference.
    brush.setBlendMode(ZylGraphics::BrushBlendAdd);
    brush.setClipRegion(Rectangle(5, 5, 300, 200));
    Matrix view(true);
    view.translate(Vector3(7, 0, 0));
    auto& renderer = env.renderer();
    renderer.setTransform(view, ZylGraphics::TransformView);

    // Returns a copy of the draw, so the first result outlives the clearing in the second call. If
    // the brush recorded nothing, at(0) throws instead of reading past the end.
    auto drawBrushRectangle = [&]() {
        renderer.draws.clear();
        brush.setColor(Color(1, 0, 0, 1));
        brush.drawRectangle(Rectangle(10, 20, 110, 70), Rectangle(0, 0, 1, 1), true, 0);
        return renderer.draws.at(0);
    };
    const BrushTest::Draw before = drawBrushRectangle();
    Matrix canvasView(true);
    canvasView.setScale(Vector3(0.01f, 0.01f, 1));
    // The same brush draws the canvas into a texture under another view, which touches the target,
    // transform, blend and clip that are compared afterwards.
    canvas->render(picture, canvasView, 1, brush, {}, {}, {}, {}, false, true);
    EXPECT_EQ(renderer.getRenderTarget(0), nullptr);
    // Element 12 is the x translation, the 7 set above.
    EXPECT_EQ(renderer.getTransform(ZylGraphics::TransformView).m[12], 7.0f);
    const BrushTest::Draw after = drawBrushRectangle();
    EXPECT_EQ(after.technique, before.technique);
    EXPECT_EQ(after.clip.left, before.clip.left);
    EXPECT_EQ(after.clip.bottom, before.clip.bottom);
    ASSERT_EQ(after.vertices.size(), before.vertices.size());
    for (size_t i = 0; i < after.vertices.size(); ++i) {
        EXPECT_EQ(after.vertices[i].x, before.vertices[i].x);
        EXPECT_EQ(after.vertices[i].y, before.vertices[i].y);
    }
}

TEST_F(CanvasRenderingTest, NothingIsDrawnWithoutACanvasOrForStrayEntries)
{
    RefPointer<ZylGraphics::TextureRenderTarget> target(
        new ZylGraphics::TextureRenderTarget(env.texture("picture", 8, 8), nullptr));
    RefPointer<CanvasRenderStage> stage(new CanvasRenderStage(target.get(), nullptr));
    RefPointer<CanvasRenderListener> listener(new CanvasRenderListener(nullptr));
    RefPointer<CanvasRenderCache> cache(new CanvasRenderCache(nullptr, Vector2(8, 8), ZylGraphics::PixelFormat(10)));
    ZylGraphics::Brush brush;
    auto& renderer = env.renderer();
    renderer.draws.clear();
    renderer.clearCalls();
    // The stage needs a camera and a scene as arguments, though without a canvas it has nothing to
    // draw.
    RefPointer<ZylGraphics::Scene> scene(new ZylGraphics::Scene());
    RefPointer<ZylGraphics::Camera> camera(new ZylGraphics::Camera(nullptr));
    stage->render(renderer, *camera, *scene);
    listener->render(renderer);
    cache->renderIfDirty(brush, true, true, {}, {}, {}, {});
    // Not even a clear or a state change may be recorded. The cache is included although it is
    // passed true for both of its flags.
    EXPECT_TRUE(renderer.calls().empty());

    // Order entries without a layer or an element are skipped while the rest draws.
    RefPointer<Canvas> canvas = canvasWith(2);
    // The stray name sits between two real layers, so the total of 2 + 1 = 3 draws shows that the
    // walk goes on past it.
    canvas->getLayerOrder().addBack("no such layer");
    canvas->addLayer(nullptr, "after", "");
    canvas->getLayer("after")->addElement(filledRectangle(Rectangle(0, 0, 1, 1)));
    stage->setCanvas(canvas.get());
    stage->render(renderer, *camera, *scene);
    EXPECT_EQ(renderer.draws.size(), 3u);
}

TEST_F(CanvasRenderingTest, RebuildsGiveTheirBuffersBack)
{
    RefPointer<Canvas> canvas = canvasWith(1);
    Element& element = *canvas->getLayer("layer")->getElements().begin()->second;
    // A line style without renderers adds no stroke, so the rebuilds concern the fill alone.
    RefPointer<LineStyle> none(new LineStyle());
    auto& buffers = ZylGraphics::BufferManager::Get();
    element.buildRenderOperations(canvas->getLineStyles(), none.get(), canvas->getFillStyles(), nullptr, nullptr);
    // The buffers are flushed before both counts, so the two numbers are taken in the same state.
    // A single buffer kept per rebuild would raise the second one by 1000.
    buffers.flush();
    const size_t count = buffers.getVertexBufferCount();
    for (int i = 0; i < 1000; ++i)
        element.buildRenderOperations(canvas->getLineStyles(), none.get(), canvas->getFillStyles(), nullptr, nullptr);
    buffers.flush();
    EXPECT_EQ(buffers.getVertexBufferCount(), count);
}

TEST_F(CanvasRenderingTest, FillStylesRunTheirVisibleRenderersInOrder)
{
    ZylGraphics::Texture* picture = env.texture("picture");
    RefPointer<FillStyle> style(new FillStyle());
    auto* solid = new SolidFillRenderer();
    solid->setValue("fillcolor", Color(0, 1, 0, 1));
    style->addFillStyleRenderer(solid, "solid");
    auto* textured = new TextureFillRenderer();
    textured->setTexture(picture);
    textured->setBlendMode(ZylGraphics::BrushBlendAdd);
    style->addFillStyleRenderer(textured, "textured");

    Rectangle2D rectangle;
    rectangle.setRectangle(Rectangle(0, 0, 4, 2));
    rectangle.setFillStyleCustom(style.get());
    rectangle.setLineStyleNone();
    const RenderOperationList& operations = rectangle.getRenderOperations({}, nullptr, {}, nullptr, nullptr);
    // The operations follow the order in which the renderers were added: the solid fill first, the
    // textured one after it.
    ASSERT_EQ(operations.size(), 2u);
    const auto vertices = CanvasTest::verticesOf(*operations[0]);
    // The rectangle is two triangles with three vertices each.
    ASSERT_EQ(vertices.size(), 6u);
    EXPECT_EQ(vertices[0].g, 1.0f);
    EXPECT_EQ(vertices[0].r, 0.0f);
    // u runs 0 to 1 from left to right, v 1 at the top edge to 0 at the bottom.
    EXPECT_EQ(vertices[1].x, 4.0f);
    EXPECT_EQ(vertices[1].u, 1.0f);
    EXPECT_EQ(vertices[1].v, 1.0f);
    EXPECT_EQ(vertices[4].y, 2.0f);
    EXPECT_EQ(vertices[4].v, 0.0f);
    // The technique name joins blend mode and filter. The solid fill was given neither and uses
    // alpha; the textured one was set to add.
    EXPECT_EQ(operations[0]->getMaterial()->getActiveTechnique(), "alpha_nearest");
    EXPECT_EQ(operations[1]->getMaterial()->getActiveTechnique(), "add_nearest");
    EXPECT_EQ(operations[1]->getMaterial()->getTexture("image"), picture);

    // An invisible fill renderer draws nothing; no triangles, no operation.
    solid->setVisible(false);
    // The operations were built while the solid fill was visible, so the rectangle is marked dirty
    // to have them rebuilt. Only the textured operation then remains.
    rectangle.flagDirty();
    EXPECT_EQ(rectangle.getRenderOperations({}, nullptr, {}, nullptr, nullptr).size(), 1u);
    RenderOperationList none;
    // The textured renderer is still visible here, so the empty result comes from the missing
    // triangles and not from hidden renderers.
    style->buildRenderOperations({}, none, nullptr, nullptr, "");
    EXPECT_TRUE(none.empty());
}
