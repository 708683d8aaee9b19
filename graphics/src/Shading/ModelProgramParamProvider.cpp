/*
 * Writes the renderer's current model transform to a program's matrix parameter, fetched anew on
 * each call.
 */
#include "ZylGraphics/Shading/ModelProgramParamProvider.h"

#include "ZylGraphics/Render/Program.h"
#include "ZylGraphics/Render/Renderer.h"

namespace ZylGraphics {

void ModelProgramParamProvider::setParameter(Renderer& renderer, Program& program, int index)
{
    program.setMatrix4(index, renderer.getTransform(TransformModel));
}

} // namespace ZylGraphics
