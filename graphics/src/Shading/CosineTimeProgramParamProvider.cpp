/*
 * Hands a shader program the cosine of the engine's run time, read anew at each call, so the value
 * swings between -1 and 1.
 */
#include "ZylGraphics/Shading/CosineTimeProgramParamProvider.h"

#include "ZylEngine/Core.h"
#include "ZylEngine/Math/MathFunctions.h"
#include "ZylGraphics/Render/Program.h"
#include "ZylGraphics/Render/Renderer.h"

namespace ZylGraphics {

void CosineTimeProgramParamProvider::setParameter(Renderer& renderer, Program& program, int index)
{
    program.setFloat(index, ZylEngine::Math::cos(ZylEngine::Core::Get().getRunTime()));
}

} // namespace ZylGraphics
