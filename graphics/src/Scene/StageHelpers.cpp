/*
 * Undoes renderer and scene changes at the end of a scope; both helpers keep plain references, so
 * the renderer, node and camera must outlive them.
 */
#include "StageHelpers.h"

#include "ZylGraphics/Scene/Camera.h"
#include "ZylGraphics/Scene/SceneNode.h"

namespace ZylGraphics {

StageRendererReset::~StageRendererReset()
{
    // The clips go back whatever flags were passed.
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
