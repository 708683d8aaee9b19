/*
 * Declares a button widget that overrides drawing and the press, release and click handlers of
 * Widget, and holds its picture by counted reference.
 */
#pragma once

#include <string>

#include "ZylGUI/WidgetClass.h"

namespace ZylGUI {

/// A push button with a caption or an image (optionally a three-frame strip).
class ButtonWidget : public Widget {
public:
    ZYL_GUI_WIDGET_CLASS(ButtonWidget)
    ~ButtonWidget() override;

    void setImage(const std::string& path);
    // Only stores the flag; the image stays as it is.
    void setAnimatedImage(bool animated) { mAnimated = animated; }
    ZylGraphics::Texture* getImage() const;
    bool isPressed() const { return mPressed; }

    void onDraw(ZylGraphics::Brush& brush) override;
    void onMousePressed(MouseButtonID button, const Vector2& position) override;
    void onMouseReleased(MouseButtonID button, const Vector2& position) override;
    void onClicked(const Vector2& position) override;

private:
    // Keeps the texture alive for as long as the button refers to it.
    RefPointer<ZylGraphics::Texture> mImage;
    bool mAnimated = false;
    bool mPressed = false;
};

} // namespace ZylGUI
