/*
 * Shows a vertical list of rows, each with a picture, a title, a subtitle and further text lines,
 * or a header row that cannot be selected. Row heights depend on wrapped text, so the layout is
 * cached and checked against a key on each use. Clicks, wheel, drawing and layout reports start
 * from those cached rows and apply mOffset themselves. The measuring in rowHeight() and the
 * painting in onDraw() use the same widths and margins and must be changed together.
 */
#include "ZylGUI/ImageListWidget.h"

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

ImageListWidgetEntry::ImageListWidgetEntry(const std::string& title, const std::string& subtitle,
                                           const std::string& imagePath, const Variant& value, bool selected,
                                           bool header)
    : mTitle(title), mSubtitle(subtitle), mTexture(loadTexture(imagePath)), mValue(value), mSelected(selected),
      mHeader(header)
{
}

// Takes a texture that already exists, where the other constructor loads one from a path.
ImageListWidgetEntry::ImageListWidgetEntry(const std::string& title, const std::string& subtitle, Texture* texture,
                                           const Variant& value, bool selected, bool header)
    : mTitle(title), mSubtitle(subtitle), mTexture(texture), mValue(value), mSelected(selected), mHeader(header)
{
}

ImageListWidgetEntry::~ImageListWidgetEntry() = default;

Texture* ImageListWidgetEntry::getTexture() const { return mTexture.get(); }

// The list is not told of the change; layoutKey() notices a picture of another size when the rows
// are next asked for.
void ImageListWidgetEntry::setTexture(Texture* texture) { mTexture = texture; }

ImageListWidget::ImageListWidget(GuiManager* manager) : Widget(manager) {}

void ImageListWidget::clearEntries()
{
    mEntries.clear();
    mOffset = 0.0f;
    // Marks the cached rows as stale. The key alone could match by chance after the list is
    // cleared and refilled with entries of the same shape.
    ++mRevision;
}

void ImageListWidget::addEntry(ImageListWidgetEntry* entry)
{
    if (entry)
        mEntries.emplace_back(entry);
    ++mRevision;
}

int ImageListWidget::getFirstSelected() const
{
    for (size_t i = 0; i < mEntries.size(); ++i)
        if (mEntries[i]->getSelected())
            return int(i);
    return -1;
}

ImageListWidgetEntry* ImageListWidget::getEntry(int index) const
{
    return index >= 0 && index < int(mEntries.size()) ? mEntries[size_t(index)].get() : nullptr;
}

// A row is as tall as the larger of picture and text, plus 10 for margins of 5 above and below.
// With mImageWidth 64, a picture of 128 by 96 is 64 * 96 / 128 = 48 tall; against 50 of text the
// row becomes 60. A header row ignores subtitle and lines.
float ImageListWidget::rowHeight(const ImageListWidgetEntry& entry, float width) const
{
    Theme* theme = getRenderTheme();
    Font* header = Style::font(theme, "Header");
    if (entry.getHeader())
        return std::max(mHeaderSize, Style::lineHeight(header)) + 10.0f;
    float image = 0.0f;
    // The width test avoids dividing by zero. A missing or invalid picture adds no height, yet its
    // column stays reserved.
    if (Texture* texture = entry.getTexture(); texture && texture->getValid() && texture->getWidth() > 0)
        image = mImageWidth * float(texture->getHeight()) / float(texture->getWidth());
    // Must equal the text width in onDraw(), or the text would wrap differently there and no
    // longer match the row's height.
    const float textWidth = width - mImageWidth - 10.0f;
    float text = Style::lineHeight(header);
    text += wrappedHeight(Style::font(theme, ""), entry.getSubtitle(), textWidth);
    for (const auto& line : entry.getLines())
        text += wrappedHeight(Style::font(theme, line->getFontName()), line->getText(), textWidth);
    return std::max(image, text) + 10.0f;
}

// Collects what can change a row's height without passing through addEntry() or clearEntries():
// the width first, then three numbers per entry.
std::vector<float> ImageListWidget::layoutKey(float width) const
{
    std::vector<float> key{width};
    key.reserve(1 + mEntries.size() * 3);
    for (const auto& entry : mEntries) {
        const Texture* texture = entry->getTexture();
        const bool shown = texture && texture->getValid();
        // Puts two facts in one number. Line counts are whole, so the half marks a header: two
        // lines give 2.0 in a plain row and 2.5 in a header.
        key.push_back(float(entry->getLines().size()) + (entry->getHeader() ? 0.5f : 0.0f));
        // -1 cannot be a real size, so a picture that becomes valid later changes the key and the
        // rows are laid out again.
        key.push_back(shown ? float(texture->getWidth()) : -1.0f);
        key.push_back(shown ? float(texture->getHeight()) : -1.0f);
    }
    return key;
}

