#pragma once

#include "ZylEngine/Base/RefCounted.h"

namespace ZylGraphics {

/// What a draw is shaded with: the renderer holds the current one. The full material (shader,
/// values, textures, techniques) builds on this class.
class Material : public virtual ZylEngine::Base::RefCounted {
public:
    ~Material() override = default;
};

} // namespace ZylGraphics
