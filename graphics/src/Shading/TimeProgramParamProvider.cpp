/*
 * Feeds the shader the engine's run time as a float, taken from Core rather than from the
 * renderer.
 */
#include "ZylGraphics/Shading/TimeProgramParamProvider.h"

#include "ZylEngine/Core.h"
#include "ZylGraphics/Render/Program.h"
#include "ZylGraphics/Render/Renderer.h"

namespace ZylGraphics {

void TimeProgramParamProvider::setParameter(Renderer& renderer, Program& program, int index)
{
    program.setFloat(index, ZylEngine::Core::Get().getRunTime());
}

} // namespace ZylGraphics
