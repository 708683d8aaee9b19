/*
 * Passes the renderer's shadow light position for cascade mCascade to the shader as a
 * three-component vector at index.
 */
#include "ZylGraphics/Shading/ShadowLightPositionParamProvider.h"

#include "ZylGraphics/Render/Program.h"
#include "ZylGraphics/Render/Renderer.h"

namespace ZylGraphics {

void ShadowLightPositionParamProvider::setParameter(Renderer& renderer, Program& program, int index)
{
    program.setVector3(index, renderer.getShadowLightPosition(mCascade));
}

} // namespace ZylGraphics
