#include "ZylGUI/ProgressWidget.h"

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

ProgressWidget::ProgressWidget(GuiManager* manager) : Widget(manager) {}

bool ProgressWidget::takesMouse() const { return hasMouseCallback(); }

void ProgressWidget::onDraw(Brush& brush)
{
    Theme* theme = getRenderTheme();
    if (mBorderVisible)
        Style::panel(brush, theme, getScreenRectangle(), mBorder, 1.0f);
    const Rectangle client = getClientRectangle();
    const float fraction = std::isfinite(mValue) ? std::clamp(mValue, 0.0f, 1.0f) : 0.0f;
    const Rectangle filled(client.left, client.top, client.left + client.getWidth() * fraction, client.bottom);
    Style::fill(brush, filled, isZero(mProgressColor) ? Style::widgetColor(theme, "Progress", "Fill") : mProgressColor);
    if (!mProgressBorder.empty() && filled.getWidth() > 0.0f) {
        const BorderStyle style = Style::border(theme, mProgressBorder);
        Style::frame(brush, filled, style.color, style.width);
    }
}

} // namespace ZylGUI
