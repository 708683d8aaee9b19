/*
 * Turns left-button input into the callbacks "pushed", "released" and "Default", and draws the
 * button to match its state. The press hook sets mPressed and the release hook clears it; drawing
 * reads that flag along with the enabled and hover state to choose the background colour and the
 * image frame.
 */
#include "ZylGUI/ButtonWidget.h"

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

ButtonWidget::ButtonWidget(GuiManager* manager) : Widget(manager) {}
ButtonWidget::~ButtonWidget() = default;

void ButtonWidget::setImage(const std::string& path) { mImage = loadTexture(path); }

Texture* ButtonWidget::getImage() const { return mImage.get(); }

// The flag is set before the callback runs, so a handler already finds the button in its pressed
// state.
void ButtonWidget::onMousePressed(MouseButtonID button, const Vector2&)
{
    if (button != Left)
        return;
    mPressed = true;
    doCallback(ValueList(), "pushed");
}

void ButtonWidget::onMouseReleased(MouseButtonID button, const Vector2&)
{
    // A release with no earlier left press on this button is ignored, so "released" always has a
    // matching "pushed".
    if (button != Left || !mPressed)
        return;
    mPressed = false;
    doCallback(ValueList(), "released");
}

void ButtonWidget::onClicked(const Vector2&) { doCallback(ValueList(), "Default"); }

void ButtonWidget::onDraw(Brush& brush)
{
    Theme* theme = getRenderTheme();
    const Rectangle outer = getScreenRectangle();
    const bool enabled = isEffectivelyEnabled();
    const bool hover = mManager && mManager->getHoverWidget() == this;
    // Disabled outranks pressed, and pressed outranks hover.
    const char* state = !enabled ? "Normal" : mPressed ? "Pressed" : hover ? "Hover" : "Normal";
    if (mBorderVisible) {
        Style::fill(brush, outer, stateColor(Style::widgetColor(theme, "Button", state)));
        const BorderStyle style = Style::border(theme, mBorder);
        Style::frame(brush, outer, stateColor(style.color), style.width);
    }
    if (mImage && mImage->getValid()) {
        Rectangle uv(0.0f, 0.0f, 1.0f, 1.0f);
        if (mAnimated) {
            // An animated image is a strip of three equal frames, left to right: normal, hover,
            // pressed. Pressed gives frame 2, so u runs from 2/3 to 1.
            const int frame = !enabled ? 0 : mPressed ? 2 : hover ? 1 : 0;
            uv = Rectangle(float(frame) / 3.0f, 0.0f, float(frame + 1) / 3.0f, 1.0f);
        }
        // A zero mColor counts as unset and is replaced by opaque white.
        Style::image(brush, mImage.get(), getClientRectangle(), uv,
                     stateColor(isZero(mColor) ? Color(1.0f, 1.0f, 1.0f, 1.0f) : mColor));
    }
    Style::text(brush, getRenderFont(), mText, getClientRectangle(), false, ZylGraphics::TextAlignCenter,
                ZylGraphics::TextAlignCenter, stateColor(getRenderColor()));
}

} // namespace ZylGUI
