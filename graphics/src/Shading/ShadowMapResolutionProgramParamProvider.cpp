/*
 * Gives the shader the renderer's shadow map resolution as a float; no cascade is asked for here.
 */
#include "ZylGraphics/Shading/ShadowMapResolutionProgramParamProvider.h"

#include "ZylGraphics/Render/Program.h"
#include "ZylGraphics/Render/Renderer.h"

namespace ZylGraphics {

void ShadowMapResolutionProgramParamProvider::setParameter(Renderer& renderer, Program& program, int index)
{
    program.setFloat(index, renderer.getShadowMapResolution());
}

} // namespace ZylGraphics
