#pragma once

#include <string>

#include "ZylGUI/WidgetClass.h"

namespace ZylGUI {

/// A filled rectangle: flat (style 0) or a top-to-bottom band (style 1).
class RectangleWidget : public Widget {
public:
    ZYL_GUI_WIDGET_CLASS(RectangleWidget)

    void setRectangleStyle(int style) { mStyle = style; }
    void setTintColorName(const std::string& name) { mTint = name; }

    void onDraw(ZylGraphics::Brush& brush) override;
    bool takesMouse() const override;
    bool isInteractive() const override { return false; }

private:
    int mStyle = 0;
    std::string mTint;
};

} // namespace ZylGUI
