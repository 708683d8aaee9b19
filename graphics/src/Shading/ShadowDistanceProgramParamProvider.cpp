/*
 * Hands the shader the renderer's shadow map distance for the cascade in mCascade, as a float at
 * index.
 */
#include "ZylGraphics/Shading/ShadowDistanceProgramParamProvider.h"

#include "ZylGraphics/Render/Program.h"
#include "ZylGraphics/Render/Renderer.h"

namespace ZylGraphics {

void ShadowDistanceProgramParamProvider::setParameter(Renderer& renderer, Program& program, int index)
{
    program.setFloat(index, renderer.getShadowMapDistance(mCascade));
}

} // namespace ZylGraphics
