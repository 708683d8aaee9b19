/*
 * Checks what the graphics service has ready once the renderer has started: default states,
 * textures, parameter providers, the default material and the image codecs. The fixture sets the
 * display options and then starts a recording renderer, whose call log and texture objects the
 * tests inspect. Resources are looked up by name and cast to the recording types, so a wrong type
 * fails in the same way as a missing one.
 */
#include <gtest/gtest.h>

#include "ZylEngine/Math/Color.h"
#include "ZylGraphics/Images/ImageCodec.h"
#include "ZylGraphics/Images/JPGImageCodec.h"
#include "ZylGraphics/Images/PNGImageCodec.h"
#include "ZylGraphics/Render/RenderState.h"
#include "ZylGraphics/Render/SamplerState.h"
#include "ZylGraphics/Shading/Material.h"
#include "ZylGraphics/Shading/ModelViewProjProgramParamProvider.h"
#include "ZylGraphics/Shading/Shader.h"
#include "ZylGraphics/Shading/ShadowEnabledProgramParamProvider.h"
#include "support/ServiceEnvironment.h"

using namespace ZylGraphics;
using ZylEngine::Tools::Variant;

namespace {

// Returns null when the lookup gives null or the resource is of another type, so assert the result
// before using it.
RecordingTest::RecordingTexture* textureResource(ServiceTest::ServiceEnvironment& env, const std::string& name)
{
    return dynamic_cast<RecordingTest::RecordingTexture*>(env.resources().getResource("Texture", name, false));
}

class GraphicsDefaults : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The options must be in place before startRenderer, because the copy textures take their
        // size from the resolution.
        env.setOption("graphics.fullscreen", Variant(true));
        env.setOption("graphics.fullscreen-resolution", Variant("1366, 768"));
        env.startRenderer();
    }

    ServiceTest::ServiceEnvironment env;
};

TEST_F(GraphicsDefaults, StatesAreTheRenderersOwn)
{
    auto* renderState = dynamic_cast<RecordingTest::RecordingRenderState*>(env.service().getDefaultRenderState());
    auto* samplerState = dynamic_cast<RecordingTest::RecordingSamplerState*>(env.service().getDefaultSamplerState());
    ASSERT_NE(renderState, nullptr);
    ASSERT_NE(samplerState, nullptr);
    // A count of 1 shows that the getters hand out plain pointers without adding a reference; the
    // tests must not release them.
    EXPECT_EQ(renderState->getReferenceCount(), 1);
    EXPECT_EQ(samplerState->getReferenceCount(), 1);
}

TEST_F(GraphicsDefaults, DefaultTextureIsWhite64x64)
{
    RecordingTest::RecordingTexture* texture = textureResource(env, "__DEFAULT__");
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(env.resources().getDefaultResource("Texture"), texture);

    const Image& image = texture->uploadedImage;
    ASSERT_EQ(image.getWidth(), 64);
    ASSERT_EQ(image.getHeight(), 64);
    EXPECT_EQ(image.getFormat(), PixelFormat::RGBA8);
    // Samples three corners and one inner pixel instead of all 4096.
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{63, 0}, std::pair{31, 40}, std::pair{63, 63}})
        EXPECT_EQ(image.getPixel(x, y), ZylEngine::Math::Color::White) << x << "," << y;
    // The dot ends the label, so a label that merely begins with the same characters does not
    // match. The whole list is compared, so a second upload or any other recorded call on the
    // texture would fail.
    EXPECT_EQ(env.renderer().callsStartingWith(texture->label + "."),
              std::vector<std::string>{texture->label + ".upload(true)"});
}

TEST_F(GraphicsDefaults, ShadowTexturesAreReservedUninitialised)
{
    for (const char* name : {"__Auto_Shadow_0", "__Auto_Shadow_1"}) {
        RecordingTest::RecordingTexture* texture = textureResource(env, name);
        ASSERT_NE(texture, nullptr) << name;
        // The names are taken but the textures are not usable yet, so code that finds one must
        // check getValid() first.
        EXPECT_FALSE(texture->getValid()) << name;
        EXPECT_EQ(texture->getReferenceCount(), 2) << name; // the resource manager's and the service's
    }
}

