/*
 * Common base of the render stages: it holds an optional target and passes resize, clear and
 * prepare calls on to it. Without a target these calls do nothing, so whatever was bound before
 * stays bound.
 */
#include "ZylGraphics/Scene/RenderStage.h"

#include "ZylGraphics/Render/Renderer.h"

namespace ZylGraphics {

RenderStage::RenderStage(RenderTarget* target) : mTarget(target) {}

RenderStage::~RenderStage() = default;

void RenderStage::resizeTargets(int width, int height)
{
    if (mTarget)
        mTarget->resize(width, height);
}

void RenderStage::clearTargets(Renderer& renderer, const ZylEngine::Math::Color& color, int flags)
{
    if (mTarget)
        mTarget->clear(renderer, color, flags);
}

void RenderStage::prepareTarget(Renderer& renderer)
{
    if (mTarget)
        mTarget->prepareRenderTargets(renderer);
}

} // namespace ZylGraphics
