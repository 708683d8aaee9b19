/*
 * Keeps a list of texts, each with its own colour, font and spacing, and draws them as one wrapped
 * column that scrolls. No height is stored: contentHeight and onDraw both wrap the texts again for
 * the current width and theme, so their sums must stay alike or the scroll range no longer fits
 * what is drawn. mOffset is how far the column is shifted up; scrolling changes it and drawing
 * clamps it again.
 */
#include "ZylGUI/TextLinesWidget.h"

#include <algorithm>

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

TextLinesWidget::TextLinesWidget(GuiManager* manager) : Widget(manager) {}

void TextLinesWidget::clearLines()
{
    mLines.clear();
    mOffset = 0.0f;
}

void TextLinesWidget::addTextLine(const std::string& text, const Color& color, const std::string& fontName,
                                  int spacing)
{
    mLines.push_back({text, color, fontName, spacing});
}

void TextLinesWidget::addTextLines(const std::list<RefPointer<TextLine>>& lines)
{
    // Null entries are skipped, and the lines copied here get a fixed spacing of 3.
    for (const auto& line : lines)
        if (line)
            addTextLine(line->getText(), line->getColor(), line->getFontName(), 3);
}

float TextLinesWidget::contentHeight() const
{
    Theme* theme = getRenderTheme();
    // The scroll bar's width is taken off even when no bar shows. Otherwise the wrapping would
    // depend on the content height, which itself depends on the wrapping.
    const float width = getClientRectangle().getWidth() - Style::metric(theme, "scrollbar-width");
    float height = 0.0f;
    // wrappedHeight gives 0 for an empty text, so the font's line height is the floor and a blank
    // line still takes up a row.
    for (const Line& line : mLines)
        height += std::max(wrappedHeight(Style::font(theme, line.font), line.text, width),
                           Style::lineHeight(Style::font(theme, line.font))) +
                  float(line.spacing);
    return height;
}

void TextLinesWidget::onMouseScrolled(float amount)
{
    const float content = contentHeight();
    const Rectangle client = getClientRectangle();
    // Content that fits has nothing to scroll, so the event goes on to the ancestors.
    if (content <= client.getHeight()) {
        Widget::onMouseScrolled(amount);
        return;
    }
    mOffset = scrolled(mOffset, amount, content, client.getHeight(), getRenderTheme());
}

void TextLinesWidget::onDraw(Brush& brush)
{
    Theme* theme = getRenderTheme();
    if (mBorderVisible)
        Style::panel(brush, theme, getScreenRectangle(), mBorder, 1.0f);
    const Rectangle client = getClientRectangle();
    const float content = contentHeight();
    // The lines or the size may have changed since the last scroll. With content 300 and height
    // 200 the offset is held to 0..100.
    mOffset = std::clamp(mOffset, 0.0f, std::max(0.0f, content - client.getHeight()));
    narrowClip(brush, client);
    const float width = client.getWidth() - Style::metric(theme, "scrollbar-width");
    float y = client.top - mOffset;
    for (const Line& line : mLines) {
        Font* font = Style::font(theme, line.font);
        const float height = std::max(wrappedHeight(font, line.text, width), Style::lineHeight(font));
        // Lines wholly above or below the view are not drawn, but y must still advance past them.
        if (y + height >= client.top && y <= client.bottom)
            Style::text(brush, font, line.text, Rectangle(client.left + 2.0f, y, client.left + width, y + height), true,
                        ZylGraphics::TextAlignLeft, ZylGraphics::TextAlignTop, orText(line.color, theme));
        y += height + float(line.spacing);
    }
    drawScrollBar(brush, theme, client, mOffset, content);
}

} // namespace ZylGUI
