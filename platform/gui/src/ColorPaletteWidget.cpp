/*
 * Lays out colour swatches in a grid, lets a click select one, and can frame the swatch that
 * matches the selection. Clicking and drawing both take their rectangles from layoutSwatches,
 * whose entries share their indices with mColors. The selection is kept as a colour rather than an
 * index, so the framed swatch is looked up again by comparing colours on each draw.
 */
#include "ZylGUI/ColorPaletteWidget.h"

#include <algorithm>
#include <cmath>

#include "Style.h"
#include "WidgetDrawing.h"
#include "ZylGUI/GuiManager.h"
#include "ZylGUI/Window.h"
#include "ZylGraphics/Render/Texture.h"

namespace ZylGUI {

using namespace WidgetDrawing;
using ZylGraphics::Brush;
using ZylGraphics::Font;
using ZylGraphics::Texture;

ColorPaletteWidget::ColorPaletteWidget(GuiManager* manager) : Widget(manager) {}

void ColorPaletteWidget::addColor(const Color& color, const std::string& name, const std::string& tooltip)
{
    mColors.push_back({color, name, tooltip});
}

// Rectangles are relative to the client area. The negated size tests also reject NaN, which a
// plain "less than 1" would let through.
std::vector<Rectangle> ColorPaletteWidget::layoutSwatches() const
{
    std::vector<Rectangle> out;
    const Rectangle client = getClientRectangle();
    // A swatch of no size would divide by zero: nothing is laid out.
    if (!(mSwatch.x >= 1.0f) || !(mSwatch.y >= 1.0f))
        return out;
    // At least one column and one row, since both serve as divisors below. A client 100 wide with
    // swatches 30 wide gives 3 columns, so index 4 lands in column 1, row 1, at x = 30.
    const int columns = std::max(1, int(client.getWidth() / mSwatch.x));
    const int rows = std::max(1, int(client.getHeight() / mSwatch.y));
    for (size_t i = 0; i < mColors.size(); ++i) {
        int column, row;
        // Orientation 1 fills each column downwards before starting the next; any other value
        // fills row by row.
        if (mOrientation == 1) {
            column = int(i) / rows;
            row = int(i) % rows;
        } else {
            column = int(i) % columns;
            row = int(i) / columns;
        }
        const float x = float(column) * mSwatch.x, y = float(row) * mSwatch.y;
        out.emplace_back(x, y, x + mSwatch.x, y + mSwatch.y);
    }
    return out;
}

int ColorPaletteWidget::getIndicatedIndex() const
{
    // Slightly under half of 1/255, so rounding differences pass while colours one 8-bit step
    // apart stay distinct. Alpha is compared too, and the first match wins among duplicates.
    const float tolerance = 1.0f / 512.0f;
    for (size_t i = 0; i < mColors.size(); ++i) {
        const Color& c = mColors[i].color;
        if (std::fabs(c.r - mSelection.r) <= tolerance && std::fabs(c.g - mSelection.g) <= tolerance &&
            std::fabs(c.b - mSelection.b) <= tolerance && std::fabs(c.a - mSelection.a) <= tolerance)
            return int(i);
    }
    return -1;
}

void ColorPaletteWidget::onClicked(const Vector2& position)
{
    // The full cell reacts, including the one-pixel margin that drawing leaves around the fill.
    // With no swatches laid out, a click does nothing.
    const std::vector<Rectangle> swatches = layoutSwatches();
    for (size_t i = 0; i < swatches.size(); ++i)
        if (swatches[i].pointInside(position)) {
            mSelection = mColors[i].color;
            doCallback(ValueList{Variant(mSelection)}, "Default");
            return;
        }
}

void ColorPaletteWidget::onDraw(Brush& brush)
{
    Theme* theme = getRenderTheme();
    if (mBorderVisible)
        Style::panel(brush, theme, getScreenRectangle(), mBorder, isEffectivelyEnabled() ? 1.0f : 0.5f);
    const Rectangle client = getClientRectangle();
    const std::vector<Rectangle> swatches = layoutSwatches();
    // -1 equals no swatch index, so no frame is drawn when indication is off or nothing matches.
    const int indicated = mIndicate ? getIndicatedIndex() : -1;
    for (size_t i = 0; i < swatches.size(); ++i) {
        Rectangle r = swatches[i];
        // Moves the client-relative cell into display pixels for the brush.
        r.translate(client.left, client.top);
        Rectangle inner = r;
        inner.shrink(1.0f);
        Style::fill(brush, inner, stateColor(mColors[i].color));
        if (int(i) == indicated)
            Style::frame(brush, r, stateColor(Style::color(theme, "Text")), 2.0f);
    }
}

} // namespace ZylGUI
