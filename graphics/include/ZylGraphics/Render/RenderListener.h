#pragma once

#include "ZylEngine/Base/RefCounted.h"

namespace ZylGraphics {

class Renderer;

/// Anything that draws itself once per frame from the render queue.
class RenderListener : public virtual ZylEngine::Base::RefCounted {
public:
    ~RenderListener() override = default;

    virtual void render(Renderer& renderer) = 0;
};

} // namespace ZylGraphics
