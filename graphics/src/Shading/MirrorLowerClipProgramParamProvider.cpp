/*
 * Copies the renderer's lower mirror clip value into a float parameter of the program whenever
 * setParameter is called.
 */
#include "ZylGraphics/Shading/MirrorLowerClipProgramParamProvider.h"

#include "ZylGraphics/Render/Program.h"
#include "ZylGraphics/Render/Renderer.h"

namespace ZylGraphics {

void MirrorLowerClipProgramParamProvider::setParameter(Renderer& renderer, Program& program, int index)
{
    program.setFloat(index, renderer.getMirrorLowerClip());
}

} // namespace ZylGraphics
