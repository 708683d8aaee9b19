#pragma once

#include <string>

#include "ZylEngine/Tools/RefPointer.h"
#include "ZylGraphics/Render/Texture.h"

namespace ZylGraphics {

/// A named texture of a shader with its default texture (null when none).
struct ShaderTextureEntry {
    ZylEngine::Tools::RefPointer<Texture> defaultTexture;
    std::string name;
    std::string title;
    bool editable = true;
};

} // namespace ZylGraphics
