// Terrain pages drawn through the Direct3D 9 renderer on headless OpenGL, looking straight down:
// the land colour where the ground is above 0, the sea colour where it is below, and nothing
// beyond a page's far clip.
#include <gtest/gtest.h>

#include <cfloat>

#include "RendererEnvironment.h"
#include "ZylEngine/IO/FileResourceManagerSource.h"
#include "ZylEngine/Services/ClassFactory.h"
#include "ZylGraphics/Images/ImageCodec.h"
#include "ZylGraphics/Primitives/SpherePrimitive.h"
#include "ZylGraphics/Render/Texture.h"
#include "ZylGraphics/Scene/Camera.h"
#include "ZylGraphics/Service/GraphicsService.h"
#include "ZylGraphics/Shading/GlobalLightAmbientProgramParamProvider.h"
#include "ZylGraphics/Shading/GlobalLightDiffuseProgramParamProvider.h"
#include "ZylGraphics/Shading/GlobalLightDirectionProgramParamProvider.h"
#include "ZylGraphics/Shading/InverseViewProgramParamProvider.h"
#include "ZylGraphics/Shading/Material.h"
#include "ZylGraphics/Shading/ModelProgramParamProvider.h"
#include "ZylGraphics/Shading/ModelViewProjProgramParamProvider.h"
#include "ZylGraphics/Shading/Shader.h"
#include "ZylPagedTerrain/TerrainPage.h"
#include "ZylPagedTerrain/TerrainPageSeaRenderable.h"
#include "ZylPagedTerrain/ZylPagedTerrainExtension.h"

using namespace ZylGraphics;
using namespace ZylPagedTerrain;
using ZylEngine::Math::Color;
using ZylEngine::Math::Matrix;
using ZylEngine::Tools::RefPointer;

