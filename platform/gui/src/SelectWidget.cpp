#include "ZylGUI/SelectWidget.h"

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

SelectWidget::SelectWidget(GuiManager* manager) : Widget(manager) {}

void SelectWidget::addEntry(const std::string& text, const std::string& id, const Variant& value)
{
    mEntries.emplace_back(new SelectWidgetEntry(text, id, value));
}

void SelectWidget::clearEntries()
{
    closePopup();
    mEntries.clear();
    mSelected = -1;
}

void SelectWidget::setSelected(int index, bool raise)
{
    if (index < 0 || index >= int(mEntries.size())) {
        mSelected = -1;
        return;
    }
    mSelected = index;
    if (raise) {
        RefPointer<SelectWidgetEntry> entry = mEntries[size_t(index)];
        doCallback(ValueList{Variant(index), Variant(entry->getID()), entry->getValue()}, "Default");
    }
}

SelectWidgetEntry* SelectWidget::getSelectedEntry() const
{
    return mSelected >= 0 && mSelected < int(mEntries.size()) ? mEntries[size_t(mSelected)].get() : nullptr;
}

float SelectWidget::rowHeight() const { return Style::lineHeight(getRenderFont()) + 4.0f; }

Rectangle SelectWidget::getPopupRectangle() const
{
    const Rectangle box = getScreenRectangle();
    const int rows = std::min<int>(int(mEntries.size()), int(Style::metric(getRenderTheme(), "popup-rows")));
    const float height = float(std::max(rows, 1)) * rowHeight() + 2.0f;
    const float display = mManager ? mManager->getDisplaySize().y : 0.0f;
    if (display > 0.0f && box.bottom + height > display && box.top - height >= 0.0f)
        return Rectangle(box.left, box.top - height, box.right, box.top);
    return Rectangle(box.left, box.bottom, box.right, box.bottom + height);
}

int SelectWidget::shownRows() const
{
    return std::min<int>(int(mEntries.size()), std::max(1, int(Style::metric(getRenderTheme(), "popup-rows"))));
}

Rectangle SelectWidget::popupBarRectangle() const
{
    // A list with more rows than it shows has a scroll bar at its right.
    if (int(mEntries.size()) <= shownRows())
        return Rectangle();
    const Rectangle popup = getPopupRectangle();
    const float width = std::min(Style::metric(getRenderTheme(), "scrollbar-width"), popup.getWidth() * 0.5f);
    return Rectangle(popup.right - 1.0f - width, popup.top + 1.0f, popup.right - 1.0f, popup.bottom - 1.0f);
}

Rectangle SelectWidget::getRowRectangle(int index) const
{
    const int rows = shownRows();
    const int first =
        mOpen ? mFirst : std::clamp(mSelected - rows / 2, 0, std::max(0, int(mEntries.size()) - rows));
    if (index < first || index >= first + rows || index >= int(mEntries.size()))
        return Rectangle();
    const Rectangle popup = getPopupRectangle();
    const Rectangle bar = popupBarRectangle();
    const float right = bar.getWidth() > 0.0f ? bar.left : popup.right - 1.0f;
    const float top = popup.top + 1.0f + float(index - first) * rowHeight();
    return Rectangle(popup.left + 1.0f, top, right, top + rowHeight());
}

int SelectWidget::rowAt(const Vector2& screen) const
{
    const Rectangle popup = getPopupRectangle();
    const Rectangle bar = popupBarRectangle();
    if (!popup.pointInside(screen) || (bar.getWidth() > 0.0f && bar.pointInside(screen)))
        return -1;
    const int row = mFirst + int((screen.y - popup.top - 1.0f) / rowHeight());
    return row >= 0 && row < int(mEntries.size()) ? row : -1;
}

void SelectWidget::onMousePressed(MouseButtonID button, const Vector2&)
{
    if (button != Left || mEntries.empty() || !mManager)
        return;
    mOpen = true;
    mHover = mSelected;
    const int rows = shownRows();
    mFirst = std::clamp(mSelected - rows / 2, 0, std::max(0, int(mEntries.size()) - rows));
    mManager->_openPopup(this);
}

void SelectWidget::onKeyPressed(KeyID key)
{
    if (key == ZylInput::KEY_ESCAPE)
        closePopup();
}

void SelectWidget::closePopup()
{
    if (!mOpen)
        return;
    mOpen = false;
    if (mManager)
        mManager->_closePopup(this);
}

void SelectWidget::onPopupReleased(const Vector2& screen)
{
    const int row = rowAt(screen);
    if (row < 0)
        return;
    RefPointer<Widget> keep(this);
    closePopup();
    setSelected(row, true);
}

