/*
 * Pins down what a camera culls, what it hands to the renderer and how it maps between world and
 * screen. The culling test runs a table of boxes against freshly placed cameras, then tries
 * spheres, moved shapes and a flat box. The screen test depends on order: prepare() comes before
 * the transforms are read back from the recording renderer, and the fixed view matrix comes last
 * because it overrides the placement used before it. The last test covers a camera without a scene
 * node, whose calls must throw with an exact message.
 */
#include <gtest/gtest.h>

#include "support/RecordingRenderer.h"
#include "support/SceneSupport.h"
#include "ZylEngine/Exception.h"
#include "ZylGraphics/Render/PerspectiveProjection.h"
#include "ZylGraphics/Scene/Camera.h"
#include "ZylGraphics/Scene/Scene.h"

using namespace ZylGraphics;
using namespace ZylEngine::Math;
using ZylEngine::Tools::RefPointer;
using SceneTest::PlacedCamera;

namespace {

// The second argument is half the edge length: half 0.5 around z = 4 spans z from 3.5 to 4.5,
// which is how the table gets a box crossing the near plane.
AABB boxAround(const Vector3& center, float half)
{
    return AABB(center - Vector3(half, half, half), center + Vector3(half, half, half));
}

} // namespace

TEST(CameraTest, FrustumVisibility)
{
    // Cameras at (0, 0, 5) look down -Z with z near 1.
    struct Case {
        const char* name;
        // Zero means no far limit, so the box a million units away still counts as visible in that
        // row.
        float zFar;
        AABB box;
        bool visible;
    } boxes[] = {
        {"the origin", 1000.0f, boxAround(Vector3(), 0.5f), true},
        {"behind the camera", 1000.0f, boxAround(Vector3(0.0f, 0.0f, 10.0f), 0.5f), false},
        {"far to the left", 1000.0f, boxAround(Vector3(-100.0f, 0.0f, 0.0f), 0.5f), false},
        {"above", 1000.0f, boxAround(Vector3(0.0f, 100.0f, 0.0f), 0.5f), false},
        {"beyond z far", 1000.0f, boxAround(Vector3(0.0f, 0.0f, -2000.0f), 0.5f), false},
        {"straddling the near plane", 1000.0f, boxAround(Vector3(0.0f, 0.0f, 4.0f), 0.5f), true},
        {"any distance with z far 0", 0.0f, boxAround(Vector3(0.0f, 0.0f, -1.0e6f), 0.5f), true},
        {"an empty box", 1000.0f, AABB(), false},
    };
    for (const Case& c : boxes) {
        SCOPED_TRACE(c.name);
        PlacedCamera eye(Vector3(0.0f, 0.0f, 5.0f), c.zFar);
        EXPECT_EQ(eye.camera->getFrustum().isVisible(c.box), c.visible);
    }

    PlacedCamera eye(Vector3(0.0f, 0.0f, 5.0f));
    const Frustum& frustum = eye.camera->getFrustum();
    // Near plane at z = 4: a sphere reaching over it by less than its radius is visible.
    EXPECT_TRUE(frustum.isVisible(Sphere(Vector3(0.0f, 0.0f, 4.5f), 1.0f)));
    // This sphere spans z from 5 to 7. Its centre lies 2 behind the plane at z = 4, more than its
    // radius, so no part reaches the visible side.
    EXPECT_FALSE(frustum.isVisible(Sphere(Vector3(0.0f, 0.0f, 6.0f), 1.0f)));
    // The matrix places shapes in the world before the test. The same box at the origin is visible
    // in the table, so only the move to z = 10 can hide it here.
    Matrix back(true);
    back.setPosition(Vector3(0.0f, 0.0f, 10.0f));
    EXPECT_FALSE(frustum.isVisible(Sphere(Vector3(), 1.0f), back));
    EXPECT_FALSE(frustum.isVisible(boxAround(Vector3(), 0.5f), back));

    // A box of no size lying exactly on the near plane counts as visible.
    PlacedCamera atOrigin(Vector3(), 1000.0f);
    // Minimum and maximum are equal, yet this is not the empty box of the table, which must stay
    // invisible. Its distance to the plane is exactly zero, so the comparison has to include
    // equality.
    const AABB onPlane(Vector3(0.0f, 0.0f, -1.0f), Vector3(0.0f, 0.0f, -1.0f));
    EXPECT_TRUE(atOrigin.camera->getFrustum().isVisible(onPlane));
}

