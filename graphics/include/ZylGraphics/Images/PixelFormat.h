#pragma once

#include <cstdint>

namespace ZylGraphics {

/// Pixel formats shared by images, textures and the renderer. For the byte formats the name
/// lists the channels in their order in memory (`BGRA8` is blue, green, red, alpha). Formats
/// without a CPU layout (pixel size 0) are texture and render-target formats only.
enum class PixelFormat : int32_t {
    Unknown = 0,
    Default = 1,
    ARGB8 = 2,
    Format3 = 3,
    RGBA8 = 4,
    RGB8 = 5,
    RGBA16 = 6,
    RGBA32 = 7,
    BGRA8 = 8,
    BGR8 = 9,
    RGBA32F = 10,
    Format11 = 11,
    RGBA16B = 12,
    RGBA16F = 13,
    RGB16 = 14,
    RGB32 = 15,
    R32F = 16,
    R16F = 17,
    A8 = 18,
    A2R10G10B10 = 19,
    DXT1 = 20,
    DXT2 = 21,
    DXT3 = 22,
    DXT4 = 23,
    DXT5 = 24,
    D24X8 = 25,
};

} // namespace ZylGraphics
