/*
 * Gives a shader program the eye position, which is the position part of the renderer's inverse
 * view matrix.
 */
#include "ZylGraphics/Shading/EyePosProgramParamProvider.h"

#include "ZylGraphics/Render/Program.h"
#include "ZylGraphics/Render/Renderer.h"

namespace ZylGraphics {

void EyePosProgramParamProvider::setParameter(Renderer& renderer, Program& program, int index)
{
    program.setVector3(index, renderer.getTransform(TransformInverseView).getPosition());
}

} // namespace ZylGraphics
