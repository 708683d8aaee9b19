#pragma once

#include "ZylGraphics/Scene/RenderStage.h"

namespace ZylGraphics {

/// Only binds its target: render listeners later in the queue draw into it.
class OverlayRenderStage : public RenderStage {
public:
    explicit OverlayRenderStage(RenderTarget* target);
    ~OverlayRenderStage() override;

    void render(Renderer& renderer, Camera& camera, Scene& scene) override;
};

} // namespace ZylGraphics
