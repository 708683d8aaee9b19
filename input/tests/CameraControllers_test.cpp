/*
 * Drives two camera controllers against a live scene and checks where they leave the camera's
 * node. Input reaches them as direct calls followed by tick(), as messages that the input manager
 * turns into bound actions, and as the "Application.OnFrame" broadcast, on which the simple
 * controller ticks itself. Controller state and node are separate: rotating and panning change the
 * controller at once, and the node catches up on a tick. Tests that need no scene pass a null
 * camera and read the controller's own values.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "InputFixture.h"
#include "ZylEngine/Exception.h"
#include "ZylGraphics/Scene/Camera.h"
#include "ZylGraphics/Scene/Scene.h"
#include "ZylGraphics/Scene/SceneNode.h"
#include "ZylInput/SimpleCameraController.h"
#include "ZylInput/ThirdPersonCameraController.h"

using namespace ZylInput;
using ZylEngine::Math::AABB;
using ZylEngine::Math::Vector3;
using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;

namespace {

// Compares per axis, so a failure names the axis. The failure is reported at the line in here, not
// at the caller's.
void expectNear(const Vector3& got, const Vector3& want, float tolerance = 1e-3f)
{
    EXPECT_NEAR(got.x, want.x, tolerance);
    EXPECT_NEAR(got.y, want.y, tolerance);
    EXPECT_NEAR(got.z, want.z, tolerance);
}

// A camera on a node of a scene, and a core with an input manager.
struct CameraTest : ::testing::Test {
    // Declared first and so destroyed last: scene, node and camera are released while the core
    // still exists.
    ZylInputTest::CoreFixture<> fixture;
    InputManager* manager = new InputManager;
    RefPointer<ZylGraphics::Scene> scene{new ZylGraphics::Scene};
    RefPointer<ZylGraphics::SceneNode> node{new ZylGraphics::SceneNode};
    RefPointer<ZylGraphics::Camera> camera{new ZylGraphics::Camera};

    CameraTest()
    {
        // The manager is handed to the core by raw pointer and not deleted here; the tests go on
        // using the pointer.
        fixture.core.addService("InputManager", manager);
        node->addRenderable(camera);
        scene->addSceneNode(node);
    }

    // Feeds the manager directly, so no input device is needed. 1 stands for a held key, 0 for a
    // released one.
    void key(const std::string& element, float value)
    {
        manager->handleMessage(InputMessage(InputMessageType::Button, "Keyboard", element, 0, Variant(value), 0));
    }
    void mouse(const std::string& element, float value)
    {
        manager->handleMessage(InputMessage(InputMessageType::Axis, "Mouse", element, 0, Variant(value), 0));
    }
};

} // namespace

TEST_F(CameraTest, SimpleControllerMovesItsNode)
{
    RefPointer<SimpleCameraController> controller(new SimpleCameraController(camera));
    // tick() returns whether something moved, not whether it did any work.
    EXPECT_FALSE(controller->tick(0.02f)); // nothing held: no movement, the orientation is set
    expectNear(node->getPosition(), Vector3(0, 0, 0));

    controller->setMoveDir(SimpleCameraController::MOVE_FORWARD);
    EXPECT_TRUE(controller->tick(0.02f));
    // Forward is -z, and the speed works out as 30 / 0.02 = 1500 units per second.
    expectNear(node->getPosition(), Vector3(0, 0, -30));
    expectNear(controller->getPosition(), Vector3(0, 0, -30));

    // No stop() in between, so the forward bit is still set.
    controller->setMoveDir(SimpleCameraController::MOVE_BACKWARD);
    EXPECT_TRUE(controller->tick(0.02f)); // opposite bits cancel but count as moved
    expectNear(node->getPosition(), Vector3(0, 0, -30));
    // Clears both move bits. Left set, they would still count as movement and the EXPECT_FALSE
    // below would fail.
    controller->stop();

    controller->setRotateDir(SimpleCameraController::ROTATE_UP);
    // Two seconds in small steps, enough to run into the pitch limit. Looking up makes the pitch
    // negative.
    for (int i = 0; i < 200; ++i)
        controller->tick(0.01f);
    EXPECT_FLOAT_EQ(controller->getPitch(), -90.0f);
    // ROTATE_UP is still set, but at the limit the pitch can't change, so the tick reports no
    // movement.
    EXPECT_FALSE(controller->tick(0.01f));
    // The node must carry the controller's rotation. A pure pitch turns about the x axis, so x and
    // w describe it.
    const auto q = controller->getRotation();
    const auto o = node->getOrientation();
    EXPECT_FLOAT_EQ(q.x, o.x);
    EXPECT_FLOAT_EQ(q.w, o.w);
}

TEST_F(CameraTest, SimpleControllerFollowsFramesAndActions)
{
    RefPointer<SimpleCameraController> controller(new SimpleCameraController(camera));
    controller->registerActions("Camera");
    controller->bindDefaultSignals("Camera");
    EXPECT_EQ(manager->getBindings().size(), 15u);
    // The string given to registerActions becomes the prefix, and so the group, of the action
    // names.
    EXPECT_NE(manager->getAction("Camera.Move Down"), nullptr);

    key("W", 1.0f); // group still disabled: nothing happens
    fixture.messages->broadcastMessage("Application.OnFrame", ValueMap());
    expectNear(node->getPosition(), Vector3(0, 0, 0));

    manager->setGroupEnabled("Camera", true);
    // Sent again because the first press was dropped while the group was disabled.
    key("W", 1.0f);
    fixture.messages->broadcastMessage("Application.OnFrame", ValueMap()); // no "delta": 0.1 s
    // 1500 units per second * 0.1 s = 150.
    expectNear(node->getPosition(), Vector3(0, 0, -150));
    ValueMap frame;
    frame["delta"] = Variant(0.02);
    key("W", 0.0f);
    key("D", 1.0f);
    fixture.messages->broadcastMessage("Application.OnFrame", frame);
    // W was released, so z stays; D adds 1500 * 0.02 = 30 along +x.
    expectNear(node->getPosition(), Vector3(30, 0, -150));
    key("D", 0.0f);

    // Rotating with the right button, panning with the middle one.
    manager->handleMessage(InputMessage(InputMessageType::Button, "Mouse", "Right Button", 1, Variant(1.0f), 0));
    mouse("X Axis", 5.0f);
    // Mouse travel turns one to one with the sign flipped: +5 gives a yaw of -5.
    EXPECT_FLOAT_EQ(controller->getYaw(), -5.0f);
    manager->handleMessage(InputMessage(InputMessageType::Button, "Mouse", "Right Button", 1, Variant(0.0f), 0));
    // Brings the yaw from -5 back to 0, so that the pan below runs exactly along the world x axis.
    controller->rotate(5.0f, 0.0f);
    manager->handleMessage(InputMessage(InputMessageType::Button, "Mouse", "Center Button", 2, Variant(1.0f), 0));
    const Vector3 before = controller->getPosition();
    mouse("X Axis", 5.0f);
    expectNear(controller->getPosition(), before + Vector3(-5, 0, 0));
    expectNear(node->getPosition(), Vector3(30, 0, -150)); // the node only follows ticks
    mouse("Z Axis", 120.0f);
    expectNear(controller->getPosition(), before + Vector3(-5, 0, 120));

    // A destroyed controller's actions stay registered and do nothing.
    controller.release();
    key("W", 1.0f);
    fixture.messages->broadcastMessage("Application.OnFrame", frame);
    expectNear(node->getPosition(), Vector3(30, 0, -150));
    // The manager still broadcasts the key although the action behind it has nothing left to move.
    EXPECT_EQ(fixture.broadcasts->messages.back().name, "Input.Devices.Keyboard.W");
}

// A camera that hangs on no node is an error on tick, while having no camera at all is allowed and
// makes the tick do nothing.
TEST_F(CameraTest, SimpleControllerWithoutNodeThrows)
{
    RefPointer<ZylGraphics::Camera> loose(new ZylGraphics::Camera);
    RefPointer<SimpleCameraController> controller(new SimpleCameraController(loose));
    EXPECT_THROW(controller->tick(0.01f), ZylEngine::Exception);
    controller->setCamera(nullptr);
    EXPECT_NO_THROW(controller->tick(0.01f));
}

TEST_F(CameraTest, ThirdPersonOrbitAndSmoothing)
{
    // distance 10, everything else 0: the camera sits 10 behind the target.
    RefPointer<ThirdPersonCameraController> orbit(
        new ThirdPersonCameraController(camera, Vector3(1, 2, 3), 100.0f, 0.5f, 0, 0, 0, 10.0f));
    // Nothing moves, yet the matrices are set: the target's z of 3 plus the distance of 10 gives
    // 13.
    EXPECT_FALSE(orbit->tick(1.0f));
    expectNear(orbit->getMatrix().transform(Vector3(0, 0, 0)), Vector3(1, 2, 13));
    expectNear(node->getMatrix().transform(Vector3(0, 0, 0)), Vector3(1, 2, 13));

    // tick(0) changes no current value.
    orbit->rotateY(40.0f);
    orbit->tick(0.0f);
    EXPECT_FLOAT_EQ(orbit->getCurrentYaw(), 0.0f);
    orbit->tick(0.01f);
    // rotateY changes the desired yaw; a tick of 0.01 s closes 15% of the gap, so 40 * 0.15 = 6.
    EXPECT_FLOAT_EQ(orbit->getCurrentYaw(), 40.0f * 0.15f);

    orbit->rotateX(120.0f);
    // The desired value is clamped at once, without waiting for a tick.
    EXPECT_FLOAT_EQ(orbit->getDesiredPitch(), 90.0f);
    // Negative zoom moves away: 10 + 500 is cut to the maximum of 100. The opposite zoom below
    // stops at 0.
    orbit->zoom(-500.0f);
    EXPECT_FLOAT_EQ(orbit->getDesiredDistance(), 100.0f);
    orbit->zoom(500.0f);
    EXPECT_FLOAT_EQ(orbit->getDesiredDistance(), 0.0f);
}

TEST(ThirdPersonCamera, YawWrapsHeightClampsBoundsRefuse)
{
    ThirdPersonCameraController wrap(nullptr, Vector3(0, 0, 0), 100.0f, 0.5f, 0, 355.0f);
    wrap.rotateY(15.0f); // desired 370
    // Ends as soon as the current yaw has passed 360 and wrapped to a small value. The limit of
    // 200 steps keeps a missing wrap from hanging the test.
    for (int i = 0; i < 200 && wrap.getCurrentYaw() > 300.0f; ++i)
        wrap.tick(0.01f);
    EXPECT_LT(wrap.getCurrentYaw(), 10.0f);
    // Desired and current yaw must drop by 360 together (370 becomes 10); otherwise smoothing
    // would turn back through nearly a full circle.
    EXPECT_NEAR(wrap.getDesiredYaw(), 10.0f, 1e-3f);
    EXPECT_NEAR(wrap.getDesiredYaw() - wrap.getCurrentYaw(), 370.0f - 360.0f - wrap.getCurrentYaw(), 1e-3f);

    // The last argument, 20, is the ceiling for the height.
    ThirdPersonCameraController raise(nullptr, Vector3(0, 0, 0), 100.0f, 0.5f, 0, 0, 0, 0, 0, 20.0f);
    raise.setMoveDir(ThirdPersonCameraController::MOVE_UP);
    EXPECT_TRUE(raise.tick(0.5f));
    EXPECT_FLOAT_EQ(raise.getDesiredHeight(), 20.0f);

    const AABB box(Vector3(-10, -10, -10), Vector3(10, 10, 10));
    ThirdPersonCameraController bounded(nullptr, Vector3(0, 0, -10), 100.0f, 0.5f, 0, 0, 0, 0, 0, 100, 0, 100, box);
    bounded.setMoveDir(ThirdPersonCameraController::MOVE_FORWARD);
    bounded.tick(0.1f);
    // At speed 100, 0.1 s forward would lead from z = -10 to -20. The step is dropped whole.
    expectNear(bounded.getDesiredPosition(), Vector3(0, 0, -10)); // leaving the box is refused
    bounded.stop();
    bounded.setMoveDir(ThirdPersonCameraController::MOVE_BACKWARD);
    bounded.tick(0.1f);
    expectNear(bounded.getDesiredPosition(), Vector3(0, 0, 0));

    // setPosition moves the current point only; ticks glide it back.
    ThirdPersonCameraController glide(nullptr, Vector3(0, 0, 0));
    glide.setPosition(Vector3(10, 0, 0));
    glide.tick(0.01f);
    // A tick of 0.01 s closes a tenth of the gap of 10 to the desired point, which is still at the
    // origin.
    EXPECT_NEAR(glide.getPosition().x, 9.0f, 1e-4f);
    for (int i = 0; i < 100; ++i)
        glide.tick(0.1f);
    EXPECT_NEAR(glide.getPosition().x, 0.0f, 1e-3f);
}
