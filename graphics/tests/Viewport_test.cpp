/*
 * Checks how a viewport turns one render call into work: it clears the target of each stage, then
 * runs the stages by ascending order, and does neither unless it is enabled and its camera sits on
 * a node inside a scene. Stages and targets write to the renderer's shared call log, so order is
 * checked by comparing lists of strings. The fixture wires camera, node, scene and viewport
 * together, and the tests add stages and vary one condition at a time.
 */
#include <gtest/gtest.h>

#include <functional>

#include "ZylEngine/Exception.h"
#include "ZylGraphics/Scene/Camera.h"
#include "ZylGraphics/Scene/Scene.h"
#include "ZylGraphics/Scene/SceneNode.h"
#include "ZylGraphics/Scene/Viewport.h"
#include "support/RecordingRenderer.h"
#include "support/StageSupport.h"

using namespace ZylGraphics;
using StageTest::LoggingTarget;
using ZylEngine::Math::Color;
using ZylEngine::Math::Vector3;
using ZylEngine::Tools::RefPointer;
using Calls = std::vector<std::string>;

namespace {

/// Logs "stage <name>" and what the viewport handed it.
class LoggingStage : public RenderStage {
public:
    // The base class is initialised before the members, so the target gets the log before it is
    // moved into mLog.
    LoggingStage(RecordingTest::CallLog log, const std::string& name)
        : RenderStage(new LoggingTarget(log, name)), mLog(std::move(log)), mName(name)
    {
    }

    void render(Renderer& renderer, Camera& camera, Scene& scene) override
    {
        mLog->push_back("stage " + mName);
        seenCamera = &camera;
        seenScene = &scene;
        // Has to be read during the call, because the renderer's settings pointer is null again
        // once the viewport has finished.
        seenSettings = renderer.getSceneSettings();
        // The hook runs last, so the stage is already logged when the hook throws or removes the
        // stage from its viewport.
        if (onRender)
            onRender();
    }

    Camera* seenCamera = nullptr;
    Scene* seenScene = nullptr;
    const ZylEngine::Tools::ValueMap* seenSettings = nullptr;
    std::function<void()> onRender;

private:
    RecordingTest::CallLog mLog;
    std::string mName;
};

class ViewportTest : public ::testing::Test {
protected:
    // The members used here are declared further down but are all constructed before this body
    // runs. The node's z of 5 gives the view matrix a value that a test can recognise.
    ViewportTest()
    {
        cameraNode->setPosition(Vector3(0.0f, 0.0f, 5.0f));
        cameraNode->addRenderable(camera);
        scene->addSceneNode(cameraNode);
        viewport->setCamera(camera);
    }

    RefPointer<LoggingStage> addStage(const std::string& name, int order)
    {
        RefPointer<LoggingStage> stage(new LoggingStage(log, name));
        viewport->addRenderingStage(stage, order);
        return stage;
    }

    /// The stage, target-prepare and clear calls of one viewport render.
    Calls frame()
    {
        // Empties the log first, so the result covers this one render and not the set-up or an
        // earlier frame.
        renderer.clearCalls();
        viewport->render(renderer);
        Calls kept;
        for (const std::string& call : renderer.calls()) {
            // With a start of 0, rfind can match only at the beginning, which makes it a prefix
            // test. Log lines with other prefixes are dropped.
            if (call.rfind("stage ", 0) == 0 || call.rfind("prepare ", 0) == 0 || call.rfind("clear", 0) == 0 ||
                call.rfind("setClearColor", 0) == 0)
                kept.push_back(call);
        }
        return kept;
    }

