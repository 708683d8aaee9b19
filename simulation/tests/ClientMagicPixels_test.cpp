// Magic tubes drawn for real: the magic shader through the Direct3D 9 renderer on OpenGL
// (headless EGL), read back from a render-target texture over black.
#include <gtest/gtest.h>

#if ZYL_HAVE_D3D9_RENDERER

#include <cmath>

#include "ClientTestSupport.h"
#include "RendererEnvironment.h"
#include "Serkala/Client/MagicEffectRenderable.h"
#include "ZylEngine/IO/FileResourceManagerSource.h"
#include "ZylEngine/Platform/Timer.h"
#include "ZylEngine/Services/ClassFactory.h"
#include "ZylGraphics/Images/Image.h"
#include "ZylGraphics/Images/ImageCodec.h"
#include "ZylGraphics/Render/Texture.h"
#include "ZylGraphics/Scene/Camera.h"
#include "ZylGraphics/Service/GraphicsService.h"
#include "ZylGraphics/Shading/ModelViewProjProgramParamProvider.h"
#include "ZylGraphics/Shading/Shader.h"

using namespace ZylGraphics;
using namespace Serkala;
using ZylEngine::Math::Color;
using ZylEngine::Math::Matrix;
using ZylEngine::Math::Vector3;
using ZylEngine::Tools::RefPointer;

namespace {

// The render target is this many pixels on a side and the projection shows as many units, so world
// x lands at pixel column Size / 2 + x, and x = -25 falls in column 39.
constexpr int Size = 128;

// Renders an effect into an offscreen texture and hands the pixels back as an image. A test builds
// an effect, moves it on with update and then calls draw; the engine clock stands still
// throughout.
class MagicPixels : public ::testing::Test {
protected:
    void SetUp() override
    {
        ZylEngine::Platform::Timer::setTime(7000.0);
        registerImageCodecs();
        env.openHeadless(Size, Size);
        ZylEngine::Services::ClassFactory::Get().addClass<Shader>("Shader", "RefCounted,Resource");
        env.resources().addSource(
            new ZylEngine::IO::FileResourceManagerSource("media", std::string(ZYL_TEST_SOURCE_DIR) + "/media"));
        service = new GraphicsService();
        env.core().addService("GraphicsService", service);
        service->setParameterProvider("modelViewProjMatrix", new ModelViewProjProgramParamProvider());
        target = RefPointer<Texture>(dynamic_cast<Texture*>(env.resources().createResource("Texture", "magic-target")));
        target->initialize(Size, Size, 1, 1, PixelFormat::BGRA8, Texture::TextureType2D);

        // One unit per pixel around the origin, looking down -z.
        Matrix identity(true);
        // Maps x and y from -64..64 to -1..1 (2 / 128 per unit) and puts z = 0 at depth 0.5. With
        // 1/1000 per unit in depth, tubes a few units thick stay far from both clip planes.
        Matrix projection(true);
        projection.m[0] = 2.0f / float(Size);
        projection.m[5] = 2.0f / float(Size);
        projection.m[10] = 1.0f / 1000.0f;
        projection.m[14] = 0.5f;
        env.renderer().setTransform(projection, TransformProjection);
        env.renderer().setTransform(identity, TransformView);
        env.renderer().setTransform(identity, TransformModel);
    }

    // Time 0 lets the clock run again; the fixed time is global and would otherwise leak into
    // later tests.
    void TearDown() override { ZylEngine::Platform::Timer::setTime(0.0); }

    // Draws one frame of the effect as it stands, without updating it. The clear to black comes
    // first, so a pixel that isn't black belongs to the tube, and nothing remains from an earlier
    // draw.
    Image draw(MagicEffectRenderable& effect)
    {
        env.renderer().setRenderTarget(0, target.get(), 0, true);
        env.renderer().setClearColor(Color(0, 0, 0, 1));
        env.renderer().clear(ClearColor | ClearDepth);
        effect.render(env.renderer(), *camera);
        Image image;
        target->save(image);
        return image;
    }

    // Drops the alpha byte, so colours compare as 0xRRGGBB whatever alpha the blending left.
    static uint32_t rgb(const Image& image, int x, int y) { return RendererTest::pixelOf(image, x, y) & 0xFFFFFF; }

    static int lit(const Image& image)
    {
        int count = 0;
        for (int y = 0; y < Size; ++y)
            for (int x = 0; x < Size; ++x)
                count += rgb(image, x, y) != 0;
        return count;
    }

