/*
 * Carries three corners by value from the ear clipping in SplineFontGlyph to its drawing, which
 * scales and moves them.
 */
#pragma once

#include "ZylEngine/Math/Vector2.h"

namespace ZylGraphics {

/// One triangle of a spline-font glyph.
class GlyphTriangle {
public:
    GlyphTriangle() = default;
    GlyphTriangle(const ZylEngine::Math::Vector2& a, const ZylEngine::Math::Vector2& b,
                  const ZylEngine::Math::Vector2& c)
        : a(a), b(b), c(c) {}

    // Corner order matters: SplineFontGlyph::insideTriangle expects a, b, c counter-clockwise.
    ZylEngine::Math::Vector2 a;
    ZylEngine::Math::Vector2 b;
    ZylEngine::Math::Vector2 c;
};

} // namespace ZylGraphics
