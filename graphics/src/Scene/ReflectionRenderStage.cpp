/*
 * Draws the scene's opaque renderables vertically mirrored into the stage's target. The stage's
 * own camera borrows the node and projection of the view camera and gets a flipped copy of its
 * view matrix, which must be set before prepare().
 */
#include "ZylGraphics/Scene/ReflectionRenderStage.h"

#include "ZylGraphics/Render/Renderer.h"
#include "ZylGraphics/Scene/Camera.h"
#include "ZylGraphics/Scene/RenderBatch.h"
#include "ZylGraphics/Scene/Scene.h"
#include "ZylGraphics/Scene/SceneNode.h"
#include "StageHelpers.h"

namespace ZylGraphics {

ReflectionRenderStage::ReflectionRenderStage(RenderTarget* target) : RenderStage(target), mCamera(new Camera(nullptr))
{
}

ReflectionRenderStage::~ReflectionRenderStage() = default;

void ReflectionRenderStage::render(Renderer& renderer, Camera& viewCamera, Scene& scene)
{
    SceneNode* node = viewCamera.getParentSceneNode();
    StageCameraAttachment attachment(*node, *mCamera);
    mCamera->getFrustum().setProjection(viewCamera.getProjection());

    ZylEngine::Math::Matrix view;
    viewCamera.getViewMatrix(view);
    ZylEngine::Math::Matrix mirror(true);
    // Turns the identity into a flip of the y axis: (2, 3, 4) becomes (2, -3, 4).
    mirror(1, 1) = -1.0f;
    mCamera->setFixedViewMatrix(view * mirror);

    mCamera->prepare(renderer);
    prepareTarget(renderer);
    renderer.clearLights();
    renderer.setEnvironmentSettings(scene.getEnvironmentSettings());

    StageRendererReset reset(renderer, false, true);
    renderer.setMirrorUpperClip(100000.0f);
    renderer.setMirrorLowerClip(0.0f);
    renderer.setMirrorMode(true);

    RenderBatch batch;
    // Visibility is judged with the view camera, while drawing uses the mirrored one. The batch
    // adds its lights again after clearLights() above.
    scene.batchRenderablesInCamera(viewCamera, batch);
    batch.render(renderer, *mCamera, true, false, false);
}

} // namespace ZylGraphics