    // Declared first, so it is destroyed last, after the texture and the camera have let go of
    // their references.
    RendererTest::Environment env;
    GraphicsService* service = nullptr;
    RefPointer<Texture> target;
    RefPointer<Camera> camera{new Camera()};
};

// Thickness 6 and offset 0 keep the tube on the curve itself, and the empty names leave it without
// particle systems.
MagicSplineEffect redTube()
{
    return MagicSplineEffect(Color(1, 0, 0, 1), 0.0f, 0.0f, "", "", "", 6.0f, 0.0f);
}

} // namespace

TEST_F(MagicPixels, AnOpenTubeShowsUpToItsHead)
{
    RefPointer<MagicEffectRenderable> effect(new MagicEffectRenderable());
    effect->setEffects({redTube()});
    // 100 units long: 400 units a second reach the middle after 0.125 s.
    effect->setPoints({Vector3(-50, 0, 0), Vector3(0, 0, 0), Vector3(50, 0, 0)}, 4);
    EXPECT_EQ(lit(draw(*effect)), 0) << "idle";

    effect->activate();
    // 0.125 s x 400 units is 50 of the 100 units, so the head stands at world x = 0, which is
    // column 64.
    effect->update(0.125f);
    const Image half = draw(*effect);
    half.save(std::string(ZYL_TEST_BINARY_DIR) + "/magic-open-half.png");
    const int middle = Size / 2;
    EXPECT_EQ(rgb(half, middle - 25, middle), 0xFF0000u);
    // One row off the axis is lit too, so the tube has a width and isn't just a line.
    EXPECT_EQ(rgb(half, middle - 10, middle + 1), 0xFF0000u);
    EXPECT_EQ(rgb(half, middle + 10, middle), 0u);
    EXPECT_EQ(rgb(half, middle + 25, middle), 0u);
    int left = 0, right = 0;
    for (int y = 0; y < Size; ++y)
        for (int x = 0; x < Size; ++x) {
            const uint32_t p = rgb(half, x, y);
            if (p == 0)
                continue;
            EXPECT_EQ(p, 0xFF0000u) << x << "," << y;
            // The head ends within a pixel or two of the middle.
            if (x < middle + 3)
                ++left;
            else
                ++right;
        }
    EXPECT_GT(left, 100);
    EXPECT_EQ(right, 0);

    // 0.325 s in all would carry the head 130 units, past the end of the 100, so the activation
    // completes and the tube disappears.
    effect->update(0.2f);
    ASSERT_TRUE(effect->getActivationComplete());
    EXPECT_EQ(lit(draw(*effect)), 0) << "complete";
}

TEST_F(MagicPixels, AClosedRingShowsWhole)
{
    RefPointer<MagicEffectRenderable> effect(new MagicEffectRenderable());
    effect->setEffects({MagicSplineEffect(Color(0, 1, 0, 1), 0.0f, 0.0f, "", "", "", 4.0f, 0.0f)});
    std::vector<Vector3> ring;
    for (int i = 0; i < 6; ++i) {
        const float a = float(i) * 3.1415927f / 3.0f;
        ring.emplace_back(std::cos(a) * 40.0f, std::sin(a) * 40.0f, 0.0f);
    }
    effect->setClosed(true);
    effect->setPoints(ring, 4);
    effect->activate();
    // The clock stands still, so the short time for which a closed ring shows can't run out before
    // the draw.
    effect->update(0.016f);
    const Image image = draw(*effect);
    image.save(std::string(ZYL_TEST_BINARY_DIR) + "/magic-closed-ring.png");
    // The tube tapers to a point towards the seam (angle 0); the ring shows all the way round
    // from a quarter to three quarters, the centre does not.
    int shown = 0;
    // Five rays at 90, 135, 180, 225 and 270 degrees. The set mirrors onto itself about the x
    // axis, so it doesn't matter whether image rows run up or down.
    for (int k = 2; k <= 6; ++k) {
        const float a = float(k) * 3.1415927f / 4.0f;
        // Searches a band around radius 40, because the curve between two control points need not
        // keep their radius. The break counts each ray once at most.
        for (float r = 20.0f; r < 50.0f; r += 1.0f) {
            const int x = Size / 2 + int(std::lround(std::cos(a) * r));
            const int y = Size / 2 + int(std::lround(std::sin(a) * r));
            if (rgb(image, x, y) == 0x00FF00u) {
                ++shown;
                break;
            }
        }
    }
    EXPECT_EQ(shown, 5);
    // The circle is about 251 pixels round, so 1000 lit pixels ask for a mean width of about four.
    EXPECT_GT(lit(image), 1000);
    EXPECT_EQ(rgb(image, Size / 2, Size / 2), 0u);
}

#else

// Keeps the suite visible as skipped in builds that leave the renderer out.
TEST(MagicPixels, NeedsTheRenderer) { GTEST_SKIP() << "built without the Direct3D 9 renderer"; }

#endif
