/*
 * Passes the renderer's current iteration number to an integer program parameter, read afresh
 * whenever setParameter runs.
 */
#include "ZylGraphics/Shading/IterationParamProvider.h"

#include "ZylGraphics/Render/Program.h"
#include "ZylGraphics/Render/Renderer.h"

namespace ZylGraphics {

void IterationParamProvider::setParameter(Renderer& renderer, Program& program, int index)
{
    program.setInt(index, renderer.getRenderIteration());
}

} // namespace ZylGraphics
