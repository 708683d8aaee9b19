#pragma once

#include "ZylEngine/Tools/RefPointer.h"
#include "ZylGraphics/Scene/RenderStage.h"

namespace ZylGraphics {

class Camera;

/// Draws the opaque renderables mirrored in the plane y = 0, clipped to what lies above the
/// water, for reflections.
class ReflectionRenderStage : public RenderStage {
public:
    explicit ReflectionRenderStage(RenderTarget* target);
    ~ReflectionRenderStage() override;

    void render(Renderer& renderer, Camera& camera, Scene& scene) override;

    Camera* getStageCamera() const { return mCamera.get(); }

private:
    ZylEngine::Tools::RefPointer<Camera> mCamera;
};

} // namespace ZylGraphics
