/*
 * Rendering this stage only prepares its target, if it has one; camera and scene are ignored.
 */
#include "ZylGraphics/Scene/OverlayRenderStage.h"

namespace ZylGraphics {

OverlayRenderStage::OverlayRenderStage(RenderTarget* target) : RenderStage(target) {}

OverlayRenderStage::~OverlayRenderStage() = default;

void OverlayRenderStage::render(Renderer& renderer, Camera&, Scene&) { prepareTarget(renderer); }

} // namespace ZylGraphics