void SelectWidget::onPopupPressed(const Vector2& screen)
{
    // A press on the bar pages towards the pointer.
    const Rectangle bar = popupBarRectangle();
    if (bar.getWidth() <= 0.0f || !bar.pointInside(screen))
        return;
    const int rows = shownRows();
    const float thumbTop = bar.top + bar.getHeight() * float(mFirst) / float(mEntries.size());
    mFirst = std::clamp(mFirst + (screen.y < thumbTop ? -rows : rows), 0, int(mEntries.size()) - rows);
}

void SelectWidget::onPopupMotion(const Vector2& screen) { mHover = rowAt(screen); }

void SelectWidget::onPopupScrolled(float amount)
{
    const int notches = amount > 0.0f ? -1 : 1;
    mFirst = std::clamp(mFirst + notches, 0, std::max(0, int(mEntries.size()) - shownRows()));
}

void SelectWidget::onDraw(Brush& brush)
{
    Theme* theme = getRenderTheme();
    const Rectangle outer = getScreenRectangle();
    const Rectangle client = getClientRectangle();
    if (mBorderVisible) {
        Style::fill(brush, outer, stateColor(Style::widgetColor(theme, "Select", "Background")));
        const BorderStyle style = Style::border(theme, mBorder);
        Style::frame(brush, outer, stateColor(style.color), style.width);
    }
    const Color color = stateColor(getRenderColor());
    // The arrow on the right.
    const float size = std::min(8.0f, client.getHeight() * 0.5f);
    const float cx = client.right - 10.0f, cy = (client.top + client.bottom) * 0.5f;
    brush.setTexture(nullptr);
    brush.beginTriangles();
    brush.addTriangleVertex(Vector2(cx - size * 0.5f, cy - size * 0.25f), Vector2(), color);
    brush.addTriangleVertex(Vector2(cx + size * 0.5f, cy - size * 0.25f), Vector2(), color);
    brush.addTriangleVertex(Vector2(cx, cy + size * 0.35f), Vector2(), color);
    brush.endTriangles();
    if (SelectWidgetEntry* entry = getSelectedEntry()) {
        narrowClip(brush, Rectangle(client.left, client.top, client.right - 20.0f, client.bottom));
        Style::text(brush, getRenderFont(), entry->getText(), Rectangle(client.left + 4.0f, client.top, client.right - 20.0f, client.bottom),
                    false, ZylGraphics::TextAlignLeft, ZylGraphics::TextAlignCenter, color);
    }
}

void SelectWidget::drawPopup(Brush& brush)
{
    Theme* theme = getRenderTheme();
    const Rectangle popup = getPopupRectangle();
    // Mended: the list took the theme's nearly opaque popup colour, so the text of the widgets
    // below showed faintly through its rows. An open list covers what lies behind it.
    Color background = Style::widgetColor(theme, "Select", "Popup");
    background.a = 1.0f;
    Style::fill(brush, popup, background);
    const BorderStyle style = Style::border(theme, "");
    Style::frame(brush, popup, style.color, style.width);
    narrowClip(brush, popup);
    const float h = rowHeight();
    const int rows = shownRows();
    const Rectangle bar = popupBarRectangle();
    const float right = bar.getWidth() > 0.0f ? bar.left : popup.right - 1.0f;
    for (int i = mFirst; i < int(mEntries.size()) && i < mFirst + rows; ++i) {
        const float top = popup.top + 1.0f + float(i - mFirst) * h;
        const Rectangle row(popup.left + 1.0f, top, right, top + h);
        if (i == mSelected)
            Style::fill(brush, row, Style::color(theme, "Selection"));
        if (i == mHover)
            Style::fill(brush, row, Style::color(theme, "Hover"));
        Style::text(brush, getRenderFont(), mEntries[size_t(i)]->getText(),
                    Rectangle(row.left + 4.0f, row.top, row.right, row.bottom), false, ZylGraphics::TextAlignLeft,
                    ZylGraphics::TextAlignCenter, getRenderColor());
    }
    if (bar.getWidth() > 0.0f) {
        // The bar's track and a thumb for the shown part; the rows' text stops before it.
        narrowClip(brush, popup);
        drawScrollBar(brush, theme, Rectangle(popup.left + 1.0f, bar.top, bar.right, bar.bottom), float(mFirst) * h,
                      float(mEntries.size()) * h);
    }
}

void SelectWidget::getLayoutParts(std::vector<std::pair<std::string, Rectangle>>& parts) const
{
    if (getLayoutName().empty())
        return;
    for (int i = 0; i < int(mEntries.size()); ++i) {
        const Rectangle row = getRowRectangle(i);
        if (row.getHeight() > 0.0f)
            parts.emplace_back(getLayoutName() + ".row" + std::to_string(i), row);
    }
}

} // namespace ZylGUI
