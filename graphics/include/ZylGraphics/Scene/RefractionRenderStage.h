#pragma once

#include "ZylEngine/Tools/RefPointer.h"
#include "ZylGraphics/Scene/RenderStage.h"

namespace ZylGraphics {

class Camera;

/// Draws the opaque renderables below a clip height of 10, unmirrored, for refractions.
class RefractionRenderStage : public RenderStage {
public:
    explicit RefractionRenderStage(RenderTarget* target);
    ~RefractionRenderStage() override;

    void render(Renderer& renderer, Camera& camera, Scene& scene) override;

    Camera* getStageCamera() const { return mCamera.get(); }

private:
    ZylEngine::Tools::RefPointer<Camera> mCamera;
};

} // namespace ZylGraphics
