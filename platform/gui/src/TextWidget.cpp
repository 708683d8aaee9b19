#include "ZylGUI/TextWidget.h"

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

TextWidget::TextWidget(GuiManager* manager) : Widget(manager) { mBorderVisible = false; }

bool TextWidget::takesMouse() const { return hasMouseCallback(); }

void TextWidget::onDraw(Brush& brush)
{
    if (mBorderVisible)
        Style::panel(brush, getRenderTheme(), getScreenRectangle(), mBorder, 1.0f);
    // Not clipped by its own rectangle: labels are often smaller than a line.
    // Mended: the font wraps between words only, so a word wider than the label (a file's path
    // in a message) ran on past its edge and was cut there. Such a word is broken to fit.
    Font* font = getRenderFont();
    const Rectangle client = getClientRectangle();
    Style::text(brush, font, mWrap ? breakWideWords(font, mText, client.getWidth()) : mText, client, mWrap,
                mHorizontal, mVertical, getRenderColor());
}

} // namespace ZylGUI
