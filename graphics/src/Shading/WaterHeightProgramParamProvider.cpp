/*
 * Passes the renderer's water height to the shader as a single float, read at each call.
 */
#include "ZylGraphics/Shading/WaterHeightProgramParamProvider.h"

#include "ZylGraphics/Render/Program.h"
#include "ZylGraphics/Render/Renderer.h"

namespace ZylGraphics {

void WaterHeightProgramParamProvider::setParameter(Renderer& renderer, Program& program, int index)
{
    program.setFloat(index, renderer.getWaterHeight());
}

} // namespace ZylGraphics
