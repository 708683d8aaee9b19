/*
 * Declares a slider that maps a value within a range to a thumb and handles mouse dragging itself.
 */
#pragma once

#include <string>

#include "ZylGUI/WidgetClass.h"

namespace ZylGUI {

/// A horizontal slider over a range.
class ScrollWidget : public Widget {
public:
    ZYL_GUI_WIDGET_CLASS(ScrollWidget)

    void setRange(const Vector2& range);
    // Refers to the member itself, so a kept reference shows later range changes.
    const Vector2& getRange() const { return mRange; }
    /// Stores the value clamped to the range; raises nothing.
    void setValue(float value);
    float getValue() const { return mValue; }

    void onDraw(ZylGraphics::Brush& brush) override;
    void onMousePressed(MouseButtonID button, const Vector2& position) override;
    void onMouseReleased(MouseButtonID button, const Vector2& position) override;
    void onMouseMotion(const Vector2& motion, const Vector2& position) override;
    // Passes straight to the base, so the wheel gets no handling of its own here.
    void onMouseScrolled(float amount) override { Widget::onMouseScrolled(amount); }

private:
    void dragTo(float x);
    float thumbWidth() const;
    Vector2 mRange{0.0f, 1.0f};
    // Starts at 0, which lies within the default range of 0 to 1.
    float mValue = 0.0f;
    bool mDragging = false;
    float mGrab = 0.0f;
};

} // namespace ZylGUI
