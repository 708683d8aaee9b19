#pragma once

#include <string>

#include "ZylEngine/Tools/RefPointer.h"
#include "ZylGraphics/Render/SamplerState.h"

namespace ZylGraphics {

/// A program sampler of a pass fed from a shader texture, or from the graphics service's
/// scene copy.
struct PassSamplerEntry {
    ZylEngine::Tools::RefPointer<SamplerState> state;
    int textureIndex = -1;
    /// -1 until the pass resolves its indexes against its program.
    int programIndex = -1;
    std::string programSamplerName;
    bool sceneCopy = false;
};

} // namespace ZylGraphics
