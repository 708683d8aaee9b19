// Particles drawn for real: the billboard programs through the Direct3D 9 renderer on
// OpenGL (headless EGL), read back from a render-target texture.
#include <gtest/gtest.h>

#if ZYL_HAVE_D3D9_RENDERER

#include "RendererEnvironment.h"
#include "ZylEngine/IO/FileResourceManagerSource.h"
#include "ZylEngine/Services/ClassFactory.h"
#include "ZylGraphics/Images/Image.h"
#include "ZylGraphics/Images/ImageCodec.h"
#include "ZylGraphics/Render/Texture.h"
#include "ZylGraphics/Scene/Camera.h"
#include "ZylGraphics/Service/GraphicsService.h"
#include "ZylGraphics/Shading/ModelViewProgramParamProvider.h"
#include "ZylGraphics/Shading/OpacityProgramParamProvider.h"
#include "ZylGraphics/Shading/ProjProgramParamProvider.h"
#include "ZylGraphics/Shading/Shader.h"
#include "ZylParticleSystem/Emitter.h"
#include "ZylParticleSystem/FlowNodes.h"
#include "ZylParticleSystem/ParticleSystem.h"
#include "ZylParticleSystem/ParticleSystemInstance.h"
#include "ZylParticleSystem/ZylParticleSystemExtension.h"

using namespace ZylGraphics;
using namespace ZylParticleSystem;
using ZylEngine::Math::Color;
using ZylEngine::Math::Matrix;
using ZylEngine::Math::Vector3;
using ZylEngine::Tools::RefPointer;

namespace {

// Side of the square target in pixels. A view reaching Size / 2 units each way therefore shows one
// unit per pixel.
constexpr int Size = 128;

// Draws particles into a texture and reads its pixels back. SetUp brings up the renderer, the
// media sources, the graphics service and the particle library, in that order. A test then picks a
// view with setView, gets an instance either from single or from a media file, and passes it to
// draw, whose image is judged through brightness. The transforms and the target stay set between
// draws, so a test has to set the view before anything that builds on it.
class ParticlePixels : public ::testing::Test {
protected:
    void SetUp() override
    {
        registerImageCodecs();
        env.openHeadless(Size, Size);
        ZylEngine::Services::ClassFactory::Get().addClass<Shader>("Shader", "RefCounted,Resource");
        env.resources().addSource(
            new ZylEngine::IO::FileResourceManagerSource("media", std::string(ZYL_TEST_SOURCE_DIR) + "/media"));
        // Media files come from two places: the source tree and those generated during the build.
        env.resources().addSource(
            new ZylEngine::IO::FileResourceManagerSource("generated", std::string(ZYL_TEST_BINARY_DIR) + "/generated-media"));
        service = new GraphicsService();
        env.core().addService("GraphicsService", service);
        // Programs that ask for a parameter by one of these names get its value from the provider
        // registered here.
        service->setParameterProvider("modelViewMatrix", new ModelViewProgramParamProvider());
        service->setParameterProvider("projMatrix", new ProjProgramParamProvider());
        service->setParameterProvider("opacity", new OpacityProgramParamProvider());
        ZylParticleSystemLibrary_Initialize(env.core());
        target = RefPointer<Texture>(dynamic_cast<Texture*>(env.resources().createResource("Texture", "particles-target")));
        target->initialize(Size, Size, 1, 1, PixelFormat::BGRA8, Texture::TextureType2D);
    }

    /// Views `extent` units on each side of the origin across the target, looking down -z.
    void setView(float extent)
    {
        Matrix identity(true);
        Matrix projection(true);
        // A parallel projection: x and y from -extent to extent map to -1 to 1. With an extent of
        // 64, a point at x 10 lands 10 pixels right of the centre.
        projection.m[0] = 1.0f / extent;
        projection.m[5] = 1.0f / extent;
        // Depth is z / 1000 + 0.5, so z from -500 to 500 fills the 0 to 1 depth range and the
        // origin lies in the middle.
        projection.m[10] = 1.0f / 1000.0f;
        projection.m[14] = 0.5f;
        env.renderer().setTransform(projection, TransformProjection);
        env.renderer().setTransform(identity, TransformView);
        // The model transform is reset too, so a test that places its system elsewhere must do so
        // after this call.
        env.renderer().setTransform(identity, TransformModel);
    }

