/*
 * Supplies the whole inverse view matrix, the same transform from which the eye position provider
 * takes only the position.
 */
#include "ZylGraphics/Shading/InverseViewProgramParamProvider.h"

#include "ZylGraphics/Render/Program.h"
#include "ZylGraphics/Render/Renderer.h"

namespace ZylGraphics {

void InverseViewProgramParamProvider::setParameter(Renderer& renderer, Program& program, int index)
{
    program.setMatrix4(index, renderer.getTransform(TransformInverseView));
}

} // namespace ZylGraphics
