/*
 * Sends the renderer's diffuse light array to a program parameter, with the vector count fixed at
 * Renderer::MaxLights.
 */
#include "ZylGraphics/Shading/LightDiffuseProgramParamProvider.h"

#include "ZylGraphics/Render/Program.h"
#include "ZylGraphics/Render/Renderer.h"

namespace ZylGraphics {

void LightDiffuseProgramParamProvider::setParameter(Renderer& renderer, Program& program, int index)
{
    program.setVector3Array(index, Renderer::MaxLights, renderer.getLightDiffuseArray());
}

} // namespace ZylGraphics