// Each side of 1366 x 768 is divided by four and the fraction dropped: 1366 / 4 = 341.5 gives 341,
// and 768 / 4 gives 192.
TEST_F(GraphicsDefaults, CopyTexturesAreAQuarterOfTheDisplay)
{
    for (const char* name : {"__SCENE_COPY__", "__SCENE_COPY_BLURRED__"}) {
        RecordingTest::RecordingTexture* texture = textureResource(env, name);
        ASSERT_NE(texture, nullptr) << name;
        EXPECT_EQ(env.renderer().callsStartingWith(texture->label + "."),
                  std::vector<std::string>{texture->label + ".initialize(341,192,1,1,8,1)"});
    }
    EXPECT_EQ(env.service().getCopyTexture(), textureResource(env, "__SCENE_COPY__"));
}

TEST_F(GraphicsDefaults, EveryProviderNameResolves)
{
    std::vector<std::string> names = {
        "modelViewProjMatrix", "inverseViewMatrix", "modelViewMatrix", "viewProjMatrix", "modelMatrix", "viewMatrix",
        "projMatrix", "skinPalette", "time", "sinTime", "cosTime", "fogColor", "waterFogColor", "fogDistance",
        "waterFogDistance", "waterHeight", "wind", "globalLightDiffuse", "globalLightAmbient",
        "globalLightDirection", "shadowMapResolution", "originaleyepos", "lightEnabled", "lightDiffuse",
        "lightAmbient", "lightRange", "lightPos", "opacity", "iteration", "eyepos", "mirrorupperclip",
        "mirrorlowerclip"};
    // These names exist once per shadow cascade with the index 0 to 3 appended. Five names times
    // four cascades plus the 32 plain ones give the 52 asserted below, which guards the list
    // itself against a lost entry.
    for (const char* cascaded :
         {"shadowProjMatrix", "shadowDistance", "shadowEnabled", "shadowLightPosition", "shadowEyePosition"}) {
        for (int cascade = 0; cascade < 4; ++cascade)
            names.push_back(cascaded + std::to_string(cascade));
    }
    ASSERT_EQ(names.size(), 52u);
    for (const std::string& name : names)
        EXPECT_NE(env.service().getParameterProvider(name), nullptr) << name;

    EXPECT_NE(dynamic_cast<ModelViewProjProgramParamProvider*>(env.service().getParameterProvider("modelViewProjMatrix")),
              nullptr);
    // The digit in the name has to reach the provider as its cascade number. A provider of the
    // right type with the wrong cascade would pass the null check above.
    auto* enabled2 = dynamic_cast<ShadowEnabledProgramParamProvider*>(env.service().getParameterProvider("shadowEnabled2"));
    ASSERT_NE(enabled2, nullptr);
    EXPECT_EQ(enabled2->getCascade(), 2);
    // Names are case-sensitive, and an unknown one gives null.
    EXPECT_EQ(env.service().getParameterProvider("ModelViewProjMatrix"), nullptr);
}

TEST_F(GraphicsDefaults, DefaultMaterialUsesTheCommonShader)
{
    Material* material = env.service().getDefaultMaterial();
    ASSERT_NE(material, nullptr);
    ASSERT_NE(material->getShader(), nullptr);
    EXPECT_EQ(material->getShader()->getResourceID(), "core/shaders/common.shader");
    // Having the right resource ID is not enough; the shader must also be loaded by the time the
    // renderer has started.
    EXPECT_TRUE(material->getShader()->isLoaded());
}

TEST_F(GraphicsDefaults, ImageCodecsAreRegistered)
{
    // create() picks the codec by its short name, and the casts confirm that each name leads to
    // its own class.
    ZylEngine::Tools::RefPointer<ImageCodec> jpg(ImageCodec::create("jpg")), png(ImageCodec::create("png"));
    EXPECT_NE(dynamic_cast<JPGImageCodec*>(jpg.get()), nullptr);
    EXPECT_NE(dynamic_cast<PNGImageCodec*>(png.get()), nullptr);
}

} // namespace
