/*
 * Sends the renderer's ambient light array to a program parameter as Renderer::MaxLights vectors,
 * however many lights are on.
 */
#include "ZylGraphics/Shading/LightAmbientProgramParamProvider.h"

#include "ZylGraphics/Render/Program.h"
#include "ZylGraphics/Render/Renderer.h"

namespace ZylGraphics {

void LightAmbientProgramParamProvider::setParameter(Renderer& renderer, Program& program, int index)
{
    program.setVector3Array(index, Renderer::MaxLights, renderer.getLightAmbientArray());
}

} // namespace ZylGraphics
