/*
 * Sends the renderer's current view transform to the shader as a 4x4 matrix at index.
 */
#include "ZylGraphics/Shading/ViewProgramParamProvider.h"

#include "ZylGraphics/Render/Program.h"
#include "ZylGraphics/Render/Renderer.h"

namespace ZylGraphics {

void ViewProgramParamProvider::setParameter(Renderer& renderer, Program& program, int index)
{
    program.setMatrix4(index, renderer.getTransform(TransformView));
}

} // namespace ZylGraphics
