#include "ZylGUI/ImageWidget.h"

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

ImageWidget::ImageWidget(GuiManager* manager) : Widget(manager) {}
ImageWidget::~ImageWidget() = default;

void ImageWidget::setImage(const std::string& path) { mImage = loadTexture(path); }
void ImageWidget::setImage(Texture* texture) { mImage = texture; }
Texture* ImageWidget::getImage() const { return mImage.get(); }

bool ImageWidget::takesMouse() const { return hasMouseCallback(); }

void ImageWidget::onDraw(Brush& brush)
{
    Theme* theme = getRenderTheme();
    const Color tint = isZero(mColor) ? Color(1.0f, 1.0f, 1.0f, 1.0f) : mColor;
    Style::image(brush, mImage.get(), getClientRectangle(), Rectangle(0.0f, 0.0f, 1.0f, 1.0f), tint);
    if (mBorderVisible) {
        const BorderStyle style = Style::border(theme, mBorder);
        Style::frame(brush, getScreenRectangle(), style.color, style.width);
    }
}

} // namespace ZylGUI
