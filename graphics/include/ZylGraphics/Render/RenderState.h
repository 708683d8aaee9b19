#pragma once

#include "ZylEngine/Base/RefCounted.h"
#include "ZylGraphics/Render/RenderEnums.h"

namespace ZylGraphics {

/// Fixed-function state applied by a pass. A new device render state starts with depth test
/// less-or-equal, alpha test always passing, no blending, back faces culled, depth write on,
/// wireframe off and depth bias 0.
class RenderState : public ZylEngine::Base::RefCounted {
public:
    ~RenderState() override = default;

    virtual void setDepthTest(CompareFunction function) = 0;
    virtual void setAlphaTest(CompareFunction function) = 0;
    virtual void setAlphaTestValue(float value) = 0;
    virtual void setBlendMode(BlendMode mode) = 0;
    virtual void setBlendModeAlpha(BlendMode mode) = 0;
    virtual void setCullMode(CullMode mode) = 0;
    virtual void setDepthBias(int bias) = 0;
    virtual void setDepthWrite(bool enabled) = 0;
    virtual void setWireframe(bool enabled) = 0;
};

} // namespace ZylGraphics
