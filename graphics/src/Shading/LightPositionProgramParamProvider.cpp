/*
 * Sends the renderer's light positions to a program parameter as a vector array of fixed length
 * Renderer::MaxLights.
 */
#include "ZylGraphics/Shading/LightPositionProgramParamProvider.h"

#include "ZylGraphics/Render/Program.h"
#include "ZylGraphics/Render/Renderer.h"

namespace ZylGraphics {

void LightPositionProgramParamProvider::setParameter(Renderer& renderer, Program& program, int index)
{
    program.setVector3Array(index, Renderer::MaxLights, renderer.getLightPosArray());
}

} // namespace ZylGraphics
