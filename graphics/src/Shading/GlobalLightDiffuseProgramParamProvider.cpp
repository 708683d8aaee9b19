/*
 * Reads the global light's diffuse colour from the renderer at each call and sets it as a colour
 * parameter.
 */
#include "ZylGraphics/Shading/GlobalLightDiffuseProgramParamProvider.h"

#include "ZylGraphics/Render/Program.h"
#include "ZylGraphics/Render/Renderer.h"

namespace ZylGraphics {

void GlobalLightDiffuseProgramParamProvider::setParameter(Renderer& renderer, Program& program, int index)
{
    program.setColor(index, renderer.getGlobalLightDiffuse());
}

} // namespace ZylGraphics
