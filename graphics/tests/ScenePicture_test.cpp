/*
 * These tests run whole frames from the render queue through a viewport and its two stages down to
 * a renderer that records its calls as text. The fixture fills a scene with four cubes, and
 * frame() turns the recorded calls back into cube names in drawing order. It can do so because
 * each cube has a vertex buffer of its own, registered by name when the cube is added. The tests
 * then move a cube or disable parts of the setup and compare what was drawn.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "ZylGraphics/Mesh/MeshInstance.h"
#include "ZylGraphics/Render/PrimaryRenderTarget.h"
#include "ZylGraphics/Render/RenderQueue.h"
#include "ZylGraphics/Scene/Camera.h"
#include "ZylGraphics/Scene/Scene.h"
#include "ZylGraphics/Scene/SceneNode.h"
#include "ZylGraphics/Scene/SortedObjectRenderStage.h"
#include "ZylGraphics/Scene/Viewport.h"
#include "ZylGraphics/Shading/Material.h"
#include "support/MeshFixtures.h"
#include "support/RecordingRenderer.h"

using namespace ZylGraphics;
using ZylEngine::Math::Vector3;
using ZylEngine::Tools::RefPointer;
using Names = std::vector<std::string>;

namespace {

/// A whole frame through the render queue: a camera at (0, 0, 5) looking down -Z, cubes drawn
/// by mesh instances, and a viewport with an opaque and a translucent sorted-object stage.
class ScenePictureTest : public ::testing::Test {
protected:
    ScenePictureTest()
    {
        cameraNode->setPosition(Vector3(0, 0, 5));
        cameraNode->addRenderable(camera);
        scene->addSceneNode(cameraNode);

        // From the camera at z = 5 the opaque cubes are 5 and about 8.1 away, and the glass ones 3
        // and about 6.1. Opaque cubes go from near to far and glass from far to near, so the
        // expected order differs from the order of adding within the glass pair.
        cube = addCube("cube", Vector3(0, 0, 0), 1.0f);
        addCube("far cube", Vector3(1, 0, -3), 1.0f);
        addCube("near glass", Vector3(0, 0, 2), 0.5f);
        addCube("far glass", Vector3(-1, 0, -1), 0.5f);

        RefPointer<PrimaryRenderTarget> target(new PrimaryRenderTarget());
        viewport->setCamera(camera);
        // One stage takes the opaque objects and the other the translucent ones. The opaque stage
        // must draw first, so that glass blends over what lies behind it.
        viewport->addRenderingStage(new SortedObjectRenderStage(target, true, false, true, "", nullptr), 4);
        viewport->addRenderingStage(new SortedObjectRenderStage(target, false, true, true, "", nullptr), 5);
        queue->addListener(viewport, 1000);
    }

    /// A cube on a root node of its own; opacity below 1 makes it translucent.
    SceneNode* addCube(const std::string& name, const Vector3& position, float opacity)
    {
        std::vector<StageTest::FixtureVertex> vertices;
        std::vector<uint16_t> indices;
        StageTest::makeCube(1.0f, vertices, indices);
        RefPointer<MeshLOD> lod = StageTest::makeFixtureLOD(vertices, indices);
        // The buffer's description is the key by which frame() finds the cube again, so cubes must
        // not share a buffer.
        names[RecordingTest::describe(lod->getVertexBuffer())] = name;

        RefPointer<MeshInstance> instance(new MeshInstance());
        instance->setMesh(StageTest::makeFixtureMesh({lod}));
        instance->setMaterial(material);
        RefPointer<SceneNode> node(new SceneNode());
        node->setPosition(position);
        node->setOpacity(opacity);
        node->addRenderable(instance);
        scene->addSceneNode(node);
        // The plain pointer stays valid because the scene holds the node; removing the node from
        // the scene could leave it dangling.
        return node.get();
    }

    /// Runs one frame; answers the cubes drawn, in drawing order.
    Names frame()
    {
        // Calls from set-up and earlier frames would otherwise be read as part of this one.
        renderer.clearCalls();
        queue->process(renderer);
        const std::vector<std::string>& calls = renderer.calls();
        EXPECT_EQ(calls.front(), "begin");
        EXPECT_EQ(calls.back(), "end");
        Names drawn;
        std::string bound;
        bool cleared = false;
        for (const std::string& call : calls) {
            if (call == "clear(7)")
                cleared = true;
            // The prefix "setVertexBuffer(" is 16 characters long, and the closing bracket makes
            // 17, so what remains is the bare description of the buffer. rfind with position 0
            // tests the start of the string alone.
            if (call.rfind("setVertexBuffer(", 0) == 0)
                bound = call.substr(16, call.size() - 17);
            if (call.rfind("render(", 0) == 0) {
                EXPECT_TRUE(cleared) << "drawn before the target was cleared";
                // A draw counts for the buffer bound last. An unregistered buffer appears under
                // its raw description, so an unexpected draw shows up in the comparison instead of
                // being skipped.
                drawn.push_back(names.count(bound) ? names[bound] : bound);
            }
        }
        return drawn;
    }

    // Members are built in the order of declaration, and renderer refers into env, so env has to
    // stay above it.
    RecordingTest::RecordingEnvironment env;
    RecordingTest::RecordingRenderer& renderer = env.renderer();
    RefPointer<RenderQueue> queue{new RenderQueue()};
    RefPointer<Scene> scene{new Scene()};
    RefPointer<Camera> camera{new Camera()};
    RefPointer<SceneNode> cameraNode{new SceneNode()};
    RefPointer<Viewport> viewport{new Viewport()};
    RefPointer<Material> material{new Material()};
    std::map<std::string, std::string> names;
    SceneNode* cube = nullptr;
};

TEST_F(ScenePictureTest, OpaqueCubesFrontToBackThenTranslucentOnesBackToFront)
{
    EXPECT_EQ(frame(), (Names{"cube", "far cube", "far glass", "near glass"}));
    EXPECT_EQ(renderer.getMaterial(), material.get());
    // After the frame the renderer must no longer point to any scene settings, although the last
    // material stays set.
    EXPECT_EQ(renderer.getSceneSettings(), nullptr);
}

TEST_F(ScenePictureTest, CubeBehindTheCameraIsNotDrawn)
{
    // The camera looks down -Z from z = 5, so z = 10 is behind it. Moving the cube back checks
    // that being culled in one frame does not carry over to the next.
    cube->setPosition(Vector3(0, 0, 10));
    EXPECT_EQ(frame(), (Names{"far cube", "far glass", "near glass"}));
    cube->setPosition(Vector3(0, 0, 0));
    EXPECT_EQ(frame(), (Names{"cube", "far cube", "far glass", "near glass"}));
}

TEST_F(ScenePictureTest, ViewportThatCannotDrawLeavesTheFrameEmpty)
{
    // The steps build on one another: the second enables the viewport again before taking the
    // camera's node out, and the third puts the node back before clearing the camera. Reordering
    // them would mix two causes in one case.
    const std::pair<const char*, std::function<void()>> arrangements[] = {
        {"disabled", [this] { viewport->setEnabled(false); }},
        {"camera not in the scene", [this] { viewport->setEnabled(true); scene->removeSceneNode(cameraNode); }},
        {"no camera", [this] { scene->addSceneNode(cameraNode); viewport->setCamera(nullptr); }},
    };
    for (const auto& [name, arrange] : arrangements) {
        SCOPED_TRACE(name);
        arrange();
        renderer.clearCalls();
        queue->process(renderer);
        // The full call list is compared because frame() would return an empty list even if the
        // target had been cleared.
        EXPECT_EQ(renderer.calls(), (std::vector<std::string>{"begin", "end"}));
    }
}

} // namespace
