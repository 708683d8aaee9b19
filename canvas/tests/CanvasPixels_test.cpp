// Canvas pictures drawn through the Direct3D 9 renderer on OpenGL (headless EGL) and read back:
// a stage of a viewport into an 800 x 600 texture and a listener on the back buffer. The
// pictures are kept under canvas-pixels/ in the build tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "CanvasTestSupport.h"
#include "RendererEnvironment.h"
#include "ZylEngine/IO/FileResourceManagerSource.h"
#include "ZylEngine/Services/ClassFactory.h"
#include "ZylGraphics/Images/Image.h"
#include "ZylGraphics/Images/ImageCodec.h"
#include "ZylGraphics/Render/TextureRenderTarget.h"
#include "ZylGraphics/Scene/Camera.h"
#include "ZylGraphics/Scene/Scene.h"
#include "ZylGraphics/Scene/SceneNode.h"
#include "ZylGraphics/Scene/Viewport.h"
#include "ZylGraphics/Service/GraphicsService.h"
#include "ZylGraphics/Shading/Shader.h"
#include "ZylGraphics/Shading/Technique.h"
#include "ZylGraphics/Shading/ViewProgramParamProvider.h"
#include "ZylInterface/AirbrushLineStyleRenderer.h"
#include "ZylInterface/CanvasRendering.h"
#include "ZylInterface/LineStyleEffects.h"
#include "ZylInterface/PenLineStyleRenderer.h"
#include "ZylInterface/Rectangle2D.h"
#include "ZylInterface/Spline2D.h"
#include "ZylInterface/TexturePenLineStyleRenderer.h"
#include "ZylInterface/TextureSprayLineStyleRenderer.h"
#include "ZylInterface/TextureFillRenderer.h"

using namespace ZylInterface;
using ZylEngine::Math::Color;
using ZylEngine::Math::Rectangle;
using ZylEngine::Math::Vector2;
using ZylEngine::Tools::RefPointer;
using ZylGraphics::Image;
using ZylGraphics::PixelFormat;
using ZylGraphics::Texture;

