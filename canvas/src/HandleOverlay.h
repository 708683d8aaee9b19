#pragma once
// The editing overlay the spline and the polygon share: control polygons, curve previews,
// tapering stems from control handles and a marker of four discs per handle.

#include <array>
#include <string>
#include <vector>

#include "ZylInterface/Spline2D.h"

namespace ZylInterface {

struct HandleOverlayLook {
    struct Pen {
        ZylEngine::Math::Color colour;
        float multiplier;
        float offset;
    };
    /// Control polygon (two pens), curve (two), stems (two).
    std::array<Pen, 6> pens;
    /// Added to half the handle's size for the four discs of a marker.
    std::array<float, 4> radii;
    /// Whether a left handle that ends its segment still gets a stem (of zero length).
    bool stemFromLastLeftHandle = true;
};

/// Appends the overlay of the shape's handles; the selected ones get a blue outer disc.
void buildHandleOverlay(const Spline2D& shape, const HandleOverlayLook& look, const std::vector<std::string>& selected,
                        RenderOperationList& out);

} // namespace ZylInterface