    // Declared before everything taken from it or used with it. Destruction runs in reverse, so
    // viewport, node, camera and scene go before the environment.
    RecordingTest::RecordingEnvironment env;
    RecordingTest::RecordingRenderer& renderer = env.renderer();
    RecordingTest::CallLog log = renderer.log();
    RefPointer<Scene> scene{new Scene()};
    RefPointer<Camera> camera{new Camera()};
    RefPointer<SceneNode> cameraNode{new SceneNode()};
    RefPointer<Viewport> viewport{new Viewport()};
};

TEST_F(ViewportTest, NewViewportDefaults)
{
    // Uses a new viewport because the fixture has already given its own one a camera.
    EXPECT_EQ(RefPointer<Viewport>(new Viewport())->getCamera(), nullptr);
    EXPECT_TRUE(viewport->getEnabled());
    EXPECT_TRUE(viewport->getAutoRedraw());
    EXPECT_TRUE(viewport->getClearTargets());
    EXPECT_EQ(viewport->getClearFlags(), 7);
    EXPECT_EQ(viewport->getClearColor(), Color(0.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_TRUE(viewport->getSceneSettings().empty());
}

TEST_F(ViewportTest, StagesRenderByOrderAfterEveryTargetWasCleared)
{
    // Added out of order on purpose: "first" goes in second but draws first, and the two stages of
    // order 10 keep the order in which they were added.
    RefPointer<LoggingStage> late = addStage("late", 10);
    addStage("first", 0);
    addStage("later", 10);
    viewport->setClearColor(Color(0.0f, 0.5f, 1.0f, 1.0f));
    // Differs from the default of 7, so "clear(3)" below shows that the value set here is used.
    viewport->setClearFlags(3);
    viewport->setSceneSetting("bloomstrength", 2.0f);
    renderer.setShadowMapEnabled(0, true);
    renderer.setShadowMapEnabled(1, true);

    EXPECT_EQ(frame(), (Calls{"setClearColor(0,0.5,1,1)", "prepare first", "clear(3)", "setClearColor(0,0.5,1,1)",
                              "prepare late", "clear(3)", "setClearColor(0,0.5,1,1)", "prepare later", "clear(3)",
                              "stage first", "stage late", "stage later"}));
    EXPECT_EQ(late->seenCamera, camera.get());
    EXPECT_EQ(late->seenScene, scene.get());
    EXPECT_EQ(late->seenSettings, &viewport->getSceneSettings());
    EXPECT_EQ(renderer.getSceneSettings(), nullptr);
    // Both were switched on before the frame, so false means that the render switched them off.
    EXPECT_FALSE(renderer.getShadowMapEnabled(0));
    EXPECT_FALSE(renderer.getShadowMapEnabled(1));
    // The camera was prepared: the view looks from z = 5.
    EXPECT_EQ(renderer.getTransform(TransformView)(3, 2), -5.0f);

    viewport->setClearTargets(false);
    EXPECT_EQ(frame(), (Calls{"stage first", "stage late", "stage later"}));
}

TEST_F(ViewportTest, NothingIsClearedOrDrawnWithoutACameraInAScene)
{
    addStage("only", 0);
    struct Case {
        const char* name;
        std::function<void()> arrange;
    };
    const Case cases[] = {
        {"no camera", [this] { viewport->setCamera(nullptr); }},
        {"disabled", [this] { viewport->setEnabled(false); }},
        {"camera on no node", [this] { cameraNode->removeRenderable(camera); }},
        {"node in no scene", [this] { scene->removeSceneNode(cameraNode); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new viewport undoes the setCamera or setEnabled of the case before. Camera and node
        // are shared by all cases, so the links that a case cut are joined again below. The
        // arrange functions reach the new viewport because they go through the fixture's member.
        RefPointer<Viewport> fresh(new Viewport());
        viewport = fresh;
        viewport->setCamera(camera);
        addStage("only", 0);
        if (!camera->getOwner())
            cameraNode->addRenderable(camera);
        if (cameraNode->getScene() != scene.get())
            scene->addSceneNode(cameraNode);
        c.arrange();
        renderer.clearCalls();
        viewport->render(renderer);
        EXPECT_TRUE(renderer.calls().empty());
        EXPECT_EQ(renderer.getSceneSettings(), nullptr);
    }
}

TEST_F(ViewportTest, WithoutAutoRedrawDrawsOnlyWhenFlaggedDirty)
{
    addStage("only", 0);
    viewport->setClearTargets(false);
    viewport->setAutoRedraw(false);
    // The first frame draws without a call to flagDirty and uses the flag up, so the second one
    // draws nothing.
    EXPECT_EQ(frame(), (Calls{"stage only"}));
    EXPECT_EQ(frame(), Calls{});
    viewport->flagDirty();
    EXPECT_EQ(frame(), (Calls{"stage only"}));
    EXPECT_EQ(frame(), Calls{});
}

TEST_F(ViewportTest, StageListOperations)
{
    viewport->setClearTargets(false);
    RefPointer<LoggingStage> twice = addStage("twice", 1);
    addStage("other", 0);
    // The same stage now has two entries, with orders 1 and 2, and is drawn and resized once for
    // each.
    viewport->addRenderingStage(twice, 2);
    EXPECT_EQ(frame(), (Calls{"stage other", "stage twice", "stage twice"}));

    renderer.clearCalls();
    viewport->resizeRenderTargets(64, 32);
    EXPECT_EQ(renderer.calls(), (Calls{"resize other 64x32", "resize twice 64x32", "resize twice 64x32"}));

    // Each call takes out one entry, not all entries of the stage. Of the three calls in this test
    // the last finds none and changes nothing.
    viewport->removeRenderingStage(twice);
    EXPECT_EQ(frame(), (Calls{"stage other", "stage twice"}));
    viewport->removeRenderingStage(twice);
    viewport->removeRenderingStage(twice);
    EXPECT_EQ(frame(), (Calls{"stage other"}));
    // Only the local pointer still holds the stage, so the viewport has given back what it held.
    EXPECT_EQ(twice->getReferenceCount(), 1u);

    viewport->clearRenderingStages();
    EXPECT_EQ(frame(), Calls{});
}

TEST_F(ViewportTest, StageChangingTheStageListWhileDrawingTakesEffectNextFrame)
{
    viewport->setClearTargets(false);
    RefPointer<LoggingStage> first = addStage("first", 0);
    addStage("second", 1);
    // A plain pointer, because a counted one captured in the stage's own hook would make the stage
    // keep itself alive.
    LoggingStage* raw = first.get();
    first->onRender = [this, raw] {
        viewport->removeRenderingStage(raw);
        viewport->clearRenderingStages();
        addStage("added", 2);
    };
    // Drops the test's own reference, so the hook removes the stage from the viewport's list while
    // nothing in the test holds it.
    first.release();
    // The frame finishes with the stages it began with: "second" still draws although the list was
    // cleared before its turn, and "added" waits for the next frame.
    EXPECT_EQ(frame(), (Calls{"stage first", "stage second"}));
    EXPECT_EQ(frame(), (Calls{"stage added"}));
}

TEST_F(ViewportTest, AStageErrorLeavesNoSceneSettingsBehind)
{
    RefPointer<LoggingStage> failing = addStage("failing", 0);
    failing->onRender = [] { throw ZylEngine::Exception("stage failed"); };
    EXPECT_THROW(viewport->render(renderer), ZylEngine::Exception);
    // The pointer leads into the viewport's own settings, so it must be reset on the error path as
    // well, or it could outlive the viewport.
    EXPECT_EQ(renderer.getSceneSettings(), nullptr);
}

} // namespace