// Returns the rows in content coordinates, stacked from 0 without gaps, so the last bottom edge is
// the height of the whole content.
std::vector<Rectangle> ImageListWidget::layoutRows() const
{
    // Mended: every row's texts were wrapped again on every call, that is several times a frame;
    // the rows are laid out again only when the entries, their pictures, the width or the theme
    // change (an entry's texts never change once it is made).
    Theme* theme = getRenderTheme();
    // The scroll bar's strip is taken off whether or not the bar is needed, so the wrapping width
    // does not depend on the resulting height.
    const float width = getClientRectangle().getWidth() - Style::metric(theme, "scrollbar-width");
    std::vector<float> key = layoutKey(width);
    // The size test ensures one rectangle per entry, which callers rely on when they use a row's
    // index to reach mEntries.
    if (mRevision == mRowsRevision && key == mRowsKey && theme == mRowsTheme && mRows.size() == mEntries.size())
        return mRows;
    std::vector<Rectangle> rows;
    rows.reserve(mEntries.size());
    float y = 0.0f;
    for (const auto& entry : mEntries) {
        const float h = rowHeight(*entry, width);
        rows.emplace_back(0.0f, y, width, y + h);
        y += h;
    }
    mRows = rows;
    mRowsKey = std::move(key);
    mRowsTheme = theme;
    mRowsRevision = mRevision;
    return rows;
}

void ImageListWidget::onClicked(const Vector2& position)
{
    const std::vector<Rectangle> rows = layoutRows();
    // Rows scroll vertically, so the offset is added to y to reach content coordinates.
    const Vector2 content(position.x, position.y + mOffset);
    for (size_t i = 0; i < rows.size(); ++i) {
        if (!rows[i].pointInside(content))
            continue;
        // Holds the entry while the selection changes and the callback runs, as the callback may
        // clear the list.
        RefPointer<ImageListWidgetEntry> entry = mEntries[i];
        if (entry->getHeader())
            return; // header rows are not selectable
        // Deselecting comes after the header test, so a click on a header keeps the current
        // selection.
        for (auto& other : mEntries)
            other->setSelected(false);
        entry->setSelected(true);
        // The callback receives the row's index, in which header rows count, and the entry's
        // value. The loop ends right after, since the entries may have changed.
        doCallback(ValueList{Variant(int(i)), entry->getValue()}, "Default");
        return;
    }
}

void ImageListWidget::onMouseScrolled(float amount)
{
    const std::vector<Rectangle> rows = layoutRows();
    const float content = rows.empty() ? 0.0f : rows.back().bottom;
    const float height = getClientRectangle().getHeight();
    // Content that fits leaves the wheel to the base class.
    if (content <= height) {
        Widget::onMouseScrolled(amount);
        return;
    }
    mOffset = scrolled(mOffset, amount, content, height, getRenderTheme());
}

