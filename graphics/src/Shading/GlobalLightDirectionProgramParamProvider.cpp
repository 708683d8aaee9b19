/*
 * Sends the global light's direction to a shader program as a three-part vector, just as the
 * renderer returns it.
 */
#include "ZylGraphics/Shading/GlobalLightDirectionProgramParamProvider.h"

#include "ZylGraphics/Render/Program.h"
#include "ZylGraphics/Render/Renderer.h"

namespace ZylGraphics {

void GlobalLightDirectionProgramParamProvider::setParameter(Renderer& renderer, Program& program, int index)
{
    program.setVector3(index, renderer.getGlobalLightDirection());
}

} // namespace ZylGraphics
