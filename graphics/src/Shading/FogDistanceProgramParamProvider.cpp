/*
 * Passes the renderer's fog distance to a shader program as one float, read at the time of the
 * call.
 */
#include "ZylGraphics/Shading/FogDistanceProgramParamProvider.h"

#include "ZylGraphics/Render/Program.h"
#include "ZylGraphics/Render/Renderer.h"

namespace ZylGraphics {

void FogDistanceProgramParamProvider::setParameter(Renderer& renderer, Program& program, int index)
{
    program.setFloat(index, renderer.getFogDistance());
}

} // namespace ZylGraphics
