#pragma once

#include "ZylInterface/FixedElement.h"

namespace ZylInterface {

/// A fixed reference grid centred on the origin: a line every 30 units out to 1440 both ways,
/// brighter every 4 and 16 lines and brightest through the origin, stroked with the element's
/// line style. No handles, values or document keys of its own.
class Grid2D : public FixedElement {
public:
    static constexpr int HalfLineCount = 48;
    static constexpr float Spacing = 30.0f;

    Grid2D() = default;
    Grid2D(const Grid2D& other) = default;
    Grid2D& operator=(const Grid2D& other) = default;
    ~Grid2D() override = default;

    static std::string getClassNameStatic() { return "ZylInterface.Grid2D"; }
    std::string getClassName() const override { return getClassNameStatic(); }
    static void* factory(const ZylEngine::Tools::ValueMap& values);

    /// The alpha of line i (0 through the origin).
    static float getLineAlpha(int i);

protected:
    void onBuildRenderOperations(const LineStyleMap& lineStyles, LineStyle* defaultLineStyle,
                                 const FillStyleMap& fillStyles, FillStyle* defaultFillStyle,
                                 CanvasResourceProvider* provider) override;
    bool onClearHandles() override { return true; }
};

} // namespace ZylInterface
