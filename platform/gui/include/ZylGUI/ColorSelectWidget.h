/*
 * Declares a colour picker that keeps its choice as hue, saturation and value and edits it in a
 * popup. The open flag tells the caller whether there is a popup, and the drag part lasts between
 * popup events.
 */
#pragma once

#include <string>

#include "ZylGUI/WidgetClass.h"

namespace ZylGUI {

/// A colour swatch whose popup picks hue, saturation, value and optionally alpha.
class ColorSelectWidget : public Widget {
public:
    ZYL_GUI_WIDGET_CLASS(ColorSelectWidget)

    void setShowAlpha(bool show) { mShowAlpha = show; }

    void onDraw(ZylGraphics::Brush& brush) override;
    void onMousePressed(MouseButtonID button, const Vector2& position) override;
    void onKeyPressed(KeyID key) override;
    bool hasPopup() const override { return mOpen; }
    Rectangle getPopupRectangle() const override;
    void drawPopup(ZylGraphics::Brush& brush) override;
    // Ends a drag as well, so that none is left over when the popup opens again.
    void closePopup() override { mOpen = false; mDragPart = 0; }
    void onPopupPressed(const Vector2& screen) override;
    void onPopupReleased(const Vector2& screen) override { mDragPart = 0; }
    void onPopupMotion(const Vector2& screen) override;

private:
    void pick(const Vector2& screen);
    Rectangle fieldRectangle() const;
    Rectangle valueRectangle() const;
    Rectangle alphaRectangle() const;
    bool mShowAlpha = false;
    bool mOpen = false;
    int mDragPart = 0;
    // Zero saturation at full value is white, whatever the hue.
    float mHue = 0.0f, mSaturation = 0.0f, mValue = 1.0f;
};

} // namespace ZylGUI
