/*
 * Checks what render stages bind and draw, and in which state they leave the renderer. The fixture
 * scene holds a viewer camera, an opaque wall and a translucent glass, and frame() runs one stage
 * on it and keeps only target bindings and draws from the log. Each marker also stores the
 * renderer state it saw at its latest draw in "last". Tests can therefore compare the state during
 * drawing with the state after the stage has returned.
 */
#include <gtest/gtest.h>

#include <functional>

#include "ZylEngine/Exception.h"
#include "ZylGraphics/Scene/Camera.h"
#include "ZylGraphics/Scene/OverlayRenderStage.h"
#include "ZylGraphics/Scene/ReflectionRenderStage.h"
#include "ZylGraphics/Scene/RefractionRenderStage.h"
#include "ZylGraphics/Scene/Scene.h"
#include "ZylGraphics/Scene/SceneEnvironmentSettings.h"
#include "ZylGraphics/Scene/SceneNode.h"
#include "ZylGraphics/Scene/SortedObjectRenderStage.h"
#include "support/RecordingRenderer.h"
#include "support/StageSupport.h"

using namespace ZylGraphics;
using StageTest::LoggingTarget;
using StageTest::MarkerRenderable;
using ZylEngine::Math::Vector3;
using ZylEngine::Tools::RefPointer;
using Calls = std::vector<std::string>;

namespace {

class RenderStageTest : public ::testing::Test {
protected:
    RenderStageTest()
    {
        cameraNode->setPosition(Vector3(0.0f, 0.0f, 5.0f));
        // The camera has to sit on a node: the mirror stages throw when the viewer camera has
        // none.
        cameraNode->addRenderable(camera);
        scene->addSceneNode(cameraNode);
        wall = addMarker(*scene, "wall", {"geometry"}, Vector3(0.0f, 0.0f, 0.0f));
        // The extra "translucent" flag is what separates glass from wall, since both carry
        // "geometry".
        glass = addMarker(*scene, "glass", {"geometry", "translucent"}, Vector3(0.0f, 0.0f, 1.0f));
    }

    MarkerRenderable* addMarker(Scene& into, const std::string& name, const std::vector<std::string>& flags,
                                const Vector3& position)
    {
        RefPointer<SceneNode> node(new SceneNode());
        node->setPosition(position);
        RefPointer<MarkerRenderable> marker(new MarkerRenderable(log, name, flags));
        node->addRenderable(marker);
        into.addSceneNode(node);
        // The returned pointer does not own the marker. It stays valid because the scene holds the
        // node and the node holds the marker.
        return marker.get();
    }

    Calls frame(RenderStage& stage)
    {
        // As the viewport does before its stages run.
        camera->prepare(renderer);
        // Cleared after the camera is prepared, so that only calls made by the stage remain.
        renderer.clearCalls();
        stage.render(renderer, *camera, *scene);
        Calls kept;
        for (const std::string& call : renderer.calls()) {
            // rfind with position 0 matches only at the start of the string, so this is a prefix
            // test.
            if (call.rfind("draw ", 0) == 0 || call.rfind("prepare ", 0) == 0)
                kept.push_back(call);
        }
        return kept;
    }

