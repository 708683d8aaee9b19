/*
 * Sends the renderer's combined view-projection transform as one matrix, so the shader need not
 * multiply the two itself.
 */
#include "ZylGraphics/Shading/ViewProjProgramParamProvider.h"

#include "ZylGraphics/Render/Program.h"
#include "ZylGraphics/Render/Renderer.h"

namespace ZylGraphics {

void ViewProjProgramParamProvider::setParameter(Renderer& renderer, Program& program, int index)
{
    program.setMatrix4(index, renderer.getTransform(TransformViewProjection));
}

} // namespace ZylGraphics