namespace {

// Builds small canvases from rectangles and splines, draws them and compares sampled pixels with
// colours worked out from the geometry. The fixture registers codecs, classes and resource sources
// before it creates textures, since the tests look these up by name. Most pictures go through
// render(), which sends a canvas through a viewport into a texture and hands back the image; the
// shadow test draws on the back buffer and reads a screenshot instead. Canvas y points up while
// image rows run down, so each expected position is flipped before it is compared.
const std::filesystem::path Pictures = std::filesystem::path(ZYL_TEST_BINARY_DIR) / "canvas-pixels";

// Holds one headless renderer per test together with the helpers that make textures, shapes and
// strokes. The helpers return bare pointers to new shapes, which the caller has to hand to a
// layer.
class CanvasPixelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ZylGraphics::registerImageCodecs();
        env.openHeadless(1024, 768);
        ZylEngine::Services::ClassFactory::Get().addClass<ZylGraphics::Shader>("Shader", "RefCounted,Resource");
        CanvasTest::registerCanvasClasses();
        env.resources().addSource(
            new ZylEngine::IO::FileResourceManagerSource("media", std::string(ZYL_TEST_SOURCE_DIR) + "/media"));
        // This source reads from the build tree, not the source tree, so whatever is loaded
        // through it has to be put there before the test runs.
        env.resources().addSource(new ZylEngine::IO::FileResourceManagerSource(
            "fixtures", std::string(ZYL_TEST_BINARY_DIR) + "/fixtures/images"));
        // The fixture keeps only a bare pointer to the service and never deletes it itself.
        service = new ZylGraphics::GraphicsService();
        env.core().addService("GraphicsService", service);
        service->setParameterProvider("viewMatrix", new ZylGraphics::ViewProgramParamProvider());
        // The texture is uploaded and marked loaded inside solid() before it becomes the default
        // for its type on the next line.
        white = solid("white", 0xFFFFFFFFu);
        env.resources().setDefaultResource("Texture", white.get());
        // An existing directory is no error for create_directories, so all tests and repeated runs
        // can share it.
        std::filesystem::create_directories(Pictures);
    }

    // Every texel has the same colour, so neither texture coordinates nor filtering can change
    // what the texture shows.
    RefPointer<Texture> solid(const std::string& name, uint32_t argb)
    {
        RefPointer<Texture> texture(dynamic_cast<Texture*>(env.resources().createResource("Texture", name)));
        Image image;
        // Sixteen values fill the 4 x 4 image. On a little-endian machine 0xAARRGGBB lies in
        // memory as B, G, R, A, which is the order BGRA8 names.
        std::vector<uint32_t> pixels(16, argb);
        image.setData(pixels.data(), 4, 4, 1, PixelFormat::BGRA8);
        texture->upload(image, false);
        // The texels come from memory rather than a file, so the loaded flag is set by hand once
        // they are uploaded.
        texture->setLoaded(true);
        return texture;
    }

    // A missing file records a failure but does not stop the test: ASSERT_NE needs a void
    // function, and this one returns the pointer, null included.
    Texture* picture(const std::string& file)
    {
        auto* texture = dynamic_cast<Texture*>(env.resources().getFileResource("Texture", file));
        EXPECT_NE(texture, nullptr) << file;
        return texture;
    }

    /// A rectangle showing the texture whole through a texture fill.
    static Rectangle2D* texturedRectangle(const Rectangle& area, Texture* texture, ZylGraphics::BrushBlendMode blend)
    {
        auto* fill = new TextureFillRenderer();
        fill->setTexture(texture);
        fill->setBlendMode(blend);
        auto* style = new FillStyle();
        style->addFillStyleRenderer(fill, "");
        auto* rectangle = new Rectangle2D();
        rectangle->setRectangle(area);
        // Only the fill is set here. A caller that wants no outline calls setLineStyleNone itself,
        // and the shadow test puts its own line style in that place.
        rectangle->setFillStyleCustom(style);
        return rectangle;
    }

    /// A spline from (from, y) to (to, y) through points of the size, stroked by the renderer alone.
    static Spline2D* stroke(float y, float from, float to, float size, LineStyleRenderer* renderer)
    {
        auto* spline = new Spline2D();
        // Both points are opaque white, so a textured stroke can show its texels in their own
        // colours. The size counts to each side of the line: 10 gives a band 20 wide.
        spline->addHandle(new Point2D(Vector2(from, y), size, Color(1, 1, 1, 1), Point2D::FreeHandle));
        spline->addHandle(new Point2D(Vector2(to, y), size, Color(1, 1, 1, 1), Point2D::FreeHandle));
        auto* style = new LineStyle();
        style->addLineStyleRenderer(renderer, "");
        spline->setLineStyleCustom(style);
        // Without a fill, whatever the spline draws comes from the one renderer passed in.
        spline->setFillStyleNone();
        return spline;
    }

    /// The canvas drawn by a render stage (one canvas unit to the pixel, origin at the centre,
    /// y up) over green into a target of that size; the picture is kept under the name.
    Image render(Canvas& canvas, int w, int h, const std::string& name)
    {
        // The suffix keeps the target's resource name apart from the textures the tests name
        // themselves.
        RefPointer<Texture> target(dynamic_cast<Texture*>(env.resources().createResource("Texture", name + "-target")));
        target->initialize(w, h, 1, 1, PixelFormat::BGRA8, Texture::TextureType2D);
        RefPointer<ZylGraphics::TextureRenderTarget> renderTarget(
            new ZylGraphics::TextureRenderTarget(target.get(), nullptr));
        RefPointer<CanvasRenderStage> stage(new CanvasRenderStage(renderTarget.get(), &canvas));
        // Clip space is 2 wide, so a zoom of 2 / w puts one unit on one pixel. For 400 x 300 the
        // zoom is 0.005: x 200 lands on 1, and y 150 gives 0.75, which the aspect of 4/3 brings to
        // 1 as well.
        stage->buildViewMatrix(Vector2(0, 0), 2.0f / float(w), 0);

        // The scene holds nothing but the camera, so every pixel of the target comes from the
        // clear or from the canvas stage.
        RefPointer<ZylGraphics::Scene> scene(new ZylGraphics::Scene());
        RefPointer<ZylGraphics::Camera> camera(new ZylGraphics::Camera(nullptr));
        RefPointer<ZylGraphics::SceneNode> node(scene->createSceneNode());
        node->addRenderable(camera.get());
        scene->addSceneNode(node.get());
        RefPointer<ZylGraphics::Viewport> viewport(new ZylGraphics::Viewport());
        viewport->setCamera(camera.get());
        viewport->setClearColor(Color(0, 1, 0, 1));
        viewport->setClearFlags(ZylGraphics::ClearColor);
        viewport->addRenderingStage(stage.get(), 30);
        viewport->render(env.renderer());

        Image image;
        // The target is read back only after the viewport has rendered. Converting to BGRA8 before
        // returning gives the layout that near() and grey() decode, with red in bits 16 to 23.
        target->save(image);
        image.convert(PixelFormat::BGRA8);
        image.save((Pictures / (name + ".png")).string());
        return image;
    }

    // Reads the red channel alone and scales it to 0..1, so it stands for brightness only where
    // red, green and blue are equal, as with a black shadow on white. A red of 0x80 gives 128 /
    // 255, about 0.502.
    static float grey(const Image& image, int x, int y)
    {
        const uint32_t p = RendererTest::pixelOf(image, x, y);
        return float((p >> 16) & 0xFF) / 255.0f;
    }

    // Compares blue, green and red at shifts 0, 8 and 16 and leaves alpha out. Each channel may
    // differ by 2 steps of 255: 0xFD passes for 0xFF, 0xFC does not.
    static bool near(uint32_t got, uint32_t want)
    {
        for (int shift = 0; shift < 24; shift += 8)
            if (std::abs(int((got >> shift) & 0xFF) - int((want >> shift) & 0xFF)) > 2)
                return false;
        return true;
    }

    // Declared before the texture reference, so it is destroyed after it: members go in reverse
    // order, and the texture is let go while the environment still exists.
    RendererTest::Environment env;
    ZylGraphics::GraphicsService* service = nullptr;
    RefPointer<Texture> white;
};

} // namespace

