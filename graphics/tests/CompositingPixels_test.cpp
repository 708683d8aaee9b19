// Pixels of the texture compositor and of post effects drawn through the Direct3D 9 renderer
// on OpenGL (headless EGL), read back from their target textures.

#include <gtest/gtest.h>

#if ZYL_HAVE_D3D9_RENDERER

#include <cstdlib>
#include <cstring>

#include "RendererEnvironment.h"
#include "ZylEngine/IO/FileResourceManagerSource.h"
#include "ZylEngine/Services/ClassFactory.h"
#include "ZylEngine/Services/LogService.h"
#include "ZylGraphics/Compositing/TextureCompositor.h"
#include "ZylGraphics/Images/Image.h"
#include "ZylGraphics/Images/ImageCodec.h"
#include "ZylGraphics/Render/PostEffect.h"
#include "ZylGraphics/Render/Texture.h"
#include "ZylGraphics/Scene/Camera.h"
#include "ZylGraphics/Scene/Scene.h"
#include "ZylGraphics/Primitives/CubePrimitive.h"
#include "ZylGraphics/Primitives/PlanePrimitive.h"
#include "ZylGraphics/Render/DeferredRenderTarget.h"
#include "ZylGraphics/Render/OrthographicProjection.h"
#include "ZylGraphics/Render/TextureRenderTarget.h"
#include "ZylGraphics/Scene/DeferredObjectRenderStage.h"
#include "ZylGraphics/Scene/Light.h"
#include "ZylGraphics/Scene/SceneNode.h"
#include "ZylGraphics/Scene/ShadowRenderStage.h"
#include "ZylGraphics/Service/GraphicsService.h"
#include "ZylGraphics/Shading/Material.h"
#include "ZylGraphics/Shading/ModelProgramParamProvider.h"
#include "ZylGraphics/Shading/ModelViewProjProgramParamProvider.h"
#include "ZylGraphics/Shading/Shader.h"

using namespace ZylGraphics;
using ZylEngine::Math::Color;
using ZylEngine::Math::Vector2;
using ZylEngine::Tools::RefPointer;

namespace {

// A shader that writes over its target: no blending, no culling, and a depth test that always
// passes, so what the target held before can't show in the result. Its pass names invert.hlsl, so
// a test has to write both files before an effect uses the shader.
const char* const InvertShader = R"(begin texture input
end
begin render_state replace
	depth_test always_pass
	depth_write false
	cull_mode none
	blend_mode none
	blend_mode_alpha none
end
begin technique
	begin pass
		program 2.0 invert.hlsl
		render_state replace
		begin sampler inputTexture
			texture input
		end
	end
end
)";

// The vertex code passes positions on without a matrix, so the geometry has to be in clip space
// already. The fragment code inverts the colour and keeps alpha: red (1, 0, 0, 1) becomes cyan (0,
// 1, 1, 1).
const char* const InvertProgram = R"([vertexcode:hlsl]
struct VertexOutput {
    float4 position : POSITION;
    float2 uv : TEXCOORD0;
};
VertexOutput main(float3 position : POSITION, float2 uv : TEXCOORD0)
{
    VertexOutput output;
    output.position = float4(position, 1.0);
    output.uv = uv;
    return output;
}
[fragmentcode:hlsl]
sampler2D inputTexture;
float4 main(float2 uv : TEXCOORD0) : COLOR0
{
    float4 texel = tex2D(inputTexture, uv);
    return float4(1.0 - texel.rgb, texel.a);
}
)";

