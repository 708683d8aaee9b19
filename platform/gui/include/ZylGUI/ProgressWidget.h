#pragma once

#include <string>

#include "ZylGUI/WidgetClass.h"

namespace ZylGUI {

/// A bar filled to the value (clamped to 0..1) of its client width.
class ProgressWidget : public Widget {
public:
    ZYL_GUI_WIDGET_CLASS(ProgressWidget)

    void setValue(float value) { mValue = value; }
    float getValue() const { return mValue; }
    void setProgressColor(const Color& color) { mProgressColor = color; }
    void setProgressBorder(const std::string& style) { mProgressBorder = style; }

    void onDraw(ZylGraphics::Brush& brush) override;
    bool takesMouse() const override;
    bool isInteractive() const override { return false; }

private:
    float mValue = 0.0f;
    Color mProgressColor;
    std::string mProgressBorder;
};

} // namespace ZylGUI
