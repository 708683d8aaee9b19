#pragma once

#include <string>

#include "ZylEngine/Tools/RefPointer.h"
#include "ZylGraphics/Render/SamplerState.h"

namespace ZylGraphics {

/// A named sampler state of a shader.
struct ShaderSamplerStateEntry {
    ZylEngine::Tools::RefPointer<SamplerState> state;
    std::string name;
};

} // namespace ZylGraphics