namespace {

class TerrainPixelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        registerImageCodecs();
        env.openHeadless(256, 256);
        auto& factory = ZylEngine::Services::ClassFactory::Get();
        factory.addClass<Shader>("Shader", "RefCounted,Resource");
        ZylPagedTerrainLibrary_Initialize(env.core());
        env.resources().addSource(new ZylEngine::IO::FileResourceManagerSource(
            MediaSourceID, ZYL_TEST_BINARY_DIR "/bin/extensions/zylpagedterrain/media"));
        service = new GraphicsService();
        env.core().addService("GraphicsService", service);
        service->setParameterProvider("modelViewProjMatrix", new ModelViewProjProgramParamProvider());
        service->setParameterProvider("modelMatrix", new ModelProgramParamProvider());
        service->setParameterProvider("inverseViewMatrix", new InverseViewProgramParamProvider());
        service->setParameterProvider("globalLightAmbient", new GlobalLightAmbientProgramParamProvider());
        service->setParameterProvider("globalLightDiffuse", new GlobalLightDiffuseProgramParamProvider());
        service->setParameterProvider("globalLightDirection", new GlobalLightDirectionProgramParamProvider());
        env.renderer().setGlobalLightAmbient(Color(1, 1, 1, 1));
        env.renderer().setGlobalLightDiffuse(Color(0, 0, 0, 1));
        env.renderer().setGlobalLightDirection(ZylEngine::Math::Vector3(0, -1, 0));
    }

    RefPointer<Texture> solid(const std::string& name, uint32_t argb)
    {
        RefPointer<Texture> texture(dynamic_cast<Texture*>(env.resources().createResource("Texture", name)));
        Image image;
        std::vector<uint32_t> pixels(64, argb);
        image.setData(pixels.data(), 8, 8, 1, PixelFormat::BGRA8);
        texture->upload(image, false);
        texture->setLoaded(true);
        return texture;
    }

    /// A 2 × 2 page whose ground is +1 on its left half (x < 1) and -1 on its right half,
    /// drawn from straight above: world x runs along the picture's x, world z along its y.
    Image draw(float farClip, float nearClip = 0.0f)
    {
        RefPointer<TerrainPage> page(new TerrainPage());
        const int n = 34;
        std::vector<float> heights(n * n);
        for (int z = 0; z < n; ++z)
            for (int x = 0; x < n; ++x)
                heights[z * n + x] = (x - 1) < (n - 3) / 2 ? 1.0f : -1.0f;
        page->setHeights(n, 2.0f, heights.data(), nullptr, false, nullptr);
        page->updateBuffers();
        RefPointer<Material> land(new Material());
        land->setShader("pagedterrain/shaders/terrain.shader");
        land->setFloat("nearclip", nearClip);
        land->setFloat("farclip", farClip);
        page->setMaterial(land.get());
        page->setTexture(solid("land", 0xFF20C040u).get());
        RefPointer<Material> seaMaterial(new Material());
        seaMaterial->setShader("pagedterrain/shaders/sea_reflective.shader");
        seaMaterial->setFloat("nearclip", nearClip);
        seaMaterial->setFloat("farclip", farClip);
        seaMaterial->setTexture("colormap", solid("sea", 0xFF2040E0u).get());
        RefPointer<TerrainPageSeaRenderable> sea(new TerrainPageSeaRenderable(page.get()));
        sea->setMaterial(seaMaterial.get());

        RefPointer<Texture> target(dynamic_cast<Texture*>(env.resources().createResource("Texture", "target")));
        target->initialize(256, 256, 1, 1, PixelFormat::BGRA8, Texture::TextureType2D);
        env.renderer().setRenderTarget(0, target.get(), 0, true);
        env.renderer().setClearColor(Color(0, 0, 0, 1));
        env.renderer().clear(ClearColor | ClearDepth);
        // Clip x = world x - 1, clip y = world z - 1, depth falls with height; the eye sits
        // above the page's centre (1, ·, 1).
        const Matrix view(1, 0, 0, 0, 0, 0, -0.01f, 0, 0, 1, 0, 0, -1, -1, 0.5f, 1);
        env.renderer().setTransform(Matrix(true), TransformProjection);
        env.renderer().setTransform(view, TransformView);
        env.renderer().setTransform(Matrix(true), TransformModel);
        RefPointer<Camera> camera(new Camera());
        page->render(env.renderer(), *camera);
        sea->render(env.renderer(), *camera);
        env.renderer().setRenderTarget(0, nullptr, 0, true);
        Image image;
        target->save(image);
        return image;
    }

    /// The sky sphere (radius 1 around the eye) seen from the side without perspective: the
    /// picture's y is the height of the view direction.
    Image drawSky()
    {
        env.resources().addSource(
            new ZylEngine::IO::FileResourceManagerSource("core-media", std::string(ZYL_TEST_SOURCE_DIR) + "/media"));
        RefPointer<SpherePrimitive> sphere(new SpherePrimitive());
        sphere->build(1.0f, 32, 32, 1, 1, true, 0, 1, 0, 1, Color(1, 1, 1, 1), ZylEngine::Math::Vector3(),
                      ZylEngine::Math::Quaternion());
        RefPointer<Material> sky(new Material());
        sky->setShader("shaders/sky.shader");
        sky->setColor("color0", Color(1, 0, 0, 1));
        sky->setColor("color1", Color(0, 1, 0, 1));
        sky->setColor("color2", Color(0, 0, 1, 1));
        sphere->setMaterial(sky.get());
        RefPointer<Texture> target(dynamic_cast<Texture*>(env.resources().createResource("Texture", "sky-target")));
        target->initialize(256, 256, 1, 1, PixelFormat::BGRA8, Texture::TextureType2D);
        env.renderer().setRenderTarget(0, target.get(), 0, true);
        env.renderer().setClearColor(Color(0, 0, 0, 1));
        env.renderer().clear(ClearColor | ClearDepth);
        const Matrix view(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0.4f, 0, 0, 0, 0.5f, 1);
        env.renderer().setTransform(Matrix(true), TransformProjection);
        env.renderer().setTransform(view, TransformView);
        env.renderer().setTransform(Matrix(true), TransformModel);
        RefPointer<Camera> camera(new Camera());
        sphere->render(env.renderer(), *camera);
        env.renderer().setRenderTarget(0, nullptr, 0, true);
        Image image;
        target->save(image);
        return image;
    }

    static bool near(uint32_t got, uint32_t want)
    {
        for (int shift = 0; shift < 24; shift += 8)
            if (std::abs(int((got >> shift) & 255) - int((want >> shift) & 255)) > 3)
                return false;
        return true;
    }

    RendererTest::Environment env;
    GraphicsService* service = nullptr;
};

} // namespace

