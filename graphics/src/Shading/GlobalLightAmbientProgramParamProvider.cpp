/*
 * Passes the ambient colour of the global light from the renderer's current state to the given
 * program parameter.
 */
#include "ZylGraphics/Shading/GlobalLightAmbientProgramParamProvider.h"

#include "ZylGraphics/Render/Program.h"
#include "ZylGraphics/Render/Renderer.h"

namespace ZylGraphics {

void GlobalLightAmbientProgramParamProvider::setParameter(Renderer& renderer, Program& program, int index)
{
    program.setColor(index, renderer.getGlobalLightAmbient());
}

} // namespace ZylGraphics
