#pragma once

#include <string>

#include "ZylGUI/WidgetClass.h"

namespace ZylGUI {

/// A texture stretched over the client rectangle, tinted by the render colour.
class ImageWidget : public Widget {
public:
    ZYL_GUI_WIDGET_CLASS(ImageWidget)
    ~ImageWidget() override;

    void setImage(const std::string& path);
    void setImage(ZylGraphics::Texture* texture);
    ZylGraphics::Texture* getImage() const;

    void onDraw(ZylGraphics::Brush& brush) override;
    bool takesMouse() const override;
    bool isInteractive() const override { return false; }

private:
    RefPointer<ZylGraphics::Texture> mImage;
};

} // namespace ZylGUI
