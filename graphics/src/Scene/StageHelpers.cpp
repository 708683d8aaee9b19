#include "StageHelpers.h"

#include "ZylGraphics/Scene/Camera.h"
#include "ZylGraphics/Scene/SceneEnvironmentSettings.h"
#include "ZylGraphics/Scene/SceneNode.h"

namespace ZylGraphics {

void applyEnvironmentSettings(Renderer& renderer, const SceneEnvironmentSettings* settings)
{
    if (!settings)
        return;
    renderer.setGlobalLightAmbient(settings->globalLightAmbient);
    renderer.setGlobalLightDiffuse(settings->globalLightDiffuse);
    renderer.setGlobalLightDirection(settings->globalLightDirection);
    renderer.setFogColor(settings->fogColor);
    renderer.setFogDistance(settings->fogDistance);
    renderer.setWaterFogColor(settings->waterFogColor);
    renderer.setWaterFogDistance(settings->waterFogDistance);
    renderer.setWaterHeight(settings->waterHeight);
    renderer.setWind(settings->wind);
}

StageRendererReset::~StageRendererReset()
{
    mRenderer.setMirrorUpperClip(100000.0f);
    mRenderer.setMirrorLowerClip(-100000.0f);
    if (mTechnique)
        mRenderer.setTechniqueOverride(std::string());
    if (mMirror)
        mRenderer.setMirrorMode(false);
}

StageCameraAttachment::StageCameraAttachment(SceneNode& node, Camera& camera) : mNode(node), mCamera(camera)
{
    mNode.addRenderable(&mCamera);
}

StageCameraAttachment::~StageCameraAttachment() { mNode.removeRenderable(&mCamera); }

} // namespace ZylGraphics
