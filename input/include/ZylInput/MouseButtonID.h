#pragma once
// Mouse buttons by index: the mouse device names them "Left Button", "Right Button" and
// "Center Button" and uses these values as their element ids.

#include <cstdint>

namespace ZylInput {

enum MouseButtonID : int32_t {
    MOUSE_LEFT_BUTTON = 0,
    MOUSE_RIGHT_BUTTON = 1,
    MOUSE_CENTER_BUTTON = 2
};

} // namespace ZylInput
