#pragma once

#include <string>

#include "ZylEngine/Tools/RefPointer.h"
#include "ZylGraphics/Render/RenderState.h"

namespace ZylGraphics {

/// A named render state of a shader.
struct ShaderRenderStateEntry {
    ZylEngine::Tools::RefPointer<RenderState> state;
    std::string name;
};

} // namespace ZylGraphics
