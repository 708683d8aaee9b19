/*
 * Binds null as target 0 with the other slots unbound and a null depth buffer, then sets a camera
 * rectangle of the display mode's size.
 */
#include "ZylGraphics/Render/PrimaryRenderTarget.h"

#include "ZylEngine/Math/Rectangle.h"
#include "ZylGraphics/Render/Renderer.h"

namespace ZylGraphics {

void PrimaryRenderTarget::prepareRenderTargets(Renderer& renderer)
{
    renderer.setRenderTarget(0, nullptr, 0, true);
    renderer.setDepthBuffer(nullptr);
    ZylEngine::Math::Rectangle rectangle;
    rectangle.setSize(float(renderer.getDisplayMode().width), float(renderer.getDisplayMode().height));
    renderer.setCamera(rectangle);
}

} // namespace ZylGraphics
