/*
 * Feeds the shader the sine of the engine's run time, a value swinging between -1 and 1; the
 * renderer is not consulted.
 */
#include "ZylGraphics/Shading/SineTimeProgramParamProvider.h"

#include "ZylEngine/Core.h"
#include "ZylEngine/Math/MathFunctions.h"
#include "ZylGraphics/Render/Program.h"
#include "ZylGraphics/Render/Renderer.h"

namespace ZylGraphics {

void SineTimeProgramParamProvider::setParameter(Renderer& renderer, Program& program, int index)
{
    program.setFloat(index, ZylEngine::Math::sin(ZylEngine::Core::Get().getRunTime()));
}

} // namespace ZylGraphics
