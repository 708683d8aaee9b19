/*
 * Passes the renderer's water fog colour to the shader through setColor, reading it anew at each
 * call.
 */
#include "ZylGraphics/Shading/WaterFogColorProgramParamProvider.h"

#include "ZylGraphics/Render/Program.h"
#include "ZylGraphics/Render/Renderer.h"

namespace ZylGraphics {

void WaterFogColorProgramParamProvider::setParameter(Renderer& renderer, Program& program, int index)
{
    program.setColor(index, renderer.getWaterFogColor());
}

} // namespace ZylGraphics