TEST_F(TerrainPixelTest, LandAboveTheSeaAndSeaBelow)
{
    const Image image = draw(FLT_MAX);
    // Land on one half of the picture, sea on the other; which half depends only on the
    // picture's x axis, so both rows agree.
    for (int y : {64, 192}) {
        const uint32_t left = RendererTest::pixelOf(image, 40, y);
        const uint32_t right = RendererTest::pixelOf(image, 216, y);
        EXPECT_TRUE(near(left, 0xFF20C040u)) << std::hex << left;
        EXPECT_TRUE(near(right, 0xFF2040E0u)) << std::hex << right;
    }
}

TEST_F(TerrainPixelTest, NothingBeyondTheFarClip)
{
    // Far clip 0.5 around the eye above the centre: the centre is drawn, the corners are not.
    const Image image = draw(0.5f);
    const uint32_t centreLeft = RendererTest::pixelOf(image, 112, 128);
    EXPECT_TRUE(near(centreLeft, 0xFF20C040u)) << std::hex << centreLeft;
    const uint32_t centreRight = RendererTest::pixelOf(image, 144, 128);
    EXPECT_TRUE(near(centreRight, 0xFF2040E0u)) << std::hex << centreRight;
    for (auto [x, y] : {std::pair{8, 8}, std::pair{248, 248}, std::pair{8, 248}, std::pair{248, 8}}) {
        const uint32_t corner = RendererTest::pixelOf(image, x, y);
        EXPECT_TRUE(near(corner, 0xFF000000u)) << std::hex << corner << " at " << x << ", " << y;
    }
}

TEST_F(TerrainPixelTest, OuterLevelOnlyBeyondItsNearClip)
{
    // A page of the next level starts where the inner level's far clip ends: with near clip
    // 0.5 its centre is left to the inner level and only its outer ring is drawn.
    const Image image = draw(FLT_MAX, 0.5f);
    const uint32_t centre = RendererTest::pixelOf(image, 112, 128);
    EXPECT_TRUE(near(centre, 0xFF000000u)) << std::hex << centre;
    const uint32_t leftEdge = RendererTest::pixelOf(image, 8, 128);
    EXPECT_TRUE(near(leftEdge, 0xFF20C040u)) << std::hex << leftEdge;
    const uint32_t rightEdge = RendererTest::pixelOf(image, 248, 128);
    EXPECT_TRUE(near(rightEdge, 0xFF2040E0u)) << std::hex << rightEdge;
}

TEST_F(TerrainPixelTest, SkyRunsFromTheHorizonToTheZenith)
{
    const Image image = drawSky();
    auto channel = [](uint32_t argb, int shift) { return int((argb >> shift) & 255); };
    // The horizon row is the horizon colour (red). Up the sky the middle colour (green) leads
    // half way and the zenith colour (blue) near the top. Rows are searched, not assumed: the
    // picture may be stored either way up; below the horizon the sky stays red.
    const uint32_t horizon = RendererTest::pixelOf(image, 128, 128);
    EXPECT_TRUE(near(horizon, 0xFFFF0000u)) << std::hex << horizon;
    const bool upIsLow = channel(RendererTest::pixelOf(image, 128, 4), 0) > 200;
    const int top = upIsLow ? 4 : 251, middle = upIsLow ? 64 : 191, below = upIsLow ? 232 : 24;
    const uint32_t zenith = RendererTest::pixelOf(image, 128, top);
    EXPECT_GT(channel(zenith, 0), 200) << std::hex << zenith;
    EXPECT_LT(channel(zenith, 16), 20) << std::hex << zenith;
    const uint32_t half = RendererTest::pixelOf(image, 128, middle);
    EXPECT_GT(channel(half, 8), 200) << std::hex << half;
    const uint32_t ground = RendererTest::pixelOf(image, 128, below);
    EXPECT_TRUE(near(ground, 0xFFFF0000u)) << std::hex << ground;
}
