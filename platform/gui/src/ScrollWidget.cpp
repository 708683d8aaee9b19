#include "ZylGUI/ScrollWidget.h"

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

ScrollWidget::ScrollWidget(GuiManager* manager) : Widget(manager) {}

void ScrollWidget::setRange(const Vector2& range)
{
    mRange = range;
    setValue(mValue);
}

void ScrollWidget::setValue(float value)
{
    const float low = std::min(mRange.x, mRange.y);
    const float high = std::max(mRange.x, mRange.y);
    mValue = std::isfinite(value) ? std::clamp(value, low, high) : low;
}

float ScrollWidget::thumbWidth() const { return std::min(12.0f, getClientRectangle().getWidth()); }

void ScrollWidget::dragTo(float x)
{
    const Rectangle client = getClientRectangle();
    const float travel = client.getWidth() - thumbWidth();
    const float fraction = travel > 0.0f ? std::clamp((x - client.left) / travel, 0.0f, 1.0f) : 0.0f;
    const float before = mValue;
    setValue(mRange.x + (mRange.y - mRange.x) * fraction);
    if (mValue != before)
        doCallback(ValueList{Variant(mValue)}, "Default");
}

void ScrollWidget::onMousePressed(MouseButtonID button, const Vector2& position)
{
    if (button != Left)
        return;
    const Rectangle client = getClientRectangle();
    const float travel = client.getWidth() - thumbWidth();
    const float span = mRange.y - mRange.x;
    const float fraction = span != 0.0f ? (mValue - mRange.x) / span : 0.0f;
    const float thumbLeft = client.left + travel * fraction;
    const float x = client.left + position.x;
    mDragging = true;
    if (x >= thumbLeft && x <= thumbLeft + thumbWidth()) {
        mGrab = x - thumbLeft;
    } else {
        // A press on the track jumps there, then drags.
        mGrab = thumbWidth() * 0.5f;
        dragTo(x - mGrab);
    }
}

void ScrollWidget::onMouseReleased(MouseButtonID button, const Vector2&)
{
    if (button == Left)
        mDragging = false;
}

void ScrollWidget::onMouseMotion(const Vector2&, const Vector2& position)
{
    if (mDragging)
        dragTo(getClientRectangle().left + position.x - mGrab);
}

void ScrollWidget::onDraw(Brush& brush)
{
    Theme* theme = getRenderTheme();
    const Rectangle client = getClientRectangle();
    const Rectangle outer = getScreenRectangle();
    const float mid = (client.top + client.bottom) * 0.5f;
    Style::fill(brush, Rectangle(client.left, mid - 2.0f, client.right, mid + 2.0f),
                stateColor(Style::widgetColor(theme, "Slider", "Track")));
    if (mBorderVisible) {
        const BorderStyle style = Style::border(theme, mBorder);
        Style::frame(brush, outer, stateColor(style.color), style.width);
    }
    const float travel = client.getWidth() - thumbWidth();
    const float span = mRange.y - mRange.x;
    const float fraction = span != 0.0f ? (mValue - mRange.x) / span : 0.0f;
    const float left = client.left + travel * fraction;
    Style::fill(brush, Rectangle(left, client.top, left + thumbWidth(), client.bottom),
                stateColor(Style::widgetColor(theme, "Slider", "Thumb")));
}

} // namespace ZylGUI