void ImageListWidget::onDraw(Brush& brush)
{
    Theme* theme = getRenderTheme();
    if (mBorderVisible)
        Style::panel(brush, theme, getScreenRectangle(), mBorder, isEffectivelyEnabled() ? 1.0f : 0.5f);
    const Rectangle client = getClientRectangle();
    const std::vector<Rectangle> rows = layoutRows();
    const float content = rows.empty() ? 0.0f : rows.back().bottom;
    // The content may have shrunk or the widget grown since the last scroll. With content 300,
    // client 200 and offset 150 the offset drops to 100; when everything fits it becomes 0.
    mOffset = std::clamp(mOffset, 0.0f, std::max(0.0f, content - client.getHeight()));
    narrowClip(brush, client);
    Font* header = Style::font(theme, "Header");
    Font* body = Style::font(theme, "");
    const Color text = stateColor(getRenderColor());
    for (size_t i = 0; i < rows.size(); ++i) {
        Rectangle row = rows[i];
        row.translate(client.left, client.top - mOffset);
        // Rows wholly above or below the client area are skipped, which spares measuring and
        // drawing their text.
        if (row.bottom < client.top || row.top > client.bottom)
            continue;
        const ImageListWidgetEntry& entry = *mEntries[i];
        if (entry.getHeader()) {
            Style::fill(brush, row, stateColor(Style::widgetColor(theme, "List", "Header")));
            const float top = row.top + 5.0f;
            // A header's picture is drawn as a square of mHeaderSize, whatever its proportions;
            // the 5 above it is half of the 10 that rowHeight() adds.
            const Rectangle image(row.left + mHeaderPadding, top, row.left + mHeaderPadding + mHeaderSize, top + mHeaderSize);
            Style::image(brush, entry.getTexture(), image, Rectangle(0.0f, 0.0f, 1.0f, 1.0f), stateColor(Color(1, 1, 1, 1)));
            Style::text(brush, header, entry.getTitle(), Rectangle(image.right + 8.0f, row.top, row.right, row.bottom),
                        false, ZylGraphics::TextAlignLeft, ZylGraphics::TextAlignCenter, text);
            continue;
        }
        if (entry.getSelected())
            Style::fill(brush, row, stateColor(Style::color(theme, "Selection")));
        float imageHeight = 0.0f;
        if (Texture* texture = entry.getTexture(); texture && texture->getValid() && texture->getWidth() > 0) {
            // The same formula as in rowHeight(), so the picture stays inside its row.
            imageHeight = mImageWidth * float(texture->getHeight()) / float(texture->getWidth());
            Style::image(brush, texture, Rectangle(row.left + 5.0f, row.top + 5.0f, row.left + 5.0f + mImageWidth, row.top + 5.0f + imageHeight),
                         Rectangle(0.0f, 0.0f, 1.0f, 1.0f), stateColor(Color(1, 1, 1, 1)));
        }
        // Text starts in the same column with or without a picture, so titles line up down the
        // list.
        const float left = row.left + mImageWidth + 10.0f;
        const float width = row.right - left;
        float y = row.top + 5.0f;
        Style::text(brush, header, entry.getTitle(), Rectangle(left, y, row.right, y + Style::lineHeight(header)), false,
                    ZylGraphics::TextAlignLeft, ZylGraphics::TextAlignTop, text);
        y += Style::lineHeight(header);
        // Measured with the font and width used by rowHeight(); y then moves down block by block,
        // so the blocks add up to the text height counted there.
        const float sub = wrappedHeight(body, entry.getSubtitle(), width);
        Style::text(brush, body, entry.getSubtitle(), Rectangle(left, y, row.right, y + sub), true,
                    ZylGraphics::TextAlignLeft, ZylGraphics::TextAlignTop, text);
        y += sub;
        for (const auto& line : entry.getLines()) {
            Font* font = Style::font(theme, line->getFontName());
            const float h = wrappedHeight(font, line->getText(), width);
            Style::text(brush, font, line->getText(), Rectangle(left, y, row.right, y + h), true, line->getAlignment(),
                        ZylGraphics::TextAlignTop, stateColor(orText(line->getColor(), theme)));
            y += h;
        }
    }
    // Drawn after the rows, within the strip that layoutRows() left free.
    drawScrollBar(brush, theme, client, mOffset, content);
}

void ImageListWidget::getLayoutParts(std::vector<std::pair<std::string, Rectangle>>& parts) const
{
    const std::vector<Rectangle> rows = layoutRows();
    const Rectangle client = getClientRectangle();
    for (size_t i = 0; i < rows.size() && i < mEntries.size(); ++i) {
        const Rectangle row(client.left + rows[i].left, client.top + rows[i].top - mOffset, client.left + rows[i].right,
                            client.top + rows[i].bottom - mOffset);
        // Only rows whose middle is in sight: a click there reaches the row.
        if (row.getCenter().y < client.top || row.getCenter().y > client.bottom)
            continue;
        // An entry's own layout name comes first, then the widget's name with the row index, such
        // as ".row2"; with neither, the row is not reported. The index counts rows out of sight
        // too, so a row keeps its name while the list scrolls.
        const std::string& name = mEntries[i]->getLayoutName();
        if (!name.empty())
            parts.emplace_back(name, row);
        else if (!getLayoutName().empty())
            parts.emplace_back(getLayoutName() + ".row" + std::to_string(i), row);
    }
}

} // namespace ZylGUI