    /// Draws the instance over black into the target and reads it back.
    Image draw(ParticleSystemInstance& instance)
    {
        // Bound before the clear, so that the clear reaches this texture. Tests draw into it more
        // than once, and leftovers would spoil the checks for black pixels.
        env.renderer().setRenderTarget(0, target.get(), 0, true);
        env.renderer().setClearColor(Color(0, 0, 0, 1));
        env.renderer().clear(ClearColor | ClearDepth);
        instance.render(env.renderer(), *camera);
        Image image;
        target->save(image);
        return image;
    }

    // Sum of the three colour channels, from 0 to 765, with the alpha in the top byte left out.
    static int brightness(const Image& image, int x, int y)
    {
        const uint32_t p = RendererTest::pixelOf(image, x, y);
        return int((p >> 16) & 0xFF) + int((p >> 8) & 0xFF) + int(p & 0xFF);
    }

    /// One particle at the origin whose set holds exactly it.
    struct Single {
        // Declared before the instance, which is therefore released first. The two raw pointers
        // below reach into the system and into the instance's set, so they are good only as long
        // as this struct is.
        RefPointer<ParticleSystem> system{new ParticleSystem()};
        RefPointer<ParticleSystemInstance> instance;
        Emitter* emitter = nullptr;
        Particle* particle = nullptr;
    };

    // Sets up the particle by hand instead of emitting it: no update runs, so nothing moves, ages
    // or recolours it before the draw.
    Single single(float scale, float rotation)
    {
        Single s;
        s.emitter = new Emitter();
        s.system->addAffector(s.emitter);
        auto* queue = new FrameQueue();
        s.system->addAffector(queue);
        s.system->addParticleOutputConnection(s.emitter->getID().getString(), "out", queue->getID().getString(), "in");
        // The queue feeds itself, the shortest loop that keeps particles in the system.
        s.system->addParticleOutputConnection(queue->getID().getString(), "out", queue->getID().getString(), "in");
        // Has to come before the start, after which the set's only slot is taken as mParticles[0].
        s.emitter->setMaxParticleCount(1);
        s.instance = new ParticleSystemInstance(s.system.get());
        s.system->start(s.instance.get());
        ParticleSetInstance& set = s.instance->getParticleSet(s.emitter->getID());
        s.particle = &set.mParticles[0];
        // Slots that are not active are not drawn.
        s.particle->setActive(true);
        s.particle->setScale(scale);
        s.particle->setBillboardRotation(rotation);
        // The set shares the emitter's material, so a texture that a test puts on that material
        // later is the one drawn.
        set.mMaterial = s.emitter->getMaterial();
        return s;
    }

    RefPointer<Texture> solidWhite()
    {
        RefPointer<Texture> texture(dynamic_cast<Texture*>(env.resources().createResource("Texture", "white")));
        Image image;
        // Every channel is full, alpha included, so brightness depends only on whether the square
        // covers a pixel.
        std::vector<uint32_t> pixels(16 * 16, 0xFFFFFFFFu);
        image.setData(pixels.data(), 16, 16, 1, PixelFormat::BGRA8);
        texture->upload(image, false);
        texture->setLoaded(true);
        return texture;
    }

    // First of the members, so the renderer outlives the target and the camera.
    RendererTest::Environment env;
    GraphicsService* service = nullptr;
    RefPointer<Texture> target;
    RefPointer<Camera> camera{new Camera()};
};

} // namespace

