/*
 * Writes the renderer's combined model-view-projection transform to a matrix parameter, sparing
 * the program the matrix products.
 */
#include "ZylGraphics/Shading/ModelViewProjProgramParamProvider.h"

#include "ZylGraphics/Render/Program.h"
#include "ZylGraphics/Render/Renderer.h"

namespace ZylGraphics {

void ModelViewProjProgramParamProvider::setParameter(Renderer& renderer, Program& program, int index)
{
    program.setMatrix4(index, renderer.getTransform(TransformModelViewProjection));
}

} // namespace ZylGraphics
