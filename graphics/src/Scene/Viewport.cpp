/*
 * Draws one camera's scene by running a list of rendering stages, grouped by an order number.
 * Callers set the camera, settings and stages first, then call render(), which passes each stage
 * the same renderer, camera and scene. Clearing, resizing and drawing all work on the flat copy of
 * the stage lists that orderedStages() builds.
 */
#include "ZylGraphics/Scene/Viewport.h"

#include "ZylEngine/Exception.h"
#include "ZylGraphics/Render/Renderer.h"
#include "ZylGraphics/Scene/Camera.h"
#include "ZylGraphics/Scene/Scene.h"

namespace ZylGraphics {

using ZylEngine::Tools::RefPointer;

Viewport::Viewport() = default;

Viewport::~Viewport() = default;

void Viewport::setCamera(Camera* camera) { mCamera = camera; }

Camera* Viewport::getCamera() const { return mCamera.get(); }

void Viewport::setSceneSetting(const std::string& name, const ZylEngine::Tools::Variant& value)
{
    mSceneSettings[name] = value;
}

void Viewport::addRenderingStage(RenderStage* stage, int order) { mStages[order].emplace_back(stage); }

// Takes out the first match only, so a stage added twice needs two calls. The return right after
// the erase matters, because the erase invalidates the iterator.
void Viewport::removeRenderingStage(RenderStage* stage)
{
    for (auto& [order, stages] : mStages) {
        for (auto it = stages.begin(); it != stages.end(); ++it) {
            if (it->get() == stage) {
                stages.erase(it);
                return;
            }
        }
    }
}

void Viewport::clearRenderingStages() { mStages.clear(); }

// Stages that share an order number keep the sequence in which they were added.
std::vector<RefPointer<RenderStage>> Viewport::orderedStages() const
{
    std::vector<RefPointer<RenderStage>> stages;
    for (const auto& [order, list] : mStages)
        stages.insert(stages.end(), list.begin(), list.end());
    return stages;
}

void Viewport::clearRenderTargets(Renderer& renderer)
{
    for (const RefPointer<RenderStage>& stage : orderedStages())
        stage->clearTargets(renderer, mClearColor, mClearFlags);
}

void Viewport::resizeRenderTargets(int width, int height)
{
    for (const RefPointer<RenderStage>& stage : orderedStages())
        stage->resizeTargets(width, height);
}

void Viewport::render(Renderer& renderer)
{
    if (!mCamera)
        return;
    // Keep the camera alive even if a stage replaces it.
    RefPointer<Camera> camera = mCamera;
    Scene* scene = nullptr;
    try {
        // A camera that throws here counts as having no scene, so the frame is skipped.
        scene = camera->getScene();
    } catch (const ZylEngine::Exception&) {
        scene = nullptr;
    }
    if (!mEnabled || !scene)
        return;
    // Without automatic redraw, a frame is drawn only while the viewport is marked dirty.
    if (!mAutoRedraw && !mDirty)
        return;
    RefPointer<Scene> sceneHold(scene);

    // Stages run from a snapshot, so one that adds or removes stages does not break the walk.
    const std::vector<RefPointer<RenderStage>> stages = orderedStages();
    // All targets are cleared before the first stage draws; clearing between stages could wipe a
    // target they share.
    if (mClearTargets) {
        for (const RefPointer<RenderStage>& stage : stages)
            stage->clearTargets(renderer, mClearColor, mClearFlags);
    }
    renderer.setShadowMapEnabled(0, false);
    renderer.setShadowMapEnabled(1, false);
    camera->prepare(renderer);
    renderer.setSceneSettings(&mSceneSettings);
    try {
        for (const RefPointer<RenderStage>& stage : stages)
            stage->render(renderer, *camera, *scene);
    } catch (...) {
        // The settings map must not stay visible to the renderer beyond this call.
        renderer.setSceneSettings(nullptr);
        throw;
    }
    renderer.setSceneSettings(nullptr);
    // Reached only when no stage threw, so a failed frame stays dirty and is tried again.
    mDirty = false;
}

} // namespace ZylGraphics
