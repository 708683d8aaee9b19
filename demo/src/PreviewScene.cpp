// The character preview scene shared by the creation state and the gallery.
#include "PreviewScene.h"

#include "DemoSupport.h"
#include "SerkalaCharacterDemo/SerkalaCharacterDemo.h"
#include "ZylGraphics/Render/PrimaryRenderTarget.h"
#include "ZylGraphics/Render/Projection.h"
#include "ZylGraphics/Scene/SceneEnvironmentSettings.h"
#include "ZylGraphics/Scene/ShadowRenderStage.h"
#include "ZylGraphics/Scene/SortedObjectRenderStage.h"

namespace SerkalaCharacterDemo {

using ZylEngine::Math::Color;
using ZylEngine::Math::Vector2;
using ZylEngine::Math::Vector3;
using ZylEngine::Tools::RefPointer;

// Builds a lit scene holding only a camera node, and a viewport that looks through that camera,
// and hands all four back through the caller's reference pointers. The order matters: the scene
// makes the node, the node takes the camera, and the viewport needs the camera. Each pointer is
// overwritten, and characters are left for the caller to add.
void createPreviewScene(RefPointer<ZylGraphics::Scene>& scene, RefPointer<ZylGraphics::SceneNode>& cameraNode,
                        RefPointer<ZylGraphics::Camera>& camera, RefPointer<ZylGraphics::Viewport>& viewport)
{
    scene = new ZylGraphics::Scene();
    cameraNode = scene->createSceneNode();
    scene->addSceneNode(cameraNode.get());
    ZylGraphics::SceneEnvironmentSettings* environment = scene->getEnvironmentSettings();
    Vector3 direction(1.0f, -0.5f, -1.0f);
    // Scales the vector to length 1: its length is 1.5, so it becomes about (0.67, -0.33, -0.67).
    direction.normalize();
    environment->globalLightDirection = direction;
    environment->globalLightAmbient = Color(0.3f, 0.3f, 0.3f, 1.0f);
    environment->globalLightDiffuse = Color(0.95f, 0.95f, 0.95f, 1.0f);
    environment->fogColor = Color(1.0f, 1.0f, 1.0f, 1.0f);
    environment->fogDistance = 70000.0f;
    environment->waterHeight = -5000.0f;
    camera = new ZylGraphics::Camera(nullptr);
    const Vector2 display = displaySize();
    // A zero height would divide by zero; the projection then keeps the ratio it has. 1920 x 1080
    // gives about 1.78, read once, so a later resize does not reach this camera.
    if (display.x > 0.0f && display.y > 0.0f)
        camera->getProjection()->setAspectRatio(display.x / display.y);
    camera->getProjection()->setZNear(0.5f);
    cameraNode->addRenderable(camera.get());
    viewport = new ZylGraphics::Viewport();
    viewport->setCamera(camera.get());
    viewport->setClearColor(Color(0.0f, 0.0f, 0.0f, 1.0f));
    viewport->setClearFlags(6);
    RefPointer<ZylGraphics::PrimaryRenderTarget> target(new ZylGraphics::PrimaryRenderTarget());
    // Read only while the viewport is built: a later change of the setting needs a new viewport.
    if (SerkalaCharacterDemo::Get().getShadowsEnabled())
        viewport->addRenderingStage(new ZylGraphics::ShadowRenderStage("Shadow", 2048, 8, 1, 4), 1);
    // Both sorted stages share one target and differ in their first two flags, which are swapped,
    // and in the final number.
    viewport->addRenderingStage(new ZylGraphics::SortedObjectRenderStage(target.get(), true, false, true, "", nullptr), 4);
    viewport->addRenderingStage(new ZylGraphics::SortedObjectRenderStage(target.get(), false, true, true, "", nullptr), 5);
}

} // namespace SerkalaCharacterDemo
