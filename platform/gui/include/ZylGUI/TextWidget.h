#pragma once

#include <string>

#include "ZylGUI/WidgetClass.h"

namespace ZylGUI {

/// A label; takes the pointer only with a mouse callback or a tooltip.
class TextWidget : public Widget {
public:
    ZYL_GUI_WIDGET_CLASS(TextWidget)

    void setHorizontalAlignment(ZylGraphics::TextAlignmentMode mode) { mHorizontal = mode; }
    void setVerticalAlignment(ZylGraphics::TextAlignmentMode mode) { mVertical = mode; }
    void setWrap(bool wrap) { mWrap = wrap; }

    void onDraw(ZylGraphics::Brush& brush) override;
    bool takesMouse() const override;
    bool isInteractive() const override { return false; }

private:
    ZylGraphics::TextAlignmentMode mHorizontal = ZylGraphics::TextAlignLeft;
    ZylGraphics::TextAlignmentMode mVertical = ZylGraphics::TextAlignTop;
    bool mWrap = false;
};

} // namespace ZylGUI
