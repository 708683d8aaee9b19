/*
 * Copies the renderer's current opacity into a float parameter of the program at every call.
 */
#include "ZylGraphics/Shading/OpacityProgramParamProvider.h"

#include "ZylGraphics/Render/Program.h"
#include "ZylGraphics/Render/Renderer.h"

namespace ZylGraphics {

void OpacityProgramParamProvider::setParameter(Renderer& renderer, Program& program, int index)
{
    program.setFloat(index, renderer.getOpacity());
}

} // namespace ZylGraphics
