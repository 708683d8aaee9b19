/*
 * Copies the fog colour that the renderer holds at the time of the call into the given program
 * parameter.
 */
#include "ZylGraphics/Shading/FogColorProgramParamProvider.h"

#include "ZylGraphics/Render/Program.h"
#include "ZylGraphics/Render/Renderer.h"

namespace ZylGraphics {

void FogColorProgramParamProvider::setParameter(Renderer& renderer, Program& program, int index)
{
    program.setColor(index, renderer.getFogColor());
}

} // namespace ZylGraphics