TEST_F(CanvasPixelTest, TheCanvasShaderOffersEveryTechniqueCompiled)
{
    RenderOperation operation;
    // The material serves only as a way to reach the canvas shader; nothing is drawn in this test.
    operation.initializeDefaultMaterial(nullptr, ZylGraphics::BrushBlendAlpha, ZylGraphics::BrushFilterNearest);
    ZylGraphics::Shader* shader = operation.getMaterial()->getShader();
    ASSERT_NE(shader, nullptr);
    ASSERT_TRUE(shader->isLoaded());
    std::vector<std::string> names;
    for (const auto& technique : shader->getTechniqueList()) {
        names.push_back(technique->getName());
        EXPECT_TRUE(technique->isLoaded()) << technique->getName();
    }
    // Nine blend modes times two filters ask for 18 names, yet the shader is expected to hold 17
    // techniques, so at least two combinations have to resolve to the same name.
    for (int blend = 0; blend <= 8; ++blend)
        for (int filter = 0; filter <= 1; ++filter) {
            const std::string name = RenderOperation::getTechniqueName(ZylGraphics::BrushBlendMode(blend),
                                                                       ZylGraphics::BrushFilterMode(filter));
            EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
        }
    EXPECT_EQ(names.size(), 17u);
}

TEST_F(CanvasPixelTest, AStageDrawsThePictureUprightIntoItsTexture)
{
    const int w = 800, h = 600;
    RefPointer<Canvas> canvas(new Canvas());
    const std::string layer = canvas->addLayer(nullptr, "", "");
    // The rectangle spans 140..390 by 90..290 in canvas units. With the origin at pixel (400, 300)
    // and y flipped, that is columns 540 to 790 and rows 10 to 210.
    Rectangle2D* logo = texturedRectangle(Rectangle(w / 2 - 260, h / 2 - 210, w / 2 - 10, h / 2 - 10),
                                          picture("canvas_red_over_blue.png"), ZylGraphics::BrushBlendAlpha);
    logo->setLineStyleNone();
    canvas->getLayer(layer)->addElement(logo);

    const Image image = render(*canvas, w, h, "picture");
    ASSERT_EQ(image.getWidth(), w);
    int wrong = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            uint32_t want;
            // The red half ends and the blue half begins at row 110. Pixels next to an outer edge
            // or to that seam fall through to the continue, because filtering or rounding may mix
            // colours there; column 540 and row 109 are examples.
            if (x >= 541 && x <= 788 && y >= 11 && y <= 108)
                want = 0xFFFF0000u;
            else if (x >= 541 && x <= 788 && y >= 111 && y <= 208)
                want = 0xFF0000FFu;
            else if (x < 539 || x > 790 || y < 9 || y > 210)
                want = 0xFF00FF00u;
            else
                continue;
            // The count goes up for every wrong pixel, but only the first five are reported, so a
            // picture that is wrong throughout does not flood the log.
            if (!near(RendererTest::pixelOf(image, x, y), want) && wrong++ < 5)
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << std::hex << RendererTest::pixelOf(image, x, y);
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST_F(CanvasPixelTest, AListenerDrawsThePreviewWithItsSoftShadow)
{
    RefPointer<Canvas> canvas(new Canvas());
    const std::string layer = canvas->addLayer(nullptr, "", "");
    Rectangle2D* preview = texturedRectangle(Rectangle(-200, -150, 200, 150), picture("canvas_quadrants.png"),
                                             ZylGraphics::BrushBlendNone);
    auto* shadow = new AirbrushLineStyleRenderer();
    // Black at half opacity over white gives a grey of 0.5, the value expected below where the
    // shadow is darkest.
    shadow->setColorOverride(true, Color(0, 0, 0, 0.5f));
    shadow->setSizeOffset(80);
    auto* offset = new ModifyPositionLineStyleEffect();
    // Canvas y points up, so -20 moves the shadow down on the screen. With a reach of 80 it
    // extends 20 + 80 = 100 px beyond the right and bottom edges, but only 80 - 20 = 60 px beyond
    // the left and top.
    offset->setOffset(Vector2(20, -20));
    shadow->addEffect(offset, "");
    auto* style = new LineStyle();
    style->addLineStyleRenderer(shadow, "");
    preview->setLineStyleCustom(style);
    canvas->getLayer(layer)->addElement(preview);

    auto& renderer = env.renderer();
    // A null target selects the back buffer. The test clears it itself, as the listener is called
    // directly and no viewport does so; white makes the shadow readable as plain grey.
    renderer.setRenderTarget(0, nullptr, 0, true);
    renderer.setClearColor(Color(1, 1, 1, 1));
    renderer.clear(ZylGraphics::ClearColor);
    RefPointer<CanvasRenderListener> listener(new CanvasRenderListener(canvas.get()));
    // The divisor is the window width given to openHeadless, so one canvas unit again covers one
    // pixel.
    listener->buildViewMatrix(Vector2(0, 0), 2.0f / 1024.0f, 0);
    listener->render(renderer);
    const std::string path = (Pictures / "preview.png").string();
    // There is no target texture to read here, so the picture goes through a file and is opened
    // again, which relies on the codecs registered in SetUp.
    renderer.saveScreenshot(path, false);
    Image image;
    image.open(path);
    image.convert(PixelFormat::BGRA8);
    ASSERT_EQ(image.getWidth(), 1024);

    // The picture (312..712 x 234..534 on the screen) shows its quadrants upright.
    EXPECT_TRUE(near(RendererTest::pixelOf(image, 400, 300), 0xFFFF0000u)) << std::hex << RendererTest::pixelOf(image, 400, 300);
    EXPECT_TRUE(near(RendererTest::pixelOf(image, 650, 300), 0xFF00FF00u)) << std::hex << RendererTest::pixelOf(image, 650, 300);
    EXPECT_TRUE(near(RendererTest::pixelOf(image, 400, 500), 0xFF0000FFu)) << std::hex << RendererTest::pixelOf(image, 400, 500);
    EXPECT_TRUE(near(RendererTest::pixelOf(image, 650, 500), 0xFFFFFF00u)) << std::hex << RendererTest::pixelOf(image, 650, 500);

    // The shadow is darkest 20 px right of and below the picture and white 101 px out; to the
    // left and above it ends 61 px out.
    auto darkest = [&](int fromX, int fromY, int dx, int dy) {
        // Walks 120 pixels outwards, far enough to pass the shadow's end. The start value of 2
        // lies above any grey, so the first sample is always taken, and the strict comparison
        // keeps the first of several equal minima.
        int best = 0;
        float value = 2.0f;
        for (int i = 0; i < 120; ++i) {
            const float g = grey(image, fromX + dx * i, fromY + dy * i);
            if (g < value)
                value = g, best = i;
        }
        return std::pair<int, float>(best, value);
    };
    // The walk starts at column 713, just right of the picture, so step 19 is column 732, which is
    // 712 plus the offset of 20.
    const auto right = darkest(713, 384, 1, 0);
    EXPECT_NEAR(right.first, 19, 2);
    EXPECT_NEAR(right.second, 0.5f, 0.06f);
    const auto below = darkest(512, 535, 0, 1);
    EXPECT_NEAR(below.first, 19, 2);
    EXPECT_NEAR(below.second, 0.5f, 0.06f);
    EXPECT_GE(grey(image, 712 + 102, 384), 0.99f);
    EXPECT_GE(grey(image, 512, 534 + 102), 0.99f);
    EXPECT_GE(grey(image, 312 - 62, 384), 0.99f);
    EXPECT_GE(grey(image, 512, 234 - 62), 0.99f);
    // Both samples lie 60 px from the picture, but the right one is 40 px from the shifted edge at
    // 732 and the left one 80 px from its edge at 332, so the right side has to be clearly darker.
    EXPECT_LE(grey(image, 712 + 60, 384), grey(image, 312 - 60, 384) - 0.15f);
}

TEST_F(CanvasPixelTest, PenTexturePenAndSprayStrokesDrawTheirBandsAndTextures)
{
    const int w = 400, h = 300;
    RefPointer<Canvas> canvas(new Canvas());
    const std::string layer = canvas->addLayer(nullptr, "", "");
    auto strokeOf = [&](float y, float from, float to, LineStyleRenderer* renderer) {
        canvas->getLayer(layer)->addElement(stroke(y, from, to, 10, renderer));
    };
    auto* pen = new PenLineStyleRenderer();
    pen->setColorOverride(true, Color(1, 0, 0, 1));
    strokeOf(100, -150, 150, pen);
    // One repeat of the 64-wide stripe over 64 units: 8 opaque columns, then 8 at alpha 1/4.
    auto* texturePen = new TexturePenLineStyleRenderer();
    texturePen->setTextureResourceID("stroke_stripe.png");
    texturePen->setTextureRepeatFrequency(64);
    strokeOf(0, -32, 32, texturePen);
    // One stamp of the soft dot, 20 units from its centre to a corner's axis.
    auto* spray = new TextureSprayLineStyleRenderer();
    spray->setTextureResourceID("stroke_soft_dot.png");
    spray->setFrequency(100);
    // The stroke is 50 long, shorter than the frequency of 100. The samples below look only at the
    // dot around its start at (0, -80).
    canvas->getLayer(layer)->addElement(stroke(-80, 0, 50, 20, spray));

    const Image image = render(*canvas, w, h, "strokes");
    // Turns canvas units into a pixel. Row 0 covers y 149 to 150, hence the extra -1: y 100 gives
    // 150 - 100 - 1 = row 49.
    auto at = [&](float x, float y) { return RendererTest::pixelOf(image, int(x) + w / 2, h / 2 - int(y) - 1); };
    EXPECT_TRUE(near(at(0, 100), 0xFFFF0000u)) << std::hex << at(0, 100);
    EXPECT_TRUE(near(at(-140, 96), 0xFFFF0000u)) << std::hex << at(-140, 96);
    EXPECT_TRUE(near(at(0, 115), 0xFF00FF00u)) << "the band is 20 wide";
    // x -28 is 4 units into the stripe, within its first 8 opaque columns; x -20 below is 12 units
    // in, within the faint ones.
    EXPECT_TRUE(near(at(-28, 0), 0xFFFFFFFFu)) << std::hex << at(-28, 0);
    const uint32_t faint = at(-20, 0);
    // White at alpha 1/4 over green leaves green full and raises red from 0 to about 255 / 4 = 64.
    EXPECT_NEAR(int((faint >> 16) & 0xFF), 64, 6) << std::hex << faint;
    EXPECT_GT(int((faint >> 8) & 0xFF), 240);
    EXPECT_TRUE(near(at(36, 0), 0xFF00FF00u)) << "the stroke ends at 32";
    // The dot: white in the middle, fading to green towards its rim.
    EXPECT_GT(int((at(0, -80) >> 16) & 0xFF), 200) << std::hex << at(0, -80);
    // The green background has no red, so the red channel measures how much of the white dot is
    // left 13 units below its centre.
    EXPECT_LT(int((at(0, -93) >> 16) & 0xFF), 60) << std::hex << at(0, -93);
}

TEST_F(CanvasPixelTest, ATexturePenRepeatsItsTextureAlongTheWholeStroke)
{
    // A 4-texel stripe (red, green, blue, white) at frequency 16 along 64 units: four repeats of
    // four 4-unit columns each, over white so that no column matches the background.
    RefPointer<Texture> stripe(dynamic_cast<Texture*>(env.resources().createResource("Texture", "stripe4")));
    const uint32_t texels[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
    Image image;
    image.setData(texels, 4, 1, 1, PixelFormat::BGRA8);
    stripe->upload(image, false);
    stripe->setLoaded(true);

    const int w = 200, h = 100;
    RefPointer<Canvas> canvas(new Canvas());
    const std::string layer = canvas->addLayer(nullptr, "", "");
    Rectangle2D* back = texturedRectangle(Rectangle(-100, -50, 100, 50), white.get(), ZylGraphics::BrushBlendNone);
    back->setLineStyleNone();
    canvas->getLayer(layer)->addElement(back);
    auto* pen = new TexturePenLineStyleRenderer();
    // The pen finds the texture by the resource name it was created under above, so no file is
    // involved.
    pen->setTextureResourceID("stripe4");
    pen->setTextureRepeatFrequency(16);
    canvas->getLayer(layer)->addElement(stroke(0, -32, 32, 10, pen));

    const Image picture = render(*canvas, w, h, "texture-pen-repeats");
    auto at = [&](int x, int y) { return RendererTest::pixelOf(picture, x + w / 2, h / 2 - y - 1); };
    // The stroke reaches 10 units to each side of its line, so all three rows lie inside the band.
    for (int y : {-6, 0, 5}) {
        for (int column = 0; column < 16; ++column) {
            const uint32_t first = at(-32 + column, y);
            // Each texel covers four columns, so column 6 shows texel 6 / 4 = 1, green. Columns
            // beside a texel edge are checked too, so blending between neighbours would fail here.
            EXPECT_TRUE(near(first, texels[column / 4])) << "column " << column << " at y " << y << ": " << std::hex
                                                          << first;
            for (int repeat = 1; repeat < 4; ++repeat) {
                // Repeats are compared with the first one, so a drift in the texture coordinate
                // shows up along the stroke. The last sample is -32 + 48 + 15 = 31, the stroke's
                // final column.
                const uint32_t got = at(-32 + 16 * repeat + column, y);
                EXPECT_TRUE(near(got, first)) << "repeat " << repeat << " column " << column << " at y " << y
                                              << ": " << std::hex << got << " against " << first;
            }
        }
    }
}
