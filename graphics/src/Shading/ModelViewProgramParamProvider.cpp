/*
 * Writes the renderer's combined model-view transform to a matrix parameter, so the program need
 * not multiply the two.
 */
#include "ZylGraphics/Shading/ModelViewProgramParamProvider.h"

#include "ZylGraphics/Render/Program.h"
#include "ZylGraphics/Render/Renderer.h"

namespace ZylGraphics {

void ModelViewProgramParamProvider::setParameter(Renderer& renderer, Program& program, int index)
{
    program.setMatrix4(index, renderer.getTransform(TransformModelView));
}

} // namespace ZylGraphics
