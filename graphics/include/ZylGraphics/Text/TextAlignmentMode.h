#pragma once

#include <cstdint>

namespace ZylGraphics {

/// Where lines of text sit in their area. Left, right and centre place them across; centre,
/// top and bottom place them down.
enum TextAlignmentMode : int32_t {
    TextAlignLeft = 0,
    TextAlignRight = 1,
    TextAlignCenter = 2,
    TextAlignTop = 3,
    TextAlignBottom = 4,
};

} // namespace ZylGraphics
