/*
 * Passes the renderer's water fog distance to the shader as a float, reading it anew at each call.
 */
#include "ZylGraphics/Shading/WaterFogDistanceProgramParamProvider.h"

#include "ZylGraphics/Render/Program.h"
#include "ZylGraphics/Render/Renderer.h"

namespace ZylGraphics {

void WaterFogDistanceProgramParamProvider::setParameter(Renderer& renderer, Program& program, int index)
{
    program.setFloat(index, renderer.getWaterFogDistance());
}

} // namespace ZylGraphics
