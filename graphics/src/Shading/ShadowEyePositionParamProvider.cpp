/*
 * Passes the renderer's shadow eye position for cascade mCascade to the shader as a
 * three-component vector at index.
 */
#include "ZylGraphics/Shading/ShadowEyePositionParamProvider.h"

#include "ZylGraphics/Render/Program.h"
#include "ZylGraphics/Render/Renderer.h"

namespace ZylGraphics {

void ShadowEyePositionParamProvider::setParameter(Renderer& renderer, Program& program, int index)
{
    program.setVector3(index, renderer.getShadowEyePosition(mCascade));
}

} // namespace ZylGraphics
