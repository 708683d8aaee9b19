/*
 * Shows a scrolling column of options, each with a check box, a main text and a right-hand text,
 * and reports clicks through callbacks. Clicking, drawing and the layout report each walk the
 * options from the top, starting at minus mOffset and adding rowHeight per row. They must keep
 * using the same walk, or clicks and reported boxes would no longer match what is drawn.
 */
#include "ZylGUI/CheckListWidget.h"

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

CheckListWidget::CheckListWidget(GuiManager* manager) : Widget(manager) {}

void CheckListWidget::addCheckOption(const std::string& text, const std::string& id, const Color& color,
                                     const std::string& fontName, int spacing, bool checked, bool enabled,
                                     const std::string& rightText, const Color& rightColor,
                                     const std::string& rightFontName)
{
    // The initialiser follows the member order of Option, not the parameter order. Neighbouring
    // strings or colours that get swapped would still compile.
    mOptions.push_back({text, id, fontName, rightText, rightFontName, color, rightColor, spacing, checked, enabled});
}

void CheckListWidget::clearOptions()
{
    // The offset and the current index refer to the old rows, so they are reset together with
    // them.
    mOptions.clear();
    mOffset = 0.0f;
    mCurrent = -1;
}

bool CheckListWidget::getChecked(int index) const
{
    // An index out of range reads as unchecked. The sign is tested first because a negative value
    // cast to size_t would become huge.
    return index >= 0 && index < int(mOptions.size()) && mOptions[size_t(index)].checked;
}

float CheckListWidget::rowHeight(const Option& option) const
{
    // Text shorter than 14 pixels still gets a 14 pixel row, and the spacing is added below it. A
    // line height of 12 with spacing 4 gives 18.
    return std::max(Style::lineHeight(Style::font(getRenderTheme(), option.font)), 14.0f) + float(option.spacing);
}

void CheckListWidget::onClicked(const Vector2& position)
{
    // The position is relative to the client area. With an offset of 10 and rows 20 high, row 0
    // covers -10 to 10 and row 1 covers 10 to 30, so a click at y = 12 picks row 1.
    float y = -mOffset;
    for (size_t i = 0; i < mOptions.size(); ++i) {
        const float h = rowHeight(mOptions[i]);
        if (position.y >= y && position.y < y + h) {
            // A disabled row swallows the click: no callback runs and mCurrent stays as it was.
            if (!mOptions[i].enabled)
                return;
            // A copy, because a reference into mOptions would dangle if the handler rebuilt the
            // list.
            const std::string id = mOptions[i].id;
            mCurrent = int(i);
            // "Default" is sent for a click anywhere in the row and before any toggle, so its
            // handler still sees the old check state.
            doCallback(ValueList{Variant(int(i)), Variant(id)}, "Default");
            // The handler may have rebuilt the options: touch the row only if it is still there.
            if (position.x >= 0.0f && position.x <= 18.0f && i < mOptions.size() && mOptions[i].id == id) {
                mOptions[i].checked = !mOptions[i].checked;
                // Sent after the flip, so the third value is the new state.
                doCallback(ValueList{Variant(int(i)), Variant(id), Variant(mOptions[i].checked)}, "onChecked");
            }
            return;
        }
        y += h;
    }
}

void CheckListWidget::onMouseScrolled(float amount)
{
    float content = 0.0f;
    for (const Option& option : mOptions)
        content += rowHeight(option);
    const float height = getClientRectangle().getHeight();
    // When all rows fit there is nothing to scroll here, and the base passes the wheel on to the
    // parent.
    if (content <= height) {
        Widget::onMouseScrolled(amount);
        return;
    }
    mOffset = scrolled(mOffset, amount, content, height, getRenderTheme());
}

void CheckListWidget::onDraw(Brush& brush)
{
    Theme* theme = getRenderTheme();
    if (mBorderVisible)
        Style::panel(brush, theme, getScreenRectangle(), mBorder, isEffectivelyEnabled() ? 1.0f : 0.5f);
    const Rectangle client = getClientRectangle();
    narrowClip(brush, client);
    float y = client.top - mOffset;
    float content = 0.0f;
    for (size_t i = 0; i < mOptions.size(); ++i) {
        const Option& option = mOptions[i];
        const float h = rowHeight(option);
        content += h;
        // Fades the mark and both texts of a disabled option; the box keeps its normal look.
        // stateColor separately handles the whole widget being disabled.
        const float fade = option.enabled ? 1.0f : 0.5f;
        const Rectangle box(client.left + 2.0f, y + 2.0f, client.left + 16.0f, y + 16.0f);
        Style::fill(brush, box, stateColor(Style::widgetColor(theme, "Check", "Box")));
        Style::frame(brush, box, stateColor(Style::border(theme, "").color), 1.0f);
        if (option.checked) {
            Rectangle mark = box;
            mark.shrink(3.0f);
            Style::fill(brush, mark, stateColor(Style::withAlpha(Style::widgetColor(theme, "Check", "Mark"), fade)));
        }
        // The main text ends where the right column of mRightWidth begins. Leaving the spacing out
        // of the height centres the text on the line itself, not on the line plus its gap.
        const Rectangle text(client.left + 22.0f, y, client.right - mRightWidth, y + h - float(option.spacing));
        Style::text(brush, Style::font(theme, option.font), option.text, text, false, ZylGraphics::TextAlignLeft,
                    ZylGraphics::TextAlignCenter, stateColor(Style::withAlpha(orText(option.color, theme), fade)));
        const Rectangle right(client.right - mRightWidth, y, client.right - 2.0f, y + h - float(option.spacing));
        Style::text(brush, Style::font(theme, option.rightFont), option.rightText, right, false,
                    ZylGraphics::TextAlignRight, ZylGraphics::TextAlignCenter,
                    stateColor(Style::withAlpha(orText(option.rightColor, theme), fade)));
        y += h;
    }
    // content has to be the sum over all rows, including those outside the view, so the loop does
    // not stop early.
    drawScrollBar(brush, theme, client, mOffset, content);
}

void CheckListWidget::getLayoutParts(std::vector<std::pair<std::string, Rectangle>>& parts) const
{
    if (getLayoutName().empty())
        return;
    const Rectangle client = getClientRectangle();
    float y = client.top - mOffset;
    for (size_t i = 0; i < mOptions.size(); ++i) {
        // Repeats the box rectangle of onDraw, so change both together. Rows are named by index,
        // as in ".box0", and those scrolled out of view are listed too.
        parts.emplace_back(getLayoutName() + ".box" + std::to_string(i),
                           Rectangle(client.left + 2.0f, y + 2.0f, client.left + 16.0f, y + 16.0f));
        y += rowHeight(mOptions[i]);
    }
}

} // namespace ZylGUI
