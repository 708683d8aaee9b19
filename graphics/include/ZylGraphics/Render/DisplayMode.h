/*
 * A plain, copyable description of a window mode that can be compared with another.
 */
#pragma once

#include <cstdint>

namespace ZylGraphics {

class DisplayMode {
public:
    DisplayMode() = default;
    DisplayMode(int32_t width, int32_t height, bool fullscreen, int32_t multisamples)
        : width(width), height(height), fullscreen(fullscreen), multisamples(multisamples) {}

    /// Multisampling is not part of the comparison.
    bool operator==(const DisplayMode& o) const
    {
        // A 460 x 480 window with 0 samples equals one with 4, so comparing modes cannot reveal a
        // change in multisampling alone.
        return width == o.width && height == o.height && fullscreen == o.fullscreen;
    }
    bool operator!=(const DisplayMode& o) const { return !(*this == o); }

    int32_t width = 460;
    int32_t height = 480;
    bool fullscreen = false;
    int32_t multisamples = 0;
};

} // namespace ZylGraphics
