/*
 * Draws the renderables that a camera sees into the stage's target. They are gathered into a
 * batch, which is then rendered with the opaque, translucent and per-object light choices made at
 * construction. A camera given to the constructor replaces the viewport's and brings its own
 * scene, and if that camera has no scene the stage draws nothing.
 */
#include "ZylGraphics/Scene/SortedObjectRenderStage.h"

#include "ZylGraphics/Render/Renderer.h"
#include "ZylGraphics/Scene/Camera.h"
#include "ZylGraphics/Scene/RenderBatch.h"
#include "ZylGraphics/Scene/Scene.h"
#include "StageHelpers.h"

namespace ZylGraphics {

SortedObjectRenderStage::SortedObjectRenderStage(RenderTarget* target, bool drawOpaque, bool drawTranslucent,
                                                 bool perObjectLights, const std::string& techniqueOverride,
                                                 Camera* camera)
    : RenderStage(target), mDrawTranslucent(drawTranslucent), mDrawOpaque(drawOpaque),
      mPerObjectLights(perObjectLights), mTechniqueOverride(techniqueOverride), mCamera(camera)
{
}

SortedObjectRenderStage::~SortedObjectRenderStage() = default;

void SortedObjectRenderStage::render(Renderer& renderer, Camera& viewCamera, Scene& viewScene)
{
    Camera* camera = &viewCamera;
    Scene* scene = &viewScene;
    if (mCamera) {
        camera = mCamera.get();
        scene = camera->getScene();
        if (!scene)
            return;
    }

    camera->prepare(renderer);
    prepareTarget(renderer);
    renderer.clearLights();
    renderer.setEnvironmentSettings(scene->getEnvironmentSettings());
    if (!mTechniqueOverride.empty())
        renderer.setTechniqueOverride(mTechniqueOverride);

    // The first flag empties the technique override when the scope ends, so the next stage does
    // not inherit it; the second leaves mirror mode alone.
    StageRendererReset reset(renderer, true, false);
    RenderBatch batch;
    scene->batchRenderablesInCamera(*camera, batch);
    batch.render(renderer, *camera, mDrawOpaque, mDrawTranslucent, mPerObjectLights);
}

} // namespace ZylGraphics
