// The cascaded shadow stage and deferred lighting: their textures, the renderer state they
// publish, what they draw and the rectangles lights are clipped to.

#include <cmath>

#include <gtest/gtest.h>

#include "support/CompositingSupport.h"
#include "support/StageSupport.h"
#include "ZylEngine/Exception.h"
#include "ZylGraphics/Render/BufferManager.h"
#include "ZylGraphics/Render/DeferredRenderTarget.h"
#include "ZylGraphics/Render/OrthographicProjection.h"
#include "ZylGraphics/Render/TextureRenderTarget.h"
#include "ZylGraphics/Scene/Camera.h"
#include "ZylGraphics/Scene/DeferredObjectRenderStage.h"
#include "ZylGraphics/Scene/Light.h"
#include "ZylGraphics/Scene/Scene.h"
#include "ZylGraphics/Scene/SceneEnvironmentSettings.h"
#include "ZylGraphics/Scene/SceneNode.h"
#include "ZylGraphics/Scene/ShadowRenderStage.h"
#include "ZylGraphics/Shading/Material.h"

using namespace ZylGraphics;
using CompositingTest::materialDraws;
using StageTest::MarkerRenderable;
using ZylEngine::Math::Matrix;
using ZylEngine::Math::Vector3;
using ZylEngine::Tools::RefPointer;

namespace {

// Compares component by component with an absolute tolerance, so checks on larger coordinates pass
// a wider one. A failure is reported at the lines below and not at the call, which is why the loop
// over cascades adds a trace.
void expectNear(const Vector3& a, const Vector3& b, float tolerance = 1e-5f)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// Takes the first three elements of row r and drops the fourth. In a light basis, row 0 is the
// right vector and row 2 points toward the light.
Vector3 row(const Matrix& m, int r) { return Vector3(m(r, 0), m(r, 1), m(r, 2)); }

// Fixture for both the shadow and the deferred tests: a recording renderer opened at 1280 x 720
// and a scene with one node that carries the camera. The clipping rectangles and the atmosphere
// size expected further down follow from this screen size.
class StageTestBase : public ::testing::Test {
protected:
    StageTestBase()
    {
        env.renderer().open(DisplayMode(1280, 720, false, 0), "test", nullptr, true, {}, false, false);
        // The camera hangs on a node, so a test moves the viewpoint by moving cameraNode and not
        // the camera.
        cameraNode->addRenderable(camera);
        scene->addSceneNode(cameraNode);
    }

    // Gives the text by which an object appears in recorded calls. The address arrives as const
    // void*, so the static type at the call decides which address that is; call sites therefore
    // cast to const Texture* or const DepthBuffer* first.
    std::string label(const void* object) { return RecordingTest::describe(object); }