    RecordingTest::RecordingEnvironment env;
    RecordingTest::RecordingRenderer& renderer = env.renderer();
    // Shared with the target and the markers, so that their entries and the renderer's calls form
    // one ordered sequence. It is initialised from renderer and must stay declared after it.
    RecordingTest::CallLog log = renderer.log();
    RefPointer<LoggingTarget> target{new LoggingTarget(log, "target")};
    RefPointer<Scene> scene{new Scene()};
    RefPointer<Camera> camera{new Camera()};
    RefPointer<SceneNode> cameraNode{new SceneNode()};
    MarkerRenderable* wall = nullptr;
    MarkerRenderable* glass = nullptr;
};

TEST_F(RenderStageTest, SortedStageBindsItsTargetThenDrawsTheKindsItIsMadeFor)
{
    struct Case {
        bool opaque;
        bool translucent;
        Calls expected;
    };
    // The target is bound even when neither kind is requested, and with both the opaque wall comes
    // before the translucent glass.
    const Case cases[] = {
        {true, false, {"prepare target", "draw wall"}},
        {false, true, {"prepare target", "draw glass"}},
        {true, true, {"prepare target", "draw wall", "draw glass"}},
        {false, false, {"prepare target"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.opaque) + "/" + std::to_string(c.translucent));
        RefPointer<SortedObjectRenderStage> stage(
            new SortedObjectRenderStage(target, c.opaque, c.translucent, true, "", nullptr));
        EXPECT_EQ(frame(*stage), c.expected);
    }
}

TEST_F(RenderStageTest, SortedStageHandsOnSceneSettingsAndLeavesTheRendererReset)
{
    SceneEnvironmentSettings* settings = scene->getEnvironmentSettings();
    settings->fogDistance = 123.0f;
    settings->wind = 0.25f;
    settings->waterHeight = -7.0f;
    // The light and the clip heights differ from the defaults, otherwise the reset checked below
    // would not show.
    renderer.addLight(LightParams());
    renderer.setMirrorUpperClip(5.0f);
    renderer.setMirrorLowerClip(4.0f);

    RefPointer<SortedObjectRenderStage> glow(new SortedObjectRenderStage(target, true, false, false, "Glow", nullptr));
    frame(*glow);
    EXPECT_EQ(wall->last.techniqueOverride, "Glow");
    // The stage draws with the upper clip that was set before it ran, and resets it only
    // afterwards.
    EXPECT_EQ(wall->last.upperClip, 5.0f);
    EXPECT_EQ(renderer.getTechniqueOverride(), "");
    EXPECT_EQ(renderer.getMirrorUpperClip(), 100000.0f);
    EXPECT_EQ(renderer.getMirrorLowerClip(), -100000.0f);
    EXPECT_TRUE(renderer.getLights().empty());
    // Values taken from the scene settings are not reset: they remain in the renderer after the
    // stage.
    EXPECT_EQ(renderer.getFogDistance(), 123.0f);
    EXPECT_EQ(renderer.getWind(), 0.25f);
    EXPECT_EQ(renderer.getWaterHeight(), -7.0f);

    // Without an override of its own the stage draws with whatever override was set.
    renderer.setTechniqueOverride("Outer");
    RefPointer<SortedObjectRenderStage> plain(new SortedObjectRenderStage(target, true, false, false, "", nullptr));
    frame(*plain);
    EXPECT_EQ(wall->last.techniqueOverride, "Outer");
    // The override is cleared after drawing even though the stage did not set it.
    EXPECT_EQ(renderer.getTechniqueOverride(), "");
}

TEST_F(RenderStageTest, SortedStageWithItsOwnCameraDrawsThatCamerasScene)
{
    RefPointer<Scene> other(new Scene());
    addMarker(*other, "elsewhere", {"geometry"}, Vector3(0.0f, 0.0f, -10.0f));
    RefPointer<Camera> ownCamera(new Camera());
    RefPointer<SceneNode> ownNode(new SceneNode());
    ownNode->addRenderable(ownCamera);
    other->addSceneNode(ownNode);

    RefPointer<SortedObjectRenderStage> stage(new SortedObjectRenderStage(target, true, true, true, "", ownCamera));
    // frame() passes in the viewer's camera and scene, yet neither wall nor glass is drawn: the
    // stage's own camera replaces both.
    EXPECT_EQ(frame(*stage), (Calls{"prepare target", "draw elsewhere"}));

    // The scene is found through the node that holds the camera, so a detached camera leaves the
    // stage without one and it throws.
    ownNode->removeRenderable(ownCamera);
    EXPECT_THROW(frame(*stage), ZylEngine::Exception);
}

TEST_F(RenderStageTest, MirrorStagesDrawOpaqueThroughTheirOwnCameraAndRestoreTheRenderer)
{
    struct Case {
        const char* name;
        // A factory rather than a stage, so each stage is built inside the loop and released
        // before the next case.
        std::function<RenderStage*()> make;
        bool mirrorWhileDrawing;
        float upperClip;
        float lowerClip;
        float viewYY;
    };
    const Case cases[] = {
        {"reflection", [this] { return new ReflectionRenderStage(target); }, true, 100000.0f, 0.0f, -1.0f},
        {"refraction", [this] { return new RefractionRenderStage(target); }, false, 10.0f, -100000.0f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RefPointer<RenderStage> stage(c.make());
        // Glass is missing because both stages draw opaque objects only.
        EXPECT_EQ(frame(*stage), (Calls{"prepare target", "draw wall"}));
        EXPECT_EQ(wall->last.mirrorMode, c.mirrorWhileDrawing);
        EXPECT_EQ(wall->last.upperClip, c.upperClip);
        EXPECT_EQ(wall->last.lowerClip, c.lowerClip);
        // The viewer sits at z = 5; the stage camera's view is the viewer's, y mirrored or not.
        EXPECT_EQ(wall->last.view(1, 1), c.viewYY);
        // Row 3 holds the translation. A view moves the world opposite to the camera, so z = 5
        // becomes -5.
        EXPECT_EQ(wall->last.view(3, 2), -5.0f);

        EXPECT_FALSE(renderer.getMirrorMode());
        EXPECT_EQ(renderer.getMirrorUpperClip(), 100000.0f);
        EXPECT_EQ(renderer.getMirrorLowerClip(), -100000.0f);
        // Only the viewer camera is left on its node, so the stage camera must not remain attached
        // after rendering.
        EXPECT_EQ(cameraNode->getRenderableCount(), 1u);
    }
}

TEST_F(RenderStageTest, RefractionLeavesMirrorModeAsItFoundIt)
{
    // Switched on beforehand to show that refraction neither clears the flag for drawing nor
    // resets it afterwards.
    renderer.setMirrorMode(true);
    RefPointer<RefractionRenderStage> stage(new RefractionRenderStage(target));
    frame(*stage);
    EXPECT_TRUE(wall->last.mirrorMode);
    EXPECT_TRUE(renderer.getMirrorMode());
}

TEST_F(RenderStageTest, MirrorStagesNeedTheViewerCameraOnANode)
{
    RefPointer<ReflectionRenderStage> stage(new ReflectionRenderStage(target));
    // Prepared while still attached, so the exception expected below comes from the stage.
    camera->prepare(renderer);
    cameraNode->removeRenderable(camera);
    EXPECT_THROW(stage->render(renderer, *camera, *scene), ZylEngine::Exception);
    // A failed render must leave nothing behind: the stage camera has no owner and mirror mode is
    // off.
    EXPECT_EQ(stage->getStageCamera()->getOwner(), nullptr);
    EXPECT_FALSE(renderer.getMirrorMode());
}

TEST_F(RenderStageTest, OverlayOnlyBindsItsTarget)
{
    RefPointer<OverlayRenderStage> overlay(new OverlayRenderStage(target));
    EXPECT_EQ(frame(*overlay), (Calls{"prepare target"}));
    EXPECT_EQ(wall->draws, 0);
}

TEST_F(RenderStageTest, TargetsAreResizedAndClearedOnlyWhenThereIsOne)
{
    // Without a target, resizing, clearing and rendering are silent no-ops rather than errors.
    RefPointer<OverlayRenderStage> without(new OverlayRenderStage(nullptr));
    renderer.clearCalls();
    without->resizeTargets(10, 20);
    without->clearTargets(renderer, ZylEngine::Math::Color(1.0f, 0.0f, 0.0f, 1.0f), 3);
    without->render(renderer, *camera, *scene);
    EXPECT_TRUE(renderer.calls().empty());

    RefPointer<OverlayRenderStage> with(new OverlayRenderStage(target));
    with->resizeTargets(10, 20);
    with->clearTargets(renderer, ZylEngine::Math::Color(1.0f, 0.0f, 0.0f, 1.0f), 3);
    // The target is bound before clear(3), because a clear acts on whatever is bound at that
    // moment.
    EXPECT_EQ(renderer.calls(), (Calls{"resize target 10x20", "setClearColor(1,0,0,1)", "prepare target", "clear(3)"}));
}

} // namespace
