#pragma once

#include <string>

#include "ZylEngine/Tools/Variant.h"

namespace ZylGraphics {

/// A named parameter of a shader with its default value (None when none). Options is the
/// editor type text.
struct ShaderParameterEntry {
    ZylEngine::Tools::Variant defaultValue;
    std::string name;
    std::string options;
    std::string title;
    bool editable = true;
};

} // namespace ZylGraphics