TEST(CameraTest, PrepareScreenPositionsAndRays)
{
    RecordingTest::RecordingEnvironment env;
    PlacedCamera eye(Vector3(0.0f, 0.0f, 5.0f));
    eye.camera->prepare(env.renderer());

    // The expected value comes from the camera's own projection, so this shows that the matrix is
    // passed on unchanged, not that its numbers are right.
    Matrix expectedProjection;
    eye.camera->getProjection()->getProjectionMatrix(expectedProjection);
    EXPECT_EQ(env.renderer().getTransform(TransformProjection), expectedProjection);
    // The view transform is the inverse of the placement: a camera at z = 5 shifts the world by
    // -5.
    EXPECT_EQ(env.renderer().getTransform(TransformView).getPosition(), Vector3(0.0f, 0.0f, -5.0f));
    EXPECT_EQ(eye.camera->getFrustum().getViewPos(), Vector3(0.0f, 0.0f, 5.0f));

    Vector2 p;
    // Screen positions are fractions with 0.5 as the middle. y grows downwards, so a point up and
    // to the right gets a larger x and a smaller y.
    EXPECT_TRUE(eye.camera->getScreenPosition(Vector3(), p));
    EXPECT_FLOAT_EQ(p.x, 0.5f);
    EXPECT_FLOAT_EQ(p.y, 0.5f);
    EXPECT_TRUE(eye.camera->getScreenPosition(Vector3(1.0f, 1.0f, 0.0f), p));
    EXPECT_GT(p.x, 0.5f);
    EXPECT_LT(p.y, 0.5f);

    Rectangle r;
    EXPECT_TRUE(eye.camera->getScreenPosition(boxAround(Vector3(), 1.0f), r));
    EXPECT_LT(r.left, 0.5f);
    EXPECT_GT(r.right, 0.5f);
    EXPECT_LT(r.top, 0.5f);
    EXPECT_GT(r.bottom, 0.5f);
    // A box around the camera answers at once with the start rectangle.
    EXPECT_TRUE(eye.camera->getScreenPosition(boxAround(Vector3(0.0f, 0.0f, 5.0f), 1.0f), r));
    // Left lies beyond right and top beyond bottom, so a true result does not promise an ordinary
    // rectangle.
    EXPECT_EQ(r.left, 1.0f);
    EXPECT_EQ(r.right, 0.0f);
    EXPECT_EQ(r.top, 1.0f);
    EXPECT_EQ(r.bottom, 0.0f);

    // 320 of 640 and 240 of 480 is the middle of the screen, so the ray must follow the view axis.
    const Ray ray = eye.camera->castScreenRay(640.0f, 480.0f, 320.0f, 240.0f);
    EXPECT_EQ(ray.origin, Vector3(0.0f, 0.0f, 5.0f));
    EXPECT_NEAR(ray.direction.x, 0.0f, 1e-6f);
    EXPECT_NEAR(ray.direction.y, 0.0f, 1e-6f);
    EXPECT_NEAR(ray.direction.z, -1.0f, 1e-6f);

    // A fixed view matrix replaces the node's placement.
    Matrix fixed(true);
    // The matrix is given as a placement in the world, not as an inverse: z = 50 comes back as
    // view position +50.
    fixed.setPosition(Vector3(0.0f, 0.0f, 50.0f));
    eye.camera->setFixedViewMatrix(fixed);
    // Moving the node afterwards makes the check meaningful, since a camera still following it
    // would report x = 7.
    eye.node->setPosition(Vector3(7.0f, 0.0f, 0.0f));
    eye.camera->prepare(env.renderer());
    EXPECT_EQ(eye.camera->getFrustum().getViewPos(), Vector3(0.0f, 0.0f, 50.0f));
}

TEST(CameraTest, UnattachedCameraThrows)
{
    RefPointer<Camera> camera(new Camera());
    const std::string parentMessage =
        "ERROR: Camera::getParentSceneNode was called on a camera that is not attached to a scene node.";
    // Returns the message as text so a failed comparison shows what was thrown. A call that does
    // not throw yields "no exception", which matches no expected message.
    auto messageOf = [](auto&& call) {
        try {
            call();
        } catch (const ZylEngine::Exception& e) {
            return e.getMessage();
        }
        return std::string("no exception");
    };
    Matrix m;
    EXPECT_EQ(messageOf([&] { camera->getViewMatrix(m); }), parentMessage);
    EXPECT_EQ(messageOf([&] { camera->getParentSceneNode(); }), parentMessage);
    EXPECT_EQ(messageOf([&] { camera->castScreenRay(10.0f, 10.0f, 5.0f, 5.0f); }), parentMessage);
    EXPECT_EQ(messageOf([&] { camera->getScene(); }),
              "ERROR: Camera::getScene was called on a camera that is not attached to a scene node.");
    EXPECT_TRUE(camera->hasRenderFlag("camera"));

    // The default projection is a perspective one reaching 500000.
    ASSERT_NE(camera->getProjection(), nullptr);
    EXPECT_EQ(camera->getProjection()->getZFar(), 500000.0f);

    RefPointer<Scene> scene(new Scene());
    // Braces are needed: with round brackets this line would declare a function instead of a
    // camera.
    PlacedCamera eye{Vector3()};
    scene->addSceneNode(eye.node);
    EXPECT_EQ(eye.camera->getScene(), scene.get());
}
