#pragma once

#include "ZylEngine/Math/Color.h"
#include "ZylGraphics/Primitives/SimpleRenderable.h"

namespace Serkala {

/// The frame of a slot grid: corner posts, bars between the slots and an optional back panel,
/// one buffer pair and one draw (48-byte vertices: position, normal, texture coordinate, colour).
class ProceduralInventoryExpansionGeometry : public ZylGraphics::SimpleRenderable {
public:
    ProceduralInventoryExpansionGeometry();

    /// Vertices and indices of a frame of columns × rows slots, with or without a panel.
    static long vertexCount(int columns, int rows, bool panel);
    static long indexCount(int columns, int rows, bool panel);

    /// Rebuilds the frame; lengths in world units. Throws `ZylEngine::Exception` for a grid
    /// whose frame passes 16-bit indices.
    void build(int columns, int rows, float columnPitch, float rowPitch, float barThickness, float barDepth,
               float cornerSide, float cornerDepth, const ZylEngine::Math::Color& barColour,
               const ZylEngine::Math::Color& cornerColour, const ZylEngine::Math::Color& panelColour);
};

/// The block an inventory group stands on, with a band around its middle.
class ProceduralInventoryExpansionBaseGeometry : public ZylGraphics::SimpleRenderable {
public:
    ProceduralInventoryExpansionBaseGeometry();

    void build(float width, float height, float depth, const ZylEngine::Math::Color& blockColour,
               const ZylEngine::Math::Color& bandColour);
};

} // namespace Serkala
