/*
 * Shows entries side by side as tabs, with selection by click and sideways scrolling when they do
 * not fit. Layout is worked out afresh on each use in content coordinates, which start at 0 and
 * know nothing of scrolling. Drawing, clicks and layout reports each apply mOffset to that same
 * layout, so a tab is hit where it is seen. Selecting an entry clears the others and can notify
 * the owner through the default callback.
 */
#include "ZylGUI/HorizontalListWidget.h"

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

HorizontalListWidget::HorizontalListWidget(GuiManager* manager) : Widget(manager) {}

void HorizontalListWidget::clearEntries()
{
    mEntries.clear();
    mOffset = 0.0f;
}

void HorizontalListWidget::addEntry(HorizontalListEntry* entry)
{
    if (entry)
        mEntries.emplace_back(entry);
}

// Entries carry their own selected flag and may be added already selected, so the lowest index
// wins; -1 means none.
int HorizontalListWidget::getFirstSelected() const
{
    for (size_t i = 0; i < mEntries.size(); ++i)
        if (mEntries[i]->getSelected())
            return int(i);
    return -1;
}

HorizontalListEntry* HorizontalListWidget::getEntry(int index) const
{
    return index >= 0 && index < int(mEntries.size()) ? mEntries[size_t(index)].get() : nullptr;
}

// Two ways to share the width. Texts of 40 and 60 need 60 and 80 with padding, 140 in total: in a
// client of 300 both tabs get 150, while in a client of 100 they keep 60 and 80 and the row runs
// past the edge, to be scrolled.
std::vector<Rectangle> HorizontalListWidget::layoutEntries() const
{
    std::vector<Rectangle> out;
    const Rectangle client = getClientRectangle();
    Font* font = getRenderFont();
    float total = 0.0f;
    std::vector<float> widths;
    for (const auto& entry : mEntries) {
        widths.push_back(textWidth(font, entry->getText()) + 20.0f);
        total += widths.back();
    }
    const bool share = total <= client.getWidth();
    // The empty list is caught here to avoid dividing by zero.
    const float each = mEntries.empty() ? 0.0f : client.getWidth() / float(mEntries.size());
    float x = 0.0f;
    for (float width : widths) {
        const float w = share ? each : width;
        out.emplace_back(x, 0.0f, x + w, client.getHeight());
        x += w;
    }
    return out;
}

// An index out of range is ignored and leaves the current selection alone. The callback runs only
// when raise is set, so code can change the selection silently.
void HorizontalListWidget::setSelected(int index, bool raise, bool ensureVisible)
{
    if (index < 0 || index >= int(mEntries.size()))
        return;
    for (auto& entry : mEntries)
        entry->setSelected(false);
    RefPointer<HorizontalListEntry> entry = mEntries[size_t(index)];
    entry->setSelected(true);
    if (ensureVisible) {
        const std::vector<Rectangle> rects = layoutEntries();
        const float width = getClientRectangle().getWidth();
        const Rectangle& r = rects[size_t(index)];
        // Scrolls just far enough. For a tab from 60 to 140 in a width of 100 at offset 0, the
        // right edge is out of sight, so the offset becomes 140 - 100 = 40.
        if (r.left < mOffset)
            mOffset = r.left;
        else if (r.right > mOffset + width)
            mOffset = r.right - width;
    }
    if (raise) {
        ValueMap map;
        map["selection-value"] = entry->getValue();
        doCallback(ValueList{Variant(map)}, "Default");
    }
}

void HorizontalListWidget::onClicked(const Vector2& position)
{
    const std::vector<Rectangle> rects = layoutEntries();
    // Adding the offset turns the visible position into content coordinates, where the tab
    // rectangles lie.
    const Vector2 content(position.x + mOffset, position.y);
    for (size_t i = 0; i < rects.size(); ++i)
        if (rects[i].pointInside(content)) {
            // The clicked tab is not scrolled into view, so the row stays still under the pointer.
            // The loop ends here because the callback may change the entries.
            setSelected(int(i), true, false);
            return;
        }
}

void HorizontalListWidget::onMouseScrolled(float amount)
{
    const std::vector<Rectangle> rects = layoutEntries();
    const float content = rects.empty() ? 0.0f : rects.back().right;
    const float width = getClientRectangle().getWidth();
    // When everything fits there is nothing to scroll, so the base class handles the wheel.
    if (content <= width) {
        Widget::onMouseScrolled(amount);
        return;
    }
    mOffset = scrolled(mOffset, amount, content, width, getRenderTheme());
}

void HorizontalListWidget::onDraw(Brush& brush)
{
    Theme* theme = getRenderTheme();
    if (mBorderVisible)
        Style::panel(brush, theme, getScreenRectangle(), mBorder, isEffectivelyEnabled() ? 1.0f : 0.5f);
    const Rectangle client = getClientRectangle();
    // Keeps tabs that are partly scrolled out from painting over the border or beyond the widget.
    narrowClip(brush, client);
    const std::vector<Rectangle> rects = layoutEntries();
    const BorderStyle style = Style::border(theme, mBorder);
    for (size_t i = 0; i < rects.size(); ++i) {
        Rectangle r = rects[i];
        r.translate(client.left - mOffset, client.top);
        const bool active = mEntries[i]->getSelected();
        Style::fill(brush, r, stateColor(Style::widgetColor(theme, "Tab", active ? "Active" : "Normal")));
        Style::frame(brush, r, stateColor(style.color), style.width);
        Style::text(brush, getRenderFont(), mEntries[i]->getText(), r, false, ZylGraphics::TextAlignCenter,
                    ZylGraphics::TextAlignCenter, stateColor(getRenderColor()));
    }
}

// Reports each tab as the widget's layout name, a dot and the tab's text, with the same shift as
// onDraw(). A widget without a layout name reports nothing.
void HorizontalListWidget::getLayoutParts(std::vector<std::pair<std::string, Rectangle>>& parts) const
{
    if (getLayoutName().empty())
        return;
    const std::vector<Rectangle> tabs = layoutEntries();
    const Rectangle client = getClientRectangle();
    for (size_t i = 0; i < tabs.size() && i < mEntries.size(); ++i)
        parts.emplace_back(getLayoutName() + "." + mEntries[i]->getText(),
                           Rectangle(client.left + tabs[i].left - mOffset, client.top + tabs[i].top,
                                     client.left + tabs[i].right - mOffset, client.top + tabs[i].bottom));
}

} // namespace ZylGUI
