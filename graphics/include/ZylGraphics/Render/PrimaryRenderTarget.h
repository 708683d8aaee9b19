#pragma once

#include "ZylGraphics/Render/RenderTarget.h"

namespace ZylGraphics {

/// The window's back buffer, with the window's own depth buffer and a viewport of the current
/// display mode.
class PrimaryRenderTarget : public RenderTarget {
public:
    PrimaryRenderTarget() = default;

    void prepareRenderTargets(Renderer& renderer) override;
    Texture* getTarget() const override { return nullptr; }
    /// The device reset resizes the back buffer; nothing to do here.
    void onResize(int width, int height) override {}
};

} // namespace ZylGraphics
