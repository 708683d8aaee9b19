/*
 * Passes the renderer's wind value to the shader as a single float, read at each call.
 */
#include "ZylGraphics/Shading/WindProgramParamProvider.h"

#include "ZylGraphics/Render/Program.h"
#include "ZylGraphics/Render/Renderer.h"

namespace ZylGraphics {

void WindProgramParamProvider::setParameter(Renderer& renderer, Program& program, int index)
{
    program.setFloat(index, renderer.getWind());
}

} // namespace ZylGraphics
