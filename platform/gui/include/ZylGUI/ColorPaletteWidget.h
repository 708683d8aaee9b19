/*
 * Declares a widget that shows a list of colours as swatches and remembers one selected colour.
 * The selection is held as a colour, apart from the swatch list, so changing one leaves the other
 * alone.
 */
#pragma once

#include <string>
#include <vector>

#include "ZylGUI/WidgetClass.h"

namespace ZylGUI {

/// A grid of colour swatches.
class ColorPaletteWidget : public Widget {
public:
    ZYL_GUI_WIDGET_CLASS(ColorPaletteWidget)

    void clearColors() { mColors.clear(); }
    void addColor(const Color& color, const std::string& name, const std::string& tooltip);
    void setOrientation(int orientation) { mOrientation = orientation; }
    void setIndicateSelection(bool indicate) { mIndicate = indicate; }
    // Accepts a colour that no swatch has, without a check. Clearing the swatches does not reset
    // it either.
    void setSelectionByColor(const Color& color) { mSelection = color; }
    void setColorSwatchSize(const Vector2& size) { mSwatch = size; }
    Color getSelectedColor() const { return mSelection; }
    size_t getColorCount() const { return mColors.size(); }
    /// Swatch rectangles relative to the client area.
    std::vector<Rectangle> layoutSwatches() const;
    int getIndicatedIndex() const;

    void onDraw(ZylGraphics::Brush& brush) override;
    void onClicked(const Vector2& position) override;

private:
    struct Swatch {
        Color color;
        std::string name, tooltip;
    };
    std::vector<Swatch> mColors;
    // Opaque white until a selection is made, so getSelectedColor has a result even with no
    // swatches.
    Color mSelection{1.0f, 1.0f, 1.0f, 1.0f};
    Vector2 mSwatch{16.0f, 16.0f};
    int mOrientation = 0;
    bool mIndicate = false;
};

} // namespace ZylGUI
