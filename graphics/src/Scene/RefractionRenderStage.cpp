/*
 * Draws the scene's opaque renderables into the stage's target from the view camera's own
 * viewpoint. A private camera takes over the node, projection and unchanged view matrix, so the
 * view camera itself is not reconfigured.
 */
#include "ZylGraphics/Scene/RefractionRenderStage.h"

#include "ZylGraphics/Render/Renderer.h"
#include "ZylGraphics/Scene/Camera.h"
#include "ZylGraphics/Scene/RenderBatch.h"
#include "ZylGraphics/Scene/Scene.h"
#include "ZylGraphics/Scene/SceneNode.h"
#include "StageHelpers.h"

namespace ZylGraphics {

RefractionRenderStage::RefractionRenderStage(RenderTarget* target) : RenderStage(target), mCamera(new Camera(nullptr))
{
}

RefractionRenderStage::~RefractionRenderStage() = default;

void RefractionRenderStage::render(Renderer& renderer, Camera& viewCamera, Scene& scene)
{
    // The view camera must be attached to a node, because the node is dereferenced right away.
    SceneNode* node = viewCamera.getParentSceneNode();
    StageCameraAttachment attachment(*node, *mCamera);
    mCamera->getFrustum().setProjection(viewCamera.getProjection());

    ZylEngine::Math::Matrix view;
    viewCamera.getViewMatrix(view);
    mCamera->setFixedViewMatrix(view);

    mCamera->prepare(renderer);
    prepareTarget(renderer);
    renderer.clearLights();
    renderer.setEnvironmentSettings(scene.getEnvironmentSettings());

    StageRendererReset reset(renderer, false, false);
    renderer.setMirrorUpperClip(10.0f);
    renderer.setMirrorLowerClip(-100000.0f);

    RenderBatch batch;
    scene.batchRenderablesInCamera(viewCamera, batch);
    // Only the opaque list is requested, with one light order for all entries instead of one per
    // object; background and lights are drawn regardless.
    batch.render(renderer, *mCamera, true, false, false);
}

} // namespace ZylGraphics