// Opens a headless renderer and gives each test helpers to make source and target textures and to
// check the pixels read back from them. Draws are real, so comparisons allow for rounding.
class CompositingPixelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        registerImageCodecs();
        env.openHeadless(128, 128);
        auto& factory = ZylEngine::Services::ClassFactory::Get();
        // Shaders and post effects are asked for by class name below, so the names have to be
        // known to the factory before the first request.
        factory.addClass<Shader>("Shader", "RefCounted,Resource");
        factory.addClass<PostEffect>("PostEffect", "RefCounted,Resource");
        env.resources().addSource(
            new ZylEngine::IO::FileResourceManagerSource("core-media", std::string(ZYL_TEST_SOURCE_DIR) + "/media"));
        // Draws without a material fall back to the service's; the passes find no providers.
        service = new GraphicsService();
        env.core().addService("GraphicsService", service);
        // The vertex programs get their matrices through parameters of these names, so the
        // providers have to be there before anything is drawn.
        service->setParameterProvider("modelViewProjMatrix", new ModelViewProjProgramParamProvider());
        service->setParameterProvider("modelMatrix", new ModelProgramParamProvider());
    }

    /// A loaded texture resource of one colour (0xAARRGGBB).
    RefPointer<Texture> solid(const std::string& name, uint32_t argb, int size = 8)
    {
        RefPointer<Texture> texture(dynamic_cast<Texture*>(env.resources().createResource("Texture", name)));
        Image image;
        // On a little-endian machine 0xAARRGGBB lies in memory as blue, green, red, alpha, which
        // is the BGRA8 order given below.
        std::vector<uint32_t> pixels(size_t(size * size), argb);
        image.setData(pixels.data(), size, size, 1, PixelFormat::BGRA8);
        texture->upload(image, false);
        // The pixels don't come from a file, so nothing else sets this flag. The compositor test
        // asserts that layers made of such textures are ready.
        texture->setLoaded(true);
        return texture;
    }

    // An empty square texture to draw into. Its contents are not set here, so a test that doesn't
    // cover all of it has to clear it first.
    RefPointer<Texture> target(const std::string& name, int size)
    {
        RefPointer<Texture> texture(dynamic_cast<Texture*>(env.resources().createResource("Texture", name)));
        texture->initialize(size, size, 1, 1, PixelFormat::BGRA8, Texture::TextureType2D);
        return texture;
    }

    /// A render-target texture cleared to one colour, as a rendered picture is.
    RefPointer<Texture> picture(const std::string& name, const Color& color, int size)
    {
        RefPointer<Texture> texture = target(name, size);
        // Leaves the new texture bound as target 0 and the clear colour changed, so a test that
        // goes on to draw elsewhere has to set its own target afterwards.
        env.renderer().setRenderTarget(0, texture.get(), 0, true);
        env.renderer().setClearColor(color);
        env.renderer().clear(ClearColor);
        return texture;
    }

    // Compares channel by channel, blue first and alpha last, and lets each differ by one step: a
    // half may come back as 127 or 128.
    static void expectPixel(const Image& image, int x, int y, uint32_t argb)
    {
        const uint32_t got = RendererTest::pixelOf(image, x, y);
        for (int shift = 0; shift < 32; shift += 8) {
            const int a = int((got >> shift) & 0xFF);
            const int b = int((argb >> shift) & 0xFF);
            EXPECT_LE(std::abs(a - b), 1) << std::hex << "pixel (" << std::dec << x << ", " << y << ") is " << std::hex
                                          << got << ", not " << argb;
        }
    }

    // Reads a raw 32-bit float of a float-format image, where pixelOf would give packed bytes.
    // Channels are four bytes apart.
    static float floatAt(const Image& image, int x, int y, int channel = 0)
    {
        float value;
        std::memcpy(&value, image.getPixelBytes(x, y) + channel * 4, sizeof(value));
        return value;
    }

    RendererTest::Environment env;
    GraphicsService* service = nullptr;
};

