/*
 * Sends the renderer's light ranges to a program parameter as a float array of fixed length
 * Renderer::MaxLights.
 */
#include "ZylGraphics/Shading/LightRangeProgramParamProvider.h"

#include "ZylGraphics/Render/Program.h"
#include "ZylGraphics/Render/Renderer.h"

namespace ZylGraphics {

void LightRangeProgramParamProvider::setParameter(Renderer& renderer, Program& program, int index)
{
    program.setFloatArray(index, Renderer::MaxLights, renderer.getLightRangeArray());
}

} // namespace ZylGraphics
