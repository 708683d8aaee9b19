/*
 * Passes the renderer's original eye position, which it keeps under its own getter, to a vector
 * parameter.
 */
#include "ZylGraphics/Shading/OriginalEyePositionParamProvider.h"

#include "ZylGraphics/Render/Program.h"
#include "ZylGraphics/Render/Renderer.h"

namespace ZylGraphics {

void OriginalEyePositionParamProvider::setParameter(Renderer& renderer, Program& program, int index)
{
    program.setVector3(index, renderer.getOriginalEyePosition());
}

} // namespace ZylGraphics
