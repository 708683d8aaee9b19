#include "ZylGUI/RectangleWidget.h"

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

RectangleWidget::RectangleWidget(GuiManager* manager) : Widget(manager) { mBorderVisible = false; }

bool RectangleWidget::takesMouse() const { return hasMouseCallback(); }

void RectangleWidget::onDraw(Brush& brush)
{
    Theme* theme = getRenderTheme();
    Color color = getRenderColor();
    if (!mTint.empty() && theme && theme->hasColor(mTint)) {
        const Color tint = theme->getColor(mTint, color, nullptr);
        color = Color(tint.r, tint.g, tint.b, color.a);
    }
    const Rectangle outer = getScreenRectangle();
    if (mStyle == 1) {
        brush.setTexture(nullptr);
        brush.drawGradient(outer, ZylGraphics::GradientTopToBottom, color, Style::withAlpha(color, 0.5f));
    } else {
        Style::fill(brush, outer, color);
    }
    if (mBorderVisible) {
        const BorderStyle style = Style::border(theme, mBorder);
        Style::frame(brush, outer, style.color, style.width);
    }
}

} // namespace ZylGUI
