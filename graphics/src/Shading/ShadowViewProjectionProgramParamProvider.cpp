/*
 * Gives the shader the shadow light transform of one cascade, as a 4x4 matrix.
 */
#include "ZylGraphics/Shading/ShadowViewProjectionProgramParamProvider.h"

#include "ZylGraphics/Render/Program.h"
#include "ZylGraphics/Render/Renderer.h"

namespace ZylGraphics {

void ShadowViewProjectionProgramParamProvider::setParameter(Renderer& renderer, Program& program, int index)
{
    // Cascade 2 reads TransformShadowLight0 + 2, so these enum values must stay consecutive and in
    // cascade order.
    program.setMatrix4(index, renderer.getTransform(TransformType(TransformShadowLight0 + mCascade)));
}

} // namespace ZylGraphics
