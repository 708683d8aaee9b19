/*
 * Writes the renderer's current projection transform to a program's matrix parameter, fetched anew
 * on each call.
 */
#include "ZylGraphics/Shading/ProjProgramParamProvider.h"

#include "ZylGraphics/Render/Program.h"
#include "ZylGraphics/Render/Renderer.h"

namespace ZylGraphics {

void ProjProgramParamProvider::setParameter(Renderer& renderer, Program& program, int index)
{
    program.setMatrix4(index, renderer.getTransform(TransformProjection));
}

} // namespace ZylGraphics