TEST_F(CompositingPixelTest, ATintedLayerBlendsOverItsBase)
{
    RefPointer<TextureCompositor> compositor(new TextureCompositor("pixel-skin", Vector2(64, 64)));
    RefPointer<Texture> red = solid("red", 0xFFFF0000u);
    RefPointer<Texture> white = solid("white", 0xFFFFFFFFu);
    RefPointer<Texture> green = solid("green", 0xFF00FF00u);
    compositor->addLayer(new TextureCompositeLayer(red.get(), Color(1, 1, 1, 1), Color(0, 0, 0, 1), Vector2(1, 1),
                                                   Vector2(0, 0), BlendAlpha, BlendAdditive, 0),
                         "base");
    // White times this tint is blue at half alpha. Over the red base that gives half red and half
    // blue, 0x80 in both; alpha is added and stops at one, hence 0xFF800080.
    compositor->addLayer(new TextureCompositeLayer(white.get(), Color(0, 0, 1, 0.5f), Color(0, 0, 0, 1), Vector2(1, 1),
                                                   Vector2(0, 0), BlendAlpha, BlendAdditive, 1),
                         "tint");
    // With these blend modes a drawn green layer would fill the green channel. The expected zero
    // there shows that a disabled layer is left out.
    auto* hidden = new TextureCompositeLayer(green.get(), Color(1, 1, 1, 1), Color(0, 0, 0, 1), Vector2(1, 1),
                                             Vector2(0, 0), BlendOne, BlendOne, 2);
    hidden->setEnabled(false);
    compositor->addLayer(hidden, "hidden");
    ASSERT_TRUE(compositor->getResourcesReady());
    Texture* output = compositor->build();

    Image image;
    output->save(image);
    ASSERT_EQ(image.getWidth(), 64);
    // Two opposite corners, the centre and a point near an edge: the layers have to cover the
    // whole target.
    for (const auto& [x, y] : {std::pair{0, 0}, {32, 32}, {63, 63}, {5, 60}})
        expectPixel(image, x, y, 0xFF800080u);
}

TEST_F(CompositingPixelTest, ACopyThenAnInvertingStepTurnsRedIntoCyan)
{
    // Both files have to be there before the effect is rendered, as its second step refers to the
    // shader by name.
    env.writeFile("invert.shader", InvertShader);
    env.writeFile("invert.hlsl", InvertProgram);
    RefPointer<PostEffect> effect(new PostEffect());
    // The first step copies into a texture that the effect declares for itself, the second draws
    // through the inverting shader into the output.
    effect->parse("texture copied 1 1\nbegin copy\n\ttarget copied\nend\n"
                  "begin step material\n\ttarget out\n\tshader invert.shader\nend\n");
    RefPointer<Texture> red = picture("red-picture", Color(1, 0, 0, 1), 32);
    RefPointer<Texture> out = target("inverted", 32);
    // The effect returns the texture it drew to, here the target it was given.
    EXPECT_EQ(effect->render(env.renderer(), red.get(), out.get()), out.get());
    Image image;
    out->save(image);
    expectPixel(image, 0, 0, 0xFF00FFFFu);
    expectPixel(image, 16, 16, 0xFF00FFFFu);
    expectPixel(image, 31, 31, 0xFF00FFFFu);
}

TEST_F(CompositingPixelTest, BloomRunsOnTheWindowAndBetweenTextures)
{
    auto* bloom = dynamic_cast<PostEffect*>(
        env.resources().getFileResource("PostEffect", "core/posteffects/bloom.posteffect"));
    ASSERT_NE(bloom, nullptr);
    RefPointer<Scene> scene(new Scene());
    RefPointer<Camera> camera(new Camera());
    // Counts the exact log line for a step that would read the texture it writes to. A count of
    // zero means that no step was dropped for this reason; a change to the message text would make
    // the count meaningless.
    auto countSkips = [&] {
        int skips = 0;
        for (const std::string& line : env.logLines())
            skips += line == "ERROR: Input and target are same in post effect step\n";
        return skips;
    };

    // On the window: the back buffer is copied aside and the glow added back.
    env.renderer().setRenderTarget(0, nullptr, 0, true);
    // With neither a target nor a source texture the stage works on the window, where the picture
    // is both input and output. That case is the one that needs the copy.
    RefPointer<PostEffectRenderStage> onWindow(new PostEffectRenderStage(nullptr, bloom, nullptr));
    onWindow->render(env.renderer(), *camera, *scene);
    EXPECT_EQ(countSkips(), 0);

    // From a white picture into a black texture: the glow alone lands there.
    RefPointer<Texture> white = picture("white-picture", Color(1, 1, 1, 1), 64);
    RefPointer<Texture> out = target("bloomed", 64);
    // Making the white picture left it bound, so the output has to be bound before it is cleared.
    // The clear to black matters because the glow is added to what is there.
    env.renderer().setRenderTarget(0, out.get(), 0, true);
    env.renderer().setClearColor(Color(0, 0, 0, 1));
    env.renderer().clear(ClearColor);
    RefPointer<PostEffectRenderStage> between(new PostEffectRenderStage(nullptr, bloom, white.get()));
    between->render(env.renderer(), *camera, *scene);
    EXPECT_EQ(countSkips(), 0);
    Image image;
    out->save(image);
    const uint32_t centre = RendererTest::pixelOf(image, 32, 32);
    const int red = int((centre >> 16) & 0xFF);
    // 0.36 x 255 is about 92; the margin of 3 allows for rounding over the several passes.
    EXPECT_NEAR(red, 92, 3) << std::hex << centre; // 0.36 of white
    // Red and blue are equal, as a white picture has to give a glow without a tint.
    EXPECT_EQ((centre >> 16) & 0xFF, centre & 0xFF);
}

