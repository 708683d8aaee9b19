#pragma once

#include "ZylGraphics/Render/Renderer.h"

namespace ZylGraphics {

class Camera;
class SceneNode;

/// Puts the renderer's mirror clips back to +-100000 when a drawing stage ends, also when the
/// drawing throws; optionally empties the technique override and turns mirror mode off.
class StageRendererReset {
public:
    StageRendererReset(Renderer& renderer, bool technique, bool mirror)
        : mRenderer(renderer), mTechnique(technique), mMirror(mirror)
    {
    }
    ~StageRendererReset();
    StageRendererReset(const StageRendererReset&) = delete;
    StageRendererReset& operator=(const StageRendererReset&) = delete;

private:
    Renderer& mRenderer;
    bool mTechnique;
    bool mMirror;
};

/// Hangs a stage's own camera on a node for the length of a scope.
class StageCameraAttachment {
public:
    StageCameraAttachment(SceneNode& node, Camera& camera);
    ~StageCameraAttachment();
    StageCameraAttachment(const StageCameraAttachment&) = delete;
    StageCameraAttachment& operator=(const StageCameraAttachment&) = delete;

private:
    SceneNode& mNode;
    Camera& mCamera;
};

} // namespace ZylGraphics
