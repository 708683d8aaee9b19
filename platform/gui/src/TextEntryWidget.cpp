#include "ZylGUI/TextEntryWidget.h"

#include <algorithm>

#include "Style.h"
#include "ZylEngine/Platform/System.h"
#include "WidgetDrawing.h"
#include "ZylGUI/GuiManager.h"
#include "ZylGUI/Window.h"
#include "ZylGraphics/Render/Texture.h"

namespace ZylGUI {

using namespace WidgetDrawing;
using ZylGraphics::Brush;
using ZylGraphics::Font;
using ZylGraphics::Texture;

TextEntryWidget::TextEntryWidget(GuiManager* manager) : Widget(manager) {}

void TextEntryWidget::setText(const std::string& text)
{
    mText = text;
    mCaret = int(mText.size());
    changed();
}

void TextEntryWidget::changed()
{
    mBlink = 0.0f;
    doCallback(ValueList{Variant(mText)}, "Default");
}

int TextEntryWidget::filter(int code, size_t position) const
{
    // Mended: the fonts hold codes 32 to 126 only; anything else used to be inserted and drawn
    // as missing glyphs (and multi-byte input was counted by bytes against the limit).
    if (code < 32 || code > 126)
        return 0;
    if (mAutoCapitalize && (position == 0 || mText[position - 1] == ' ') && code >= 'a' && code <= 'z')
        code = code - 'a' + 'A';
    if (!mAllowed.empty() && mAllowed.find(char(code)) == std::string::npos)
        return 0;
    return code;
}

bool TextEntryWidget::insert(int code)
{
    const size_t position = size_t(std::clamp(mCaret, 0, int(mText.size())));
    if (mMaxCharacters >= 0 && mText.size() >= size_t(mMaxCharacters))
        return false;
    const int accepted = filter(code, position);
    if (!accepted)
        return false;
    mText.insert(position, 1, char(accepted));
    mCaret = int(position) + 1;
    return true;
}

void TextEntryWidget::onCharacter(int code)
{
    if (mLocked)
        return;
    mCaret = std::clamp(mCaret, 0, int(mText.size()));
    switch (code) {
    case 8: // Backspace
        if (mCaret > 0) {
            mText.erase(size_t(mCaret - 1), 1);
            --mCaret;
            changed();
        }
        return;
    case 13: // Enter
        if (mMultiLine && mEnableReturn && (mMaxCharacters < 0 || mText.size() < size_t(mMaxCharacters))) {
            mText.insert(size_t(mCaret), 1, '\n');
            ++mCaret;
            changed();
        }
        return;
    case 22: { // Ctrl+V
        std::string clip;
        ZylEngine::Platform::getClipboardText(clip);
        bool any = false;
        // Each character is filtered as typing is, and the paste stops at the limit.
        for (char c : clip) {
            if (mMaxCharacters >= 0 && mText.size() >= size_t(mMaxCharacters))
                break;
            if (c == '\n' && mMultiLine && mEnableReturn) {
                mText.insert(size_t(mCaret), 1, '\n');
                ++mCaret;
                any = true;
                continue;
            }
            any = insert(static_cast<unsigned char>(c)) || any;
        }
        if (any)
            changed();
        return;
    }
    default:
        if (insert(code))
            changed();
    }
}

void TextEntryWidget::onKeyPressed(KeyID key)
{
    if (mLocked)
        return;
    const int size = int(mText.size());
    mCaret = std::clamp(mCaret, 0, size);
    auto lineStart = [&](int at) {
        while (at > 0 && mText[size_t(at - 1)] != '\n')
            --at;
        return at;
    };
    auto lineEnd = [&](int at) {
        while (at < size && mText[size_t(at)] != '\n')
            ++at;
        return at;
    };
    switch (key) {
    case ZylInput::KEY_LEFT:
        mCaret = std::max(0, mCaret - 1);
        break;
    case ZylInput::KEY_RIGHT:
        mCaret = std::min(size, mCaret + 1);
        break;
    case ZylInput::KEY_HOME:
        mCaret = mMultiLine ? lineStart(mCaret) : 0;
        break;
    case ZylInput::KEY_END:
        mCaret = mMultiLine ? lineEnd(mCaret) : size;
        break;
    case ZylInput::KEY_UP:
    case ZylInput::KEY_DOWN: {
        if (!mMultiLine)
            break;
        Font* font = getRenderFont();
        if (font) {
            const Rectangle area = textArea();
            const Vector2 at = font->getCharacterPosition(shownText(), area, mWrap, mCaret);
            const float step = Style::lineHeight(font) * (key == ZylInput::KEY_UP ? -1.0f : 1.0f);
            const Vector2 target(at.x, at.y + step + Style::lineHeight(font) * 0.5f);
            if (target.y >= area.top)
                mCaret = std::clamp(font->getCharacterIndexAt(shownText(), area, mWrap, target), 0, size);
        } else {
            const int start = lineStart(mCaret);
            const int column = mCaret - start;
            if (key == ZylInput::KEY_UP && start > 0) {
                const int previous = lineStart(start - 1);
                mCaret = std::min(previous + column, start - 1);
            } else if (key == ZylInput::KEY_DOWN) {
                const int end = lineEnd(mCaret);
                if (end < size)
                    mCaret = std::min(end + 1 + column, lineEnd(end + 1));
            }
        }
        break;
    }
    case ZylInput::KEY_DELETE:
        if (mCaret < size) {
            mText.erase(size_t(mCaret), 1);
            changed();
        }
        break;
    default:
        break; // Backspace comes as a character; other keys do nothing here
    }
    mBlink = 0.0f;
}

void TextEntryWidget::onMousePressed(MouseButtonID button, const Vector2& position)
{
    if (button != Left || mLocked)
        return;
    Font* font = getRenderFont();
    if (!font)
        return;
    const Rectangle client = getClientRectangle();
    const Rectangle area = textArea();
    const Vector2 point = client.getPosition() + position;
    mCaret = std::clamp(font->getCharacterIndexAt(shownText(), area, mWrap || mMultiLine, point), 0,
                        int(mText.size()));
    mBlink = 0.0f;
}

void TextEntryWidget::onFocusChanged(bool focused)
{
    mFocused = focused;
    mBlink = 0.0f;
}

void TextEntryWidget::onMouseScrolled(float amount)
{
    if (!(mMultiLine && mScrollable)) {
        Widget::onMouseScrolled(amount);
        return;
    }
    Font* font = getRenderFont();
    const Rectangle client = getClientRectangle();
    mScrollY = scrolled(mScrollY, amount, wrappedHeight(font, shownText(), client.getWidth() - 6.0f) + 4.0f,
                        client.getHeight(), getRenderTheme());
}

void TextEntryWidget::_advance(float seconds)
{
    mBlink += seconds;
    const float period = 2.0f * std::max(0.05f, Style::metric(getRenderTheme(), "caret-blink"));
    while (mBlink >= period)
        mBlink -= period;
}

std::string TextEntryWidget::shownText() const { return mMasked ? std::string(mText.size(), '*') : mText; }

Rectangle TextEntryWidget::textArea() const
{
    Rectangle area = getClientRectangle();
    area.left += 3.0f - mScrollX;
    area.right -= 3.0f;
    area.top += 2.0f - mScrollY;
    return area;
}

void TextEntryWidget::onDraw(Brush& brush)
{
    Theme* theme = getRenderTheme();
    const Rectangle outer = getScreenRectangle();
    const Rectangle client = getClientRectangle();
    if (mBorderVisible) {
        Style::fill(brush, outer, stateColor(Style::widgetColor(theme, "Entry", "Background")));
        const BorderStyle style = Style::border(theme, mBorder);
        Style::frame(brush, outer, stateColor(style.color), style.width);
    }
    Font* font = getRenderFont();
    if (!font)
        return;
    const std::string shown = shownText();
    const bool wrap = mWrap || mMultiLine;
    // Keep the caret in view.
    if (!mMultiLine) {
        const float caretX = font->getTextWidth(shown.substr(0, size_t(std::clamp(mCaret, 0, int(shown.size())))));
        const float width = client.getWidth() - 6.0f;
        if (caretX - mScrollX > width)
            mScrollX = caretX - width;
        if (caretX < mScrollX)
            mScrollX = caretX;
        mScrollX = std::max(0.0f, mScrollX);
    } else if (mScrollable && mFocused) {
        Rectangle unscrolled = client;
        unscrolled.left += 3.0f;
        unscrolled.right -= 3.0f;
        unscrolled.top += 2.0f;
        const Vector2 at = font->getCharacterPosition(shown, unscrolled, wrap, mCaret);
        const float line = Style::lineHeight(font);
        if (at.y + line - mScrollY > client.bottom)
            mScrollY = at.y + line - client.bottom;
        if (at.y - mScrollY < client.top)
            mScrollY = std::max(0.0f, at.y - client.top);
    }
    narrowClip(brush, client);
    Rectangle area = textArea();
    if (!wrap)
        area.right = std::max(area.right, area.left + font->getTextWidth(shown) + 4.0f);
    Style::text(brush, font, shown, area, wrap, ZylGraphics::TextAlignLeft,
                mMultiLine ? ZylGraphics::TextAlignTop : ZylGraphics::TextAlignCenter, stateColor(getRenderColor()));
    const float period = std::max(0.05f, Style::metric(theme, "caret-blink"));
    // Mended: the caret showed in every window's focused entry; only the entry that keys reach
    // now (the active window's) draws one.
    const bool typingHere = mManager && mManager->getKeyboardFocus() == this;
    if (typingHere && !mLocked && mBlink < period) {
        Vector2 at;
        if (mMultiLine) {
            at = font->getCharacterPosition(shown, area, wrap, mCaret);
        } else {
            at.x = area.left + font->getTextWidth(shown.substr(0, size_t(std::clamp(mCaret, 0, int(shown.size())))));
            at.y = client.top + (client.getHeight() - Style::lineHeight(font)) * 0.5f;
        }
        Style::fill(brush, Rectangle(at.x, at.y, at.x + 1.0f, at.y + Style::lineHeight(font)),
                    Style::widgetColor(theme, "Entry", "Caret"));
    }
}

} // namespace ZylGUI