TEST_F(ParticlePixels, AParticleFillsItsSquareAtTheScaleOfItsNodeAndTurnsWithItsRotation)
{
    const int c = Size / 2;
    RefPointer<Texture> white = solidWhite();
    // One unit per pixel; then ten units per pixel with the system placed at ten times its
    // size, where the particle keeps its look.
    for (const float placed : {1.0f, 10.0f}) {
        SCOPED_TRACE(placed);
        setView(Size / 2.0f * placed);
        Matrix model(true);
        model.m[0] = model.m[5] = model.m[10] = placed;
        // Comes after setView, which resets this transform. At 10 the half side is 8 * 10 = 80
        // units, shown at ten units per pixel: 8 pixels again.
        env.renderer().setTransform(model, TransformModel);
        Single s = single(8.0f, 0.0f);
        s.emitter->getMaterial()->setTexture("Base", white.get());
        const Image image = draw(*s.instance);
        // The square spans 16 pixels around the centre on both axes.
        EXPECT_GT(brightness(image, c, c), 600);
        // The scale is half the side, so with the centre at 64 the square covers pixels 56 to 71.
        // The points 57 and 70 lie one pixel inside its two ends, and those 10 away lie clear of
        // it.
        EXPECT_GT(brightness(image, c - 7, c - 7), 600);
        EXPECT_GT(brightness(image, c + 6, c + 6), 600);
        EXPECT_EQ(brightness(image, c - 10, c), 0);
        EXPECT_EQ(brightness(image, c, c + 10), 0);
        EXPECT_EQ(brightness(image, c + 10, c), 0);
    }
    // Also drops the model scale left by the loop.
    setView(Size / 2.0f);
    {
        // An eighth of a turn, pi / 4, which puts the corners on the axes at 8 * sqrt(2) = 11.3.
        Single s = single(8.0f, 0.7853982f);
        s.emitter->getMaterial()->setTexture("Base", white.get());
        const Image image = draw(*s.instance);
        // A diamond reaching 11.3 pixels along the axes: its tips lie beyond the square,
        // the square's corners lie outside it.
        EXPECT_GT(brightness(image, c + 10, c), 600);
        EXPECT_GT(brightness(image, c, c - 10), 600);
        // Inside the turned square the two offsets add up to at most 11.3; here they make 14. The
        // same point would be lit without the rotation.
        EXPECT_EQ(brightness(image, c + 7, c + 7), 0);
        EXPECT_EQ(brightness(image, c - 7, c - 7), 0);
    }
}

TEST_F(ParticlePixels, TheSpriteShowsAdditivelyOverBlack)
{
    setView(Size / 2.0f);
    const int c = Size / 2;
    Single s = single(16.0f, 0.0f);
    // Checked before drawing, so that a missing technique is reported as such and not as dark
    // pixels.
    ASSERT_EQ(s.emitter->getMaterial()->getActiveTechnique(), "Additive");
    ASSERT_NE(s.emitter->getMaterial()->getRenderTechnique(), nullptr);
    const Image image = draw(*s.instance);
    EXPECT_GT(brightness(image, c, c), 600);        // the sprite's bright middle
    // With a half side of 16 this is the last pixel before the corner, so it is still covered by
    // the sprite.
    EXPECT_LT(brightness(image, c + 15, c + 15), 30); // its transparent corner adds almost nothing
    EXPECT_EQ(brightness(image, 2, 2), 0);
}

TEST_F(ParticlePixels, EachBackdropFrameShowsSomething)
{
    setView(64.0f);
    for (int number = 1; number <= 3; ++number) {
        SCOPED_TRACE(number);
        // Gives null when the resource is of another type, which ends the test at the check below.
        auto* system = dynamic_cast<ParticleSystem*>(env.resources().getFileResource(
            "ParticleSystem", "particlesystems/backdropscene" + std::to_string(number) + ".particlesystem"));
        ASSERT_NE(system, nullptr);
        RefPointer<ParticleSystemInstance> instance(new ParticleSystemInstance(system));
        system->start(instance.get());
        // Updates are limited to steps of 0.05, so these 50 amount to 2.5 seconds of running, time
        // for particles to spread.
        for (int i = 0; i < 50; ++i)
            instance->update(0.1f);
        const Image image = draw(*instance);
        // Kept in the build tree for a person to look at (opaque: the target keeps the sprites' alpha).
        Image opaque(image);
        // Changes a copy; the pixels counted below come from the image as it was read.
        opaque.setAlpha(1.0f);
        opaque.save(std::string(ZYL_TEST_BINARY_DIR) + "/particle-backdrop-" + std::to_string(number) + ".png");
        int lit = 0;
        for (int y = 0; y < Size; ++y)
            for (int x = 0; x < Size; ++x)
                lit += brightness(image, x, y) > 0 ? 1 : 0;
        // A low bar out of 16384 pixels, because where the particles land is random.
        EXPECT_GT(lit, 10);
    }
}

#endif