TEST_F(CompositingPixelTest, AnOccluderUnderAnOverheadSunShowsInTheShadowMap)
{
    RefPointer<Scene> scene(new Scene());
    // Straight down, so the cube's shadow falls at the centre of the map and isn't slanted.
    scene->getEnvironmentSettings()->globalLightDirection = ZylEngine::Math::Vector3(0.0f, -1.0f, 0.0f);
    RefPointer<SceneNode> eye(new SceneNode());
    RefPointer<Camera> camera(new Camera());
    // The camera takes its place from its scene node, here at the origin like the cube.
    eye->addRenderable(camera.get());
    scene->addSceneNode(eye.get());
    RefPointer<Material> material(new Material());
    material->setShader("core/shaders/common.shader");
    RefPointer<CubePrimitive> cube(new CubePrimitive());
    // Two units along each side, centred on the origin.
    cube->build(2.0f, 2.0f, 2.0f, 1, 1.0f, ZylEngine::Math::Vector3(), ZylEngine::Math::Quaternion(), false,
                Color(1, 1, 1, 1));
    cube->setMaterial(material.get());
    RefPointer<SceneNode> node(new SceneNode());
    node->addRenderable(cube.get());
    scene->addSceneNode(node.get());

    RefPointer<ShadowRenderStage> stage(new ShadowRenderStage("Shadow", 64, 8, 1, 4));
    stage->clearTargets(env.renderer(), Color(1, 1, 1, 1), ClearColor | ClearDepth);
    stage->render(env.renderer(), *camera, *scene);
    Image map;
    stage->getLayers()[0].shadowTexture->save(map);
    ASSERT_EQ(map.getWidth(), 64);
    // One float per texel, so the values are read with floatAt and not as colours.
    ASSERT_EQ(map.getFormat(), PixelFormat::R32F);
    // The 2-unit cube covers 8 of the 64 texels across the 16-unit map at its centre.
    EXPECT_GT(floatAt(map, 32, 32), 0.0f);
    EXPECT_LT(floatAt(map, 32, 32), 1.0f);
    // At 4 texels per unit the cube covers about 28 to 35 in both directions, so this point and
    // the next lie well outside. They hold 0 after the render, even though clearTargets was given
    // white.
    EXPECT_EQ(floatAt(map, 2, 2), 0.0f);
    EXPECT_EQ(floatAt(map, 60, 32), 0.0f);
}

