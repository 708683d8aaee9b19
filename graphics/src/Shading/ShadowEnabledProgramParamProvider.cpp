/*
 * Tells the shader, as a bool at index, whether the renderer has the shadow map of cascade
 * mCascade enabled.
 */
#include "ZylGraphics/Shading/ShadowEnabledProgramParamProvider.h"

#include "ZylGraphics/Render/Program.h"
#include "ZylGraphics/Render/Renderer.h"

namespace ZylGraphics {

void ShadowEnabledProgramParamProvider::setParameter(Renderer& renderer, Program& program, int index)
{
    program.setBool(index, renderer.getShadowMapEnabled(mCascade));
}

} // namespace ZylGraphics
