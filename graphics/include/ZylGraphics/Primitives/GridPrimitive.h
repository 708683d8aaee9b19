#pragma once

#include "ZylGraphics/Primitives/SimpleRenderable.h"

namespace ZylGraphics {

/// A grid of coloured lines in the plane y = 0.
class GridPrimitive : public SimpleRenderable {
public:
    GridPrimitive();
    GridPrimitive(const GridPrimitive& other) = default;
    GridPrimitive& operator=(const GridPrimitive& other) = default;
    ~GridPrimitive() override;

    /// Replaces the mesh: 2 hx + 1 lines parallel to Z and 2 hz + 1 parallel to X; every majorInterval-th line takes
    /// the major colour, the centre lines the centre colour.
    void build(int hx, int hz, float spacing, int majorInterval, const ZylEngine::Math::Color& minorColour,
               const ZylEngine::Math::Color& majorColour, const ZylEngine::Math::Color& centreColour);
};

} // namespace ZylGraphics