/// Fills the G-buffer with a full-target plane through the G-buffer shader: red surfaces that
/// glow a quarter, green specular light.
RefPointer<DeferredRenderTarget> filledGBuffer(CompositingPixelTest& test, RendererTest::Environment& env,
                                               Texture* red, int width, int height)
{
    RefPointer<DeferredRenderTarget> gBuffer(new DeferredRenderTarget(width, height, false, nullptr));
    RefPointer<Material> fill(new Material());
    fill->setShader("core/shaders/deferred/gbuffer.shader");
    fill->setTexture("diffusetexture", red);
    // The glow ends up in the alpha of the diffuse target: a quarter of 255 is 64, or 0x40.
    fill->setFloat("luminosity", 0.25f);
    fill->setColor("specularcolor", Color(0, 1, 0, 1));
    RefPointer<PlanePrimitive> plane(new PlanePrimitive());
    ZylEngine::Math::Quaternion rotation;
    // A quarter turn about X stands the plane upright, facing along Z. It then spans -1 to 1 in x
    // and y, which is the whole target under the identity matrices set below.
    rotation.setRotationX(1.5707964f);
    plane->build(2.0f, 2.0f, 1.0f, 1.0f, 1, 1, ZylEngine::Math::Vector3(), &rotation);
    plane->setMaterial(fill.get());
    // Binds the G-buffer's textures. The clear that follows would otherwise go to whatever was
    // bound before.
    gBuffer->prepareRenderTargets(env.renderer());
    env.renderer().setClearColor(Color(0, 0, 0, 0));
    env.renderer().clear(ClearColor | ClearDepth);
    // With three identity matrices world space and clip space are the same, so a stored world
    // position tells where on the target its pixel lies.
    const ZylEngine::Math::Matrix identity(true);
    env.renderer().setTransform(identity, TransformProjection);
    env.renderer().setTransform(identity, TransformView);
    env.renderer().setTransform(identity, TransformModel);
    RefPointer<Camera> camera(new Camera());
    plane->render(env.renderer(), *camera);
    // Puts the window back as target 0 before the textures are read or sampled.
    env.renderer().setRenderTarget(0, nullptr, 0, true);
    return gBuffer;
}

TEST_F(CompositingPixelTest, EachGBufferTargetHoldsWhatTheFillShaderWrote)
{
    RefPointer<Texture> red = solid("red", 0xFFFF0000u);
    RefPointer<DeferredRenderTarget> gBuffer = filledGBuffer(*this, env, red.get(), 32, 32);
    Image diffuse, specular, normal, position;
    gBuffer->getDiffuseTexture()->save(diffuse);
    gBuffer->getSpecularTexture()->save(specular);
    gBuffer->getNormalTexture()->save(normal);
    gBuffer->getPositionTexture()->save(position);
    expectPixel(diffuse, 16, 16, 0x40FF0000u);
    expectPixel(specular, 16, 16, 0xFF00FF00u);
    const uint32_t n = RendererTest::pixelOf(normal, 16, 16);
    // Components from -1 to 1 are stored as 0 to 255, so a zero lands at 128.
    EXPECT_NEAR(int((n >> 16) & 0xFF), 128, 1); // x and y of a normal along z
    EXPECT_NEAR(int((n >> 8) & 0xFF), 128, 1);
    // Either end is accepted for z: the test asks that the normal lies along the axis, not which
    // way it points.
    EXPECT_TRUE((n & 0xFF) >= 254 || (n & 0xFF) <= 1) << std::hex << n;
    // World positions over the plane from -1 to 1: the centre is near the origin, a corner
    // near a corner.
    ASSERT_EQ(position.getFormat(), PixelFormat::RGBA32F);
    // A texel is 2 / 32 = 0.0625 wide and its centre half of that off: about 0.031 at texel 16 and
    // 0.969 at texel 0. The margin of 0.07 covers both.
    EXPECT_NEAR(floatAt(position, 16, 16, 0), 0.0f, 0.07f);
    EXPECT_NEAR(std::abs(floatAt(position, 0, 0, 0)), 1.0f, 0.07f);
    EXPECT_NEAR(floatAt(position, 16, 16, 3), 1.0f, 1e-6f);
}

