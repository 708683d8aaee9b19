#pragma once

#include "ZylEngine/Base/RefCounted.h"
#include "ZylGraphics/Render/RenderEnums.h"

namespace ZylGraphics {

/// How a texture is sampled. A new device sampler state filters linearly, repeats and uses
/// mipmaps.
class SamplerState : public ZylEngine::Base::RefCounted {
public:
    ~SamplerState() override = default;

    virtual void setFilter(TextureFilterMode mode) = 0;
    virtual void setAddressMode(TextureAddressMode mode) = 0;
    virtual void setMipmaps(bool enabled) = 0;
};

} // namespace ZylGraphics