    // Declared first and so destroyed last: the scene, the node and the camera let go of their
    // objects while the environment still exists.
    CompositingTest::CompositingEnvironment env;
    RefPointer<Scene> scene{new Scene()};
    RefPointer<SceneNode> cameraNode{new SceneNode()};
    RefPointer<Camera> camera{new Camera()};
};

using ShadowStageTest = StageTestBase;

TEST_F(ShadowStageTest, CascadesAreMadeOnceWithTheirTexturesAndDistances)
{
    // Looked up before a stage is made, so that the pointer comparison below can tell reuse of
    // this texture from the creation of a second one under the same name.
    Texture* placeholder = dynamic_cast<Texture*>(env.resources().getResource("Texture", "__Auto_Shadow_0", false));
    ASSERT_NE(placeholder, nullptr); // made by the graphics service at start-up
    // The numbers are the texture size, the distance of the first cascade, the count of cascades
    // and the factor between their distances. With a single cascade the factor 4 has no effect and
    // the distance stays 8.
    RefPointer<ShadowRenderStage> program(new ShadowRenderStage("Shadow", 2048, 8, 1, 4));
    ASSERT_EQ(program->getLayers().size(), 1u);
    const CascadingShadowLayer& layer = program->getLayers()[0];
    EXPECT_EQ(layer.shadowTexture.get(), placeholder);
    EXPECT_EQ(layer.shadowTexture->getWidth(), 2048);
    EXPECT_EQ(layer.shadowTexture->getHeight(), 2048);
    EXPECT_EQ(layer.shadowTexture->getFormat(), PixelFormat::R32F);
    EXPECT_EQ(layer.cacheTexture->getResourceID(), "__Auto_Shadow_Cache_0");
    EXPECT_EQ(layer.depthBuffer->getWidth(), 2048);
    EXPECT_NE(layer.depthBuffer, layer.secondDepthBuffer);
    EXPECT_EQ(layer.distance, 8.0f);
    EXPECT_EQ(program->getTarget(), nullptr);

    RefPointer<ShadowRenderStage> standard(new ShadowRenderStage());
    EXPECT_EQ(standard->getLayers()[0].shadowTexture->getWidth(), 1024);
    EXPECT_EQ(standard->getLayers()[0].distance, 1000.0f);

    // Each distance is the one before times the factor: 10, then 10 * 3 = 30, then 30 * 3 = 90.
    // The textures are named by cascade index, counted from 0.
    RefPointer<ShadowRenderStage> three(new ShadowRenderStage("Shadow", 64, 10, 3, 3));
    ASSERT_EQ(three->getLayers().size(), 3u);
    EXPECT_EQ(three->getLayers()[1].distance, 30.0f);
    EXPECT_EQ(three->getLayers()[2].distance, 90.0f);
    EXPECT_EQ(three->getLayers()[2].shadowTexture->getResourceID(), "__Auto_Shadow_2");

    // The renderer has shadow state for four cascades only.
    EXPECT_THROW(RefPointer<ShadowRenderStage>(new ShadowRenderStage("Shadow", 64, 10, 5, 2)), ZylEngine::Exception);
    // A count of zero is refused as well, so the smallest stage has one cascade.
    EXPECT_THROW(RefPointer<ShadowRenderStage>(new ShadowRenderStage("Shadow", 64, 10, 0, 2)), ZylEngine::Exception);
}

// The stage's textures that do not exist yet are made without an error being logged: every
// program start and gallery opening makes a stage.
TEST_F(ShadowStageTest, MakingTheStageLogsNoError)
{
    // Drops what start-up logged, so that the loop below sees messages from the making of the
    // stage alone.
    env.service().clearMessages();
    RefPointer<ShadowRenderStage> stage(new ShadowRenderStage("Shadow", 64, 10, 3, 3));
    ASSERT_EQ(stage->getLayers()[2].cacheTexture->getResourceID(), "__Auto_Shadow_Cache_2");
    for (const std::string& message : env.service().messages()) {
        EXPECT_EQ(message.find("Error"), std::string::npos) << message;
        // The texture names may not turn up under any wording, so a lookup that reports a missing
        // texture without the word "Error" fails here too.
        EXPECT_EQ(message.find("__Auto_Shadow"), std::string::npos) << message;
    }
}

TEST_F(ShadowStageTest, SnappingTruncatesTowardZeroOnTheTexelGrid)
{
    // A cascade covers 16 times its distance, so one texel is 8 * 16 / 2048 = 0.0625 units wide.
    // The value is a power of two and therefore exact in a float.
    const float step = 8.0f * 16.0f / 2048.0f;
    EXPECT_EQ(step, 0.0625f);
    // In steps the inputs are -1.6, 1.6 and 3.2, which truncate to -1, 1 and 3. Rounding down
    // would give -2 for the first, that is -0.125.
    expectNear(ShadowRenderStage::snap(Vector3(-0.1f, 0.1f, 0.2f), step), Vector3(-0.0625f, 0.0625f, 0.1875f));
    // 0.13 is 2.08 steps and 0.17 is 2.72, so both land on 0.125. A viewer moving within one texel
    // leaves the snapped position unchanged.
    EXPECT_EQ(ShadowRenderStage::snap(Vector3(0.13f, 0, 0), step), ShadowRenderStage::snap(Vector3(0.17f, 0, 0), step));
}

TEST_F(ShadowStageTest, TheLightBasisLooksTowardTheLightAndStaysFiniteForAnOverheadSun)
{
    // The direction is the way the light travels, so row 2 holds its negation. It is not
    // normalized: the length of (-0.7, 0.7, 0) is about 0.99.
    const Matrix slanted = ShadowRenderStage::buildLightBasis(Vector3(0.7f, -0.7f, 0.0f));
    expectNear(row(slanted, 2), Vector3(-0.7f, 0.7f, 0.0f)); // used as given
    // Up (0, 1, 0) crossed with the direction toward the light gives (0, 0, 0.7), which normalizes
    // to (0, 0, 1). Swapping the operands would flip the sign.
    Vector3 right = Vector3(0, 1, 0).crossProduct(Vector3(-0.7f, 0.7f, 0.0f));
    right.normalize();
    expectNear(row(slanted, 0), right);

    // Straight down, the direction toward the light equals the usual up vector and their cross
    // product is zero, which cannot be normalized. The basis needs another way to find its right
    // vector here, or NaN could spread through the matrix.
    const Matrix overhead = ShadowRenderStage::buildLightBasis(Vector3(0.0f, -1.0f, 0.0f));
    for (int i = 0; i < 16; ++i)
        EXPECT_TRUE(std::isfinite(overhead[i])) << i;
    expectNear(row(overhead, 2), Vector3(0, 1, 0));
    // Which way right points is left open for this case. What must hold is that rows 0 and 1 have
    // unit length and that row 0 is perpendicular to both others.
    EXPECT_NEAR(row(overhead, 0).length(), 1.0f, 1e-6f);
    EXPECT_NEAR(row(overhead, 1).length(), 1.0f, 1e-6f);
    EXPECT_NEAR(row(overhead, 0).dotProduct(row(overhead, 1)), 0.0f, 1e-6f);
    EXPECT_NEAR(row(overhead, 0).dotProduct(row(overhead, 2)), 0.0f, 1e-6f);
}

TEST_F(ShadowStageTest, RenderingDrawsTheSceneFromTheLightWithTheOverrideAndPublishesTheCascades)
{
    cameraNode->setPosition(Vector3(3.0f, 1.0f, 5.0f));
    RefPointer<SceneNode> node(new SceneNode());
    // Counts its draws and keeps the renderer state seen at the last one, which is how the
    // override in force during the pass can be checked after it has ended.
    RefPointer<MarkerRenderable> box(new MarkerRenderable(env.renderer().log(), "box", {"geometry"}));
    node->addRenderable(box);
    scene->addSceneNode(node);
    scene->getEnvironmentSettings()->globalLightDirection = Vector3(0.7f, -0.7f, 0.0f);
    env.renderer().setWind(0.4f);
    // Leaves an override in place beforehand, to show that the stage ends with an empty one and
    // does not bring this one back.
    env.renderer().setTechniqueOverride("Before");

    // Two cascades with a factor of 4, so their distances are 8 and 32.
    RefPointer<ShadowRenderStage> stage(new ShadowRenderStage("Shadow", 2048, 8, 2, 4));
    env.renderer().clearCalls();
    stage->render(env.renderer(), *camera, *scene);

    EXPECT_EQ(box->draws, 2); // once per cascade
    EXPECT_EQ(box->last.techniqueOverride, "Shadow");
    EXPECT_EQ(env.renderer().getTechniqueOverride(), "");
    EXPECT_EQ(env.renderer().getWind(), 0.4f);

    const auto& layers = stage->getLayers();
    for (int k = 0; k < 2; ++k) {
        // Adds the cascade index to failures, including those raised inside expectNear.
        SCOPED_TRACE(k);
        const float d = layers[size_t(k)].distance;
        EXPECT_EQ(env.renderer().getShadowMapDistance(k), d);
        EXPECT_TRUE(env.renderer().getShadowMapEnabled(k));
        const Matrix& light = layers[size_t(k)].lightMatrix;
        expectNear(row(light, 2), Vector3(-0.7f, 0.7f, 0.0f));
        // The light stands 10 times the cascade distance away from the centre: for d = 8 the
        // offset is (-56, 56, 0), for d = 32 it is (-224, 224, 0). Coordinates of that size need
        // the wider tolerance.
        expectNear(env.renderer().getShadowLightPosition(k), layers[size_t(k)].center + Vector3(-0.7f, 0.7f, 0.0f) * (10.0f * d),
                   1e-3f);
        expectNear(env.renderer().getShadowEyePosition(k), layers[size_t(k)].center);
        // The centre is the viewer's light-space position snapped to the cascade's grid.
        const Vector3 snapped = ShadowRenderStage::snap(light.transform(Vector3(3.0f, 1.0f, 5.0f)), d * 16.0f / 2048.0f);
        // Snapping happens in light space, so the inverse of the light matrix is needed to bring
        // the snapped point back to the world, where the centre is kept.
        Matrix inverse = light;
        inverse.invert();
        expectNear(layers[size_t(k)].center, inverse.transform(snapped), 1e-4f);
        // The published transform is the cascade's light matrix with its position replaced by the
        // light position. The comparison is exact, so both must be put together from the same
        // values.
        Matrix published = light;
        published.setPosition(env.renderer().getShadowLightPosition(k));
        EXPECT_EQ(env.renderer().getTransform(TransformType(TransformShadowLight0 + k)), published);
    }
    EXPECT_EQ(env.renderer().getShadowMapResolution(), 2048.0f);
    // Drawing from the light changes the eye position per cascade, so the viewer's real position
    // is published separately.
    EXPECT_EQ(env.renderer().getOriginalEyePosition(), Vector3(3.0f, 1.0f, 5.0f));
    const auto targets = env.renderer().callsStartingWith("setRenderTarget(0,");
    ASSERT_EQ(targets.size(), 2u);
    EXPECT_EQ(targets[0], "setRenderTarget(0," + label(static_cast<const Texture*>(layers[0].shadowTexture.get())) + ",0,true)");
    // Index 1 is the second cascade, which binds its own depthBuffer and not the secondDepthBuffer
    // of its layer.
    EXPECT_EQ(env.renderer().callsStartingWith("setDepthBuffer(")[1],
              "setDepthBuffer(" + label(static_cast<const DepthBuffer*>(layers[1].depthBuffer.get())) + ")");

    // Clearing always clears to transparent black, whatever the colour asked.
    env.renderer().clearCalls();
    // Asks for opaque red, so that a colour passed through would show up in the recorded calls.
    // There is one clear for each of the two cascades, with the flags handed on unchanged.
    stage->clearTargets(env.renderer(), ZylEngine::Math::Color(1, 0, 0, 1), ClearColor | ClearDepth);
    EXPECT_EQ(env.renderer().callsStartingWith("setClearColor("),
              (std::vector<std::string>{"setClearColor(0,0,0,0)", "setClearColor(0,0,0,0)"}));
    EXPECT_EQ(env.renderer().callsStartingWith("clear("), (std::vector<std::string>{"clear(3)", "clear(3)"}));

    // An overhead sun draws the same way, with finite light matrices.
    scene->getEnvironmentSettings()->globalLightDirection = Vector3(0.0f, -1.0f, 0.0f);
    // The same stage is used again, so the counter goes from 2 to 4.
    stage->render(env.renderer(), *camera, *scene);
    EXPECT_EQ(box->draws, 4);
    for (int i = 0; i < 16; ++i)
        EXPECT_TRUE(std::isfinite(env.renderer().getTransform(TransformShadowLight0)[i]));
}

using DeferredTest = StageTestBase;

TEST_F(DeferredTest, TheGBufferBindsFourTargetsAndFollowsTheSize)
{
    // Without a depth buffer to share, the target makes one of its own and replaces it when the
    // size changes.
    RefPointer<DeferredRenderTarget> gBuffer(new DeferredRenderTarget(320, 200, false, nullptr));
    EXPECT_EQ(gBuffer->getTarget(), nullptr);
    // The array order is also the slot order: position in slot 0, then normal, diffuse and
    // specular. Position alone has 32-bit float channels, as 8 bits could not hold world
    // coordinates.
    const Texture* textures[4] = {gBuffer->getPositionTexture(), gBuffer->getNormalTexture(),
                                  gBuffer->getDiffuseTexture(), gBuffer->getSpecularTexture()};
    const char* names[4] = {"DeferredPositionTarget", "DeferredNormalTarget", "DeferredDiffuseTarget",
                            "DeferredSpecularTarget"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(textures[i]->getResourceID(), names[i]);
        EXPECT_EQ(textures[i]->getWidth(), 320);
        EXPECT_EQ(textures[i]->getFormat(), i == 0 ? PixelFormat::RGBA32F : PixelFormat::RGBA8);
    }
    DepthBuffer* depth = gBuffer->getDepthBuffer();
    ASSERT_NE(depth, nullptr);

    env.renderer().clearCalls();
    gBuffer->prepareRenderTargets(env.renderer());
    std::vector<std::string> binds = env.renderer().callsStartingWith("setRenderTarget(");
    EXPECT_EQ(binds.front(), "setRenderTarget(0," + label(textures[0]) + ",0,true)");
    // Compares the last three binds and leaves room for other calls between them and the first.
    // Slot 0 is bound with true as its last argument, the other three with false.
    EXPECT_EQ(std::vector<std::string>(binds.end() - 3, binds.end()),
              (std::vector<std::string>{"setRenderTarget(1," + label(textures[1]) + ",0,false)",
                                        "setRenderTarget(2," + label(textures[2]) + ",0,false)",
                                        "setRenderTarget(3," + label(textures[3]) + ",0,false)"}));
    EXPECT_EQ(env.renderer().callsStartingWith("setDepthBuffer("),
              std::vector<std::string>{"setDepthBuffer(" + label(static_cast<const DepthBuffer*>(depth)) + ")"});
    EXPECT_EQ(env.renderer().callsStartingWith("setCamera("), std::vector<std::string>{"setCamera(0,0,320,200)"});

    // Resizing to the current size must keep the textures and the depth buffer. After a real
    // change, the pointers saved above serve only for comparison and are no longer read through.
    gBuffer->resize(320, 200);
    EXPECT_EQ(gBuffer->getPositionTexture(), textures[0]);
    EXPECT_EQ(gBuffer->getDepthBuffer(), depth);
    gBuffer->resize(640, 400);
    EXPECT_NE(gBuffer->getPositionTexture(), textures[0]);
    EXPECT_EQ(gBuffer->getSpecularTexture()->getWidth(), 640);
    EXPECT_NE(gBuffer->getDepthBuffer(), depth);

    RefPointer<DepthBuffer> given(BufferManager::Get().createDepthBuffer());
    RefPointer<DeferredRenderTarget> sharing(new DeferredRenderTarget(64, 64, true, given.get()));
    // A depth buffer passed in from outside stays the same object across a resize, unlike one the
    // target made itself.
    sharing->resize(128, 128);
    EXPECT_EQ(sharing->getDepthBuffer(), given.get());
}

TEST_F(DeferredTest, LightsAreDrawnClippedToTheirScreenRectangles)
{
    // An orthographic camera at the origin looking down -Z over 16 x 8 units.
    RefPointer<OrthographicProjection> projection(new OrthographicProjection(1.0f, 100.0f, 2.0f, 4.0f));
    camera->setProjection(projection.get());
    camera->prepare(env.renderer());

    RefPointer<DeferredRenderTarget> gBuffer(new DeferredRenderTarget(1280, 720, false, nullptr));
    RefPointer<TextureRenderTarget> picture(new TextureRenderTarget(1280, 720, "lit", nullptr));
    RefPointer<DeferredObjectRenderStage> stage(new DeferredObjectRenderStage(picture.get(), gBuffer.get()));
    EXPECT_EQ(stage->getAtmosphereTexture()->getResourceID(), "__atmosphere_");
    // The atmosphere texture is a quarter of the picture in each direction: 1280 / 4 = 320 and 720
    // / 4 = 180.
    EXPECT_EQ(stage->getAtmosphereTexture()->getWidth(), 320);
    EXPECT_EQ(stage->getAtmosphereTexture()->getHeight(), 180);

    // Without lights: the luminosity pass and the global light pass.
    env.renderer().clearCalls();
    stage->render(env.renderer(), *camera, *scene);
    auto draws = materialDraws(env.renderer().calls());
    ASSERT_EQ(draws.size(), 2u);
    // Both full-screen draws begin with the same four textures, listed by name in alphabetical
    // order, so the expected text is built once.
    const std::string gTextures = "|diffusetex:" + label(gBuffer->getDiffuseTexture()) + "|normaltex:" +
                                  label(gBuffer->getNormalTexture()) + "|positiontex:" +
                                  label(gBuffer->getPositionTexture()) + "|speculartex:" +
                                  label(gBuffer->getSpecularTexture());
    EXPECT_EQ(draws[0], "material(core/shaders/deferred/lights/luminosity.shader|Default" + gTextures + ")");
    EXPECT_EQ(draws[1], "material(core/shaders/deferred/lights/directional.shader|Default" + gTextures +
                            "|ambientcolor=0.45 0.45 0.45 1|diffusecolor=0.7 0.7 0.7 1|eyepos=0 0 0|lightdirection=0.7 -0.7 0)");
    // With no lights in the scene there is a single clip, the whole screen. Each light adds one
    // more, ahead of the global light's.
    EXPECT_EQ(env.renderer().callsStartingWith("setClippingRectangle("),
              std::vector<std::string>{"setClippingRectangle(0,0,1280,720)"});
    EXPECT_TRUE(env.renderer().getShadowMapEnabled(0));

    // A point light whose box spans a quarter of the width and half of the height.
    RefPointer<SceneNode> lamp(new SceneNode());
    lamp->setPosition(Vector3(-2.0f, 2.0f, -10.0f));
    RefPointer<Light> point(new Light());
    point->setType(LightPoint);
    point->setRange(2.0f);
    point->setPosition(Vector3(50, 50, 50)); // the node places the light, not this
    point->setDiffuse(ZylEngine::Math::Color(1, 0.5f, 0, 1));
    lamp->addRenderable(point);
    scene->addSceneNode(lamp);
    // A light around the camera covers the whole screen.
    RefPointer<SceneNode> around(new SceneNode());
    RefPointer<Light> near(new Light());
    near->setType(LightPoint);
    near->setRange(5.0f);
    // The box of this light spans x from -5 to 5, less than the 16 units in view, so projecting it
    // alone would give a narrower rectangle. The full screen is expected because the camera is
    // inside the box.
    around->addRenderable(near);
    scene->addSceneNode(around);

    env.renderer().clearCalls();
    stage->render(env.renderer(), *camera, *scene);
    draws = materialDraws(env.renderer().calls());
    ASSERT_EQ(draws.size(), 4u);
    std::vector<std::string> clips = env.renderer().callsStartingWith("setClippingRectangle(");
    ASSERT_EQ(clips.size(), 3u);
    // The lamp's box is x -4 to 0 and y 0 to 4. Over a half width of 8 and a half height of 4, x
    // maps to pixels 320 to 640 and y to 0 to 360 from the top. The four numbers are left, top,
    // right and bottom, not a width and height.
    const std::string lampClip = "setClippingRectangle(320,0,640,360)";
    const std::string fullClip = "setClippingRectangle(0,0,1280,720)";
    // The two lights may come in either order, but the global light's full rectangle has to be
    // last.
    EXPECT_TRUE((clips[0] == lampClip && clips[1] == fullClip) || (clips[0] == fullClip && clips[1] == lampClip))
        << clips[0] << " " << clips[1];
    EXPECT_EQ(clips[2], fullClip);
    // Without this flag the loop would pass even if no draw carried the lamp's position.
    bool sawLamp = false;
    for (const std::string& draw : draws) {
        if (draw.find("lightposition=-2 2 -10") != std::string::npos) {
            sawLamp = true;
            EXPECT_NE(draw.find("point.shader|Default"), std::string::npos);
            EXPECT_NE(draw.find("|diffusecolor=1 0.5 0 1|"), std::string::npos) << draw;
            EXPECT_NE(draw.find("|lightrange=2"), std::string::npos) << draw;
        }
    }
    EXPECT_TRUE(sawLamp);
}

} // namespace
