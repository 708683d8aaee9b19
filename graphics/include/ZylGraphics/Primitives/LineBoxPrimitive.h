#pragma once

#include "ZylEngine/Math/AABB.h"
#include "ZylEngine/Math/Color.h"
#include "ZylGraphics/Primitives/SimpleRenderable.h"

namespace ZylGraphics {

/// The twelve edges of a box as coloured lines.
class LineBoxPrimitive : public SimpleRenderable {
public:
    LineBoxPrimitive();
    LineBoxPrimitive(const LineBoxPrimitive& other) = default;
    LineBoxPrimitive& operator=(const LineBoxPrimitive& other) = default;
    ~LineBoxPrimitive() override;

    /// Replaces the lines with the box's 24 corners in the colour, which is kept.
    void build(const ZylEngine::Math::AABB& box, const ZylEngine::Math::Color& colour);
    const ZylEngine::Math::Color& getColour() const { return colour; }

private:
    ZylEngine::Math::Color colour;
};

} // namespace ZylGraphics
