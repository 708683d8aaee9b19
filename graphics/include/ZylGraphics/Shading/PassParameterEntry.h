#pragma once

#include <string>

namespace ZylGraphics {

/// A program constant of a pass fed from a shader parameter.
struct PassParameterEntry {
    int parameterIndex = -1;
    /// -1 until the pass resolves its indexes against its program.
    int programIndex = -1;
    std::string programParameterName;
};

} // namespace ZylGraphics
