/*
 * Sends the renderer's per-light enabled values to a program as an integer array of fixed length
 * Renderer::MaxLights.
 */
#include "ZylGraphics/Shading/LightEnabledProgramParamProvider.h"

#include "ZylGraphics/Render/Program.h"
#include "ZylGraphics/Render/Renderer.h"

namespace ZylGraphics {

void LightEnabledProgramParamProvider::setParameter(Renderer& renderer, Program& program, int index)
{
    program.setIntArray(index, Renderer::MaxLights, renderer.getLightEnabledArray());
}

} // namespace ZylGraphics
