#pragma once

#include "ZylEngine/Math/Rectangle.h"

namespace ZylGraphics {

/// Where one character sits in a font's atlas and how it is placed on a line.
class Glyph {
public:
    Glyph() : xOffset(0.0f), yOffset(0.0f), advance(0.0f) {}
    /// The advance comes before the offsets.
    Glyph(const ZylEngine::Math::Rectangle& area, float advance, float xOffset, float yOffset)
        : area(area), xOffset(xOffset), yOffset(yOffset), advance(advance)
    {
    }
    Glyph(const Glyph&) = default;
    Glyph& operator=(const Glyph&) = default;

    /// The glyph's cell in the atlas texture, in texels.
    ZylEngine::Math::Rectangle area;
    /// Horizontal offset of the cell from the pen position, in pixels.
    float xOffset;
    /// Vertical offset of the cell, added to the font's largest bearing, in pixels.
    float yOffset;
    /// How far the pen moves after the glyph, in pixels.
    float advance;
};

} // namespace ZylGraphics