TEST_F(CompositingPixelTest, APointLightChangesPixelsOnlyInsideItsRectangle)
{
    RefPointer<Texture> red = solid("red", 0xFFFF0000u);
    RefPointer<DeferredRenderTarget> gBuffer = filledGBuffer(*this, env, red.get(), 128, 72);
    // The same size as the G-buffer, so that a pixel of one matches a pixel of the other.
    RefPointer<TextureRenderTarget> lit(new TextureRenderTarget(128, 72, "lit", nullptr));
    RefPointer<DeferredObjectRenderStage> stage(new DeferredObjectRenderStage(lit.get(), gBuffer.get()));

    // An orthographic camera 10 units up the Z axis over 16 x 8 units; no global light.
    RefPointer<Scene> scene(new Scene());
    // With the global light black, the lamp added later is the only difference between the two
    // pictures.
    scene->getEnvironmentSettings()->globalLightDiffuse = Color(0, 0, 0, 1);
    scene->getEnvironmentSettings()->globalLightAmbient = Color(0, 0, 0, 1);
    RefPointer<SceneNode> eye(new SceneNode());
    eye->setPosition(ZylEngine::Math::Vector3(0, 0, 10));
    RefPointer<OrthographicProjection> projection(new OrthographicProjection(1.0f, 100.0f, 2.0f, 4.0f));
    RefPointer<Camera> camera(new Camera(projection.get()));
    eye->addRenderable(camera.get());
    scene->addSceneNode(eye.get());

    // Draws the scene from a cleared target and returns a copy of the pixels. It is run before and
    // after the lamp is added, with everything else unchanged.
    auto draw = [&] {
        camera->prepare(env.renderer());
        lit->clear(env.renderer(), Color(0, 0, 0, 1), ClearColor | ClearDepth);
        stage->render(env.renderer(), *camera, *scene);
        // Opens the clipping rectangle to the whole target again, so that one left by a light
        // can't confine later work.
        env.renderer().setClippingRectangle(ZylEngine::Math::Rectangle(0, 0, 128, 72));
        Image image;
        lit->getTexture()->save(image);
        return image;
    };
    const Image before = draw();

    RefPointer<SceneNode> lamp(new SceneNode());
    lamp->setPosition(ZylEngine::Math::Vector3(-2.0f, 2.0f, 0.0f));
    RefPointer<Light> point(new Light());
    point->setType(LightPoint);
    // At 8 pixels per unit across and 9 down, x from -4.9 to 0.9 gives 24.8 to 71.2. In y the box
    // reaches from 4.9, above the view's edge at 4, down to -0.9, which gives 0 to 44.1.
    point->setRange(2.9f);
    point->setDiffuse(Color(1, 1, 1, 1));
    point->setAmbient(Color(0.5f, 0.5f, 0.5f, 1));
    lamp->addRenderable(point.get());
    scene->addSceneNode(lamp.get());
    const Image after = draw();

    // The light's box spans x 24.8 to 71.2 and y 0 to 44.1 of the 128 x 72 target.
    int changedInside = 0;
    for (int y = 0; y < 72; ++y) {
        for (int x = 0; x < 128; ++x) {
            // Pixels that lie wholly within the light's box. The next line adds a band of about
            // two pixels around it, where either result is accepted because rounding of the
            // rectangle may differ.
            const bool inside = x >= 25 && x < 71 && y < 44;
            const bool edge = x >= 23 && x < 73 && y < 46;
            const bool changed = RendererTest::pixelOf(before, x, y) != RendererTest::pixelOf(after, x, y);
            if (inside) {
                // Adds one for a changed pixel and nothing for an unchanged one.
                changedInside += changed;
            } else if (!edge) {
                EXPECT_FALSE(changed) << x << ", " << y;
            }
        }
    }
    // The inner area has 46 x 44 = 2024 pixels. The number is a low floor that shows the lamp lit
    // something; without it a lamp that draws nothing would pass the checks above.
    EXPECT_GT(changedInside, 100);
}

} // namespace

#else

// Keeps the suite in the test list as skipped when the renderer isn't built. It can share the
// fixture's name, as the preprocessor lets just one of the two definitions through.
TEST(CompositingPixelTest, NeedsTheDirect3D9Renderer) { GTEST_SKIP() << "built without the Direct3D 9 renderer"; }

#endif
