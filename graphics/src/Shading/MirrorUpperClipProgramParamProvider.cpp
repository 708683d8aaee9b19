/*
 * Copies the renderer's upper mirror clip value into a float parameter of the program whenever
 * setParameter is called.
 */
#include "ZylGraphics/Shading/MirrorUpperClipProgramParamProvider.h"

#include "ZylGraphics/Render/Program.h"
#include "ZylGraphics/Render/Renderer.h"

namespace ZylGraphics {

void MirrorUpperClipProgramParamProvider::setParameter(Renderer& renderer, Program& program, int index)
{
    program.setFloat(index, renderer.getMirrorUpperClip());
}

} // namespace ZylGraphics
