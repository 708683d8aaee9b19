/*
 * Implements the behaviour and drawing of the GUI's widgets, from buttons, labels and text entry
 * to scrolled lists, sliders, drop-downs and colour pickers. Input handlers change member state
 * and report through doCallback; onDraw turns that state into brush calls, taking colours,
 * borders, fonts and sizes from the theme through Style. Lists keep their rows in content
 * coordinates that start at zero: drawing subtracts the scroll offset and adds the client origin,
 * and click handling adds the offset back. Drawing, hit testing and scrolling must therefore agree
 * on the same sizes. Drop-downs set up their own state before asking the manager to open the
 * popup.
 */
#include "ZylGUI/Widgets.h"

#include <algorithm>
#include <cmath>

#include "Style.h"
#include "ZylEngine/Core.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Platform/System.h"
#include "ZylEngine/Services/ResourceManager.h"
#include "ZylGUI/GuiManager.h"
#include "ZylGUI/Window.h"
#include "ZylGraphics/Render/Texture.h"

namespace ZylGUI {

using ZylGraphics::Brush;
using ZylGraphics::Font;
using ZylGraphics::Texture;

namespace {

const MouseButtonID Left = ZylInput::MOUSE_LEFT_BUTTON;

/// A foreground texture load; a failed load gives null (the resource manager has logged it).
Texture* loadTexture(const std::string& path)
{
    // An empty path means that no picture is wanted, so it gives null without a lookup or an
    // exception.
    if (path.empty())
        return nullptr;
    // Having no core or no resource manager counts as having no picture, so a widget can be given
    // a path before the engine's services exist; nothing retries the load later.
    ZylEngine::Core* core = ZylEngine::Core::GetPointer();
    if (!core)
        return nullptr;
    auto* resources = dynamic_cast<ZylEngine::Services::ResourceManager*>(core->findService("ResourceManager"));
    if (!resources)
        return nullptr;
    try {
        // The cast gives null when the resource found under this path is not a texture, so callers
        // only have to test for null.
        return dynamic_cast<Texture*>(
            resources->getFileResource("Texture", path, false, ZylEngine::Base::TaskPriority(3), nullptr));
    } catch (const ZylEngine::Exception&) {
        // Only the engine's own exceptions end here; any other kind passes on to the caller.
        return nullptr;
    }
}

// All four parts must be exactly zero, alpha included. An all-zero colour is used here as "not
// set", so opaque black (0, 0, 0, 1) is a real choice, while fully transparent black cannot be
// asked for.
bool isZero(const Color& c) { return c.r == 0.0f && c.g == 0.0f && c.b == 0.0f && c.a == 0.0f; }

// The theme is asked at the time of the call. The draw methods call this on every draw, so unset
// colours follow a change of theme.
Color orText(const Color& c, const Theme* theme) { return isZero(c) ? Style::color(theme, "Text") : c; }

/// Narrows the brush clip to the area (the widget's own content).
void narrowClip(Brush& brush, const Rectangle& area)
{
    // The result is the overlap of both rectangles, so nested clips can only shrink.
    const Rectangle current = brush.getClipRegion();
    Rectangle r(std::max(current.left, area.left), std::max(current.top, area.top),
                std::min(current.right, area.right), std::min(current.bottom, area.bottom));
    // Rectangles that do not meet give crossed edges: a clip of 0 to 100 and an area of 150 to 200
    // give left 150 and right 100. Pulling right back to 150 makes an empty clip instead of an
    // inverted one.
    if (r.right < r.left)
        r.right = r.left;
    if (r.bottom < r.top)
        r.bottom = r.top;
    // The earlier clip is not put back here. Whatever the caller draws outside the area, such as a
    // frame on the outer rectangle, has to be drawn before this call.
    brush.setClipRegion(r);
}

// Lets the font break the text and multiplies the number of lines by the line height. Layout and
// drawing both use it, which keeps measured rows and drawn rows the same height.
float wrappedHeight(Font* font, const std::string& text, float width)
{
    // Empty text takes no room, so a row without a subtitle closes up. Callers that want a blank
    // line must take the larger of this and one line height, as TextLinesWidget does.
    if (text.empty())
        return 0.0f;
    if (!font)
        return 16.0f;
    std::vector<ZylGraphics::LineInfo> lines;
    // The width is held at 1 or more because callers subtract pictures, margins and the scroll bar
    // from it and can end up at zero or below.
    font->processText(text, true, std::max(width, 1.0f), lines);
    return float(lines.size()) * Style::lineHeight(font);
}

// Without a font the width is an estimate of 7 per byte, so tabs still get a usable size.
float textWidth(Font* font, const std::string& text)
{
    return font ? font->getTextWidth(text) : float(text.size()) * 7.0f;
}

// The thumb's length is the share of the content that is visible, and its position is the share of
// the scroll range already passed. With height 100, content 400 and offset 150 the thumb is 100 *
// 100 / 400 = 25 long and starts 75 * 150 / 300 = 37.5 below the top.
void drawScrollBar(Brush& brush, const Theme* theme, const Rectangle& client, float offset, float content)
{
    const float height = client.getHeight();
    // Besides hiding a bar that is not needed, this keeps content - height above zero for the
    // division further down.
    if (content <= height || height <= 0.0f)
        return;
    const float width = Style::metric(theme, "scrollbar-width");
    const Rectangle bar(client.right - width, client.top, client.right, client.bottom);
    // The minimum of 20 keeps the thumb visible for very long content. The travel is computed from
    // the thumb's final length, so at the largest offset it still ends at the bottom of the bar.
    const float thumb = std::max(20.0f, height * height / content);
    const float top = bar.top + (height - thumb) * offset / (content - height);
    Style::fill(brush, bar, Style::widgetColor(theme, "ScrollBar", "Track"));
    Style::fill(brush, Rectangle(bar.left, top, bar.right, top + thumb), Style::widgetColor(theme, "ScrollBar", "Thumb"));
}

// A positive amount moves back towards the start, and an amount of 120 moves by one wheel-step.
// With a step of 40, offset 50 and amount 120 the result is 10; amount 240 would give -30 and is
// clamped to 0.
float scrolled(float offset, float amount, float content, float height, const Theme* theme)
{
    // Content shorter than the view gives a range of 0, so the offset goes back to 0 and the clamp
    // never gets a maximum below its minimum.
    const float range = std::max(0.0f, content - height);
    return std::clamp(offset - amount / 120.0f * Style::metric(theme, "wheel-step"), 0.0f, range);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// ButtonWidget

ButtonWidget::ButtonWidget(GuiManager* manager) : Widget(manager) {}
ButtonWidget::~ButtonWidget() = default;

// An empty path or a failed load leaves the button without a picture; the previous one is not
// kept.
void ButtonWidget::setImage(const std::string& path) { mImage = loadTexture(path); }

Texture* ButtonWidget::getImage() const { return mImage.get(); }

// A left press raises "pushed" and remembers the press, which onMouseReleased needs before it
// raises "released". The flag is set before the callback, so the handler already finds the button
// pressed.
void ButtonWidget::onMousePressed(MouseButtonID button, const Vector2&)
{
    if (button != Left)
        return;
    mPressed = true;
    doCallback(ValueList(), "pushed");
}

void ButtonWidget::onMouseReleased(MouseButtonID button, const Vector2&)
{
    // A release counts only if the press began on this button; without the check, a press made
    // elsewhere and let go here would raise "released" with no "pushed" before it.
    if (button != Left || !mPressed)
        return;
    mPressed = false;
    doCallback(ValueList(), "released");
}

void ButtonWidget::onClicked(const Vector2&) { doCallback(ValueList(), "Default"); }

void ButtonWidget::onDraw(Brush& brush)
{
    Theme* theme = getRenderTheme();
    const Rectangle outer = getScreenRectangle();
    const bool enabled = isEffectivelyEnabled();
    const bool hover = mManager && mManager->getHoverWidget() == this;
    // Disabled is tested first, so a button that is disabled while held or hovered falls back to
    // the Normal colour. Pressed wins over hover.
    const char* state = !enabled ? "Normal" : mPressed ? "Pressed" : hover ? "Hover" : "Normal";
    if (mBorderVisible) {
        Style::fill(brush, outer, stateColor(Style::widgetColor(theme, "Button", state)));
        const BorderStyle style = Style::border(theme, mBorder);
        Style::frame(brush, outer, stateColor(style.color), style.width);
    }
    if (mImage && mImage->getValid()) {
        Rectangle uv(0.0f, 0.0f, 1.0f, 1.0f);
        if (mAnimated) {
            // An animated picture is a strip of three equal frames side by side: normal, hover,
            // pressed. Hover picks frame 1 and so the horizontal range 1/3 to 2/3. The choice
            // follows the same priority as the background colour above.
            const int frame = !enabled ? 0 : mPressed ? 2 : hover ? 1 : 0;
            uv = Rectangle(float(frame) / 3.0f, 0.0f, float(frame + 1) / 3.0f, 1.0f);
        }
        // An unset colour means no tint, so white is passed; passing the zeros on would tint with
        // transparent black.
        Style::image(brush, mImage.get(), getClientRectangle(), uv,
                     stateColor(isZero(mColor) ? Color(1.0f, 1.0f, 1.0f, 1.0f) : mColor));
    }
    // Drawn last so that the caption lies on top of the picture.
    Style::text(brush, getRenderFont(), mText, getClientRectangle(), false, ZylGraphics::TextAlignCenter,
                ZylGraphics::TextAlignCenter, stateColor(getRenderColor()));
}

// ---------------------------------------------------------------------------------------------
// TextWidget

TextWidget::TextWidget(GuiManager* manager) : Widget(manager) { mBorderVisible = false; }

// Without a mouse callback the label declines the mouse.
bool TextWidget::takesMouse() const { return hasMouseCallback(); }

void TextWidget::onDraw(Brush& brush)
{
    if (mBorderVisible)
        Style::panel(brush, getRenderTheme(), getScreenRectangle(), mBorder, 1.0f);
    // Not clipped by its own rectangle: labels are often smaller than a line.
    Style::text(brush, getRenderFont(), mText, getClientRectangle(), mWrap, mHorizontal, mVertical, getRenderColor());
}

// ---------------------------------------------------------------------------------------------
// TextEntryWidget

TextEntryWidget::TextEntryWidget(GuiManager* manager) : Widget(manager) {}

// Replaces the text as given: neither filter, nor the character limit, nor the lock applies here,
// unlike typing. The callback is raised even when the new text equals the old one.
void TextEntryWidget::setText(const std::string& text)
{
    mText = text;
    mCaret = int(mText.size());
    changed();
}

// The common end of every edit. Callers update mText and mCaret first, because the handler may
// read or replace the text during the callback. Setting the blink time to zero makes the caret
// visible straight after the edit.
void TextEntryWidget::changed()
{
    mBlink = 0.0f;
    doCallback(ValueList{Variant(mText)}, "Default");
}

// Returns the code to insert, possibly changed to a capital, or 0 to refuse it. The position must
// not be past the end of the text, since the character before it is read.
int TextEntryWidget::filter(int code, size_t position) const
{
    // Mended: the fonts hold codes 32 to 126 only; anything else used to be inserted and drawn
    // as missing glyphs (and multi-byte input was counted by bytes against the limit).
    if (code < 32 || code > 126)
        return 0;
    // Capitalising comes before the test against mAllowed, so the allowed set is compared with
    // what would be stored. With "ABC" allowed, typing a at the start of a word is accepted as A;
    // in the middle of a word it is refused.
    if (mAutoCapitalize && (position == 0 || mText[position - 1] == ' ') && code >= 'a' && code <= 'z')
        code = code - 'a' + 'A';
    // An empty set allows every printable character.
    if (!mAllowed.empty() && mAllowed.find(char(code)) == std::string::npos)
        return 0;
    return code;
}

// Puts one filtered character at the caret and tells whether it did. It does not call changed, so
// that a paste of many characters can raise a single callback; the caller has to do that.
bool TextEntryWidget::insert(int code)
{
    const size_t position = size_t(std::clamp(mCaret, 0, int(mText.size())));
    // A negative limit means no limit, while a limit of 0 refuses everything.
    if (mMaxCharacters >= 0 && mText.size() >= size_t(mMaxCharacters))
        return false;
    const int accepted = filter(code, position);
    if (!accepted)
        return false;
    mText.insert(position, 1, char(accepted));
    mCaret = int(position) + 1;
    return true;
}

// Editing by character codes: 8, 13 and 22 are handled as commands and all others go to insert. A
// locked entry ignores them all, including the paste.
void TextEntryWidget::onCharacter(int code)
{
    if (mLocked)
        return;
    mCaret = std::clamp(mCaret, 0, int(mText.size()));
    switch (code) {
    case 8: // Backspace
        // At the start of the text there is nothing before the caret to remove, and no callback is
        // raised.
        if (mCaret > 0) {
            mText.erase(size_t(mCaret - 1), 1);
            --mCaret;
            changed();
        }
        return;
    case 13: // Enter
        // The line break is inserted directly because filter refuses codes below 32. That is why
        // the character limit is tested again here.
        if (mMultiLine && mEnableReturn && (mMaxCharacters < 0 || mText.size() < size_t(mMaxCharacters))) {
            mText.insert(size_t(mCaret), 1, '\n');
            ++mCaret;
            changed();
        }
        return;
    case 22: { // Ctrl+V
        std::string clip;
        ZylEngine::Platform::getClipboardText(clip);
        // Collects whether anything was inserted, so that the whole paste raises one callback, or
        // none when every character was refused.
        bool any = false;
        // Each character is filtered as typing is, and the paste stops at the limit.
        for (char c : clip) {
            if (mMaxCharacters >= 0 && mText.size() >= size_t(mMaxCharacters))
                break;
            // Breaks bypass the filter just as Enter does. A carriage return goes to insert and is
            // dropped there, so pasting a, CR, LF, b gives one break. In a single-line entry the
            // line feed is dropped too and the result is "ab".
            if (c == '\n' && mMultiLine && mEnableReturn) {
                mText.insert(size_t(mCaret), 1, '\n');
                ++mCaret;
                any = true;
                continue;
            }
            // insert must stand on the left of the operator: the other way round, the first
            // success would stop it from being called for the rest of the clipboard. The cast
            // keeps bytes above 127 positive, and filter then refuses them as too large.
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

// Moves the caret and handles Delete. The size is taken once at the start, which holds because
// only Delete changes the text and nothing uses the size after that.
void TextEntryWidget::onKeyPressed(KeyID key)
{
    if (mLocked)
        return;
    const int size = int(mText.size());
    mCaret = std::clamp(mCaret, 0, size);
    // Walks back to the index just after the previous line break, or to 0.
    auto lineStart = [&](int at) {
        while (at > 0 && mText[size_t(at - 1)] != '\n')
            --at;
        return at;
    };
    // Walks forward to the index of the next line break, or to the end of the text. The result is
    // the caret place after the line's last character.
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
        // In a multi-line entry Home and End stop at line breaks, not at the points where a long
        // line is wrapped.
        mCaret = mMultiLine ? lineStart(mCaret) : 0;
        break;
    case ZylInput::KEY_END:
        mCaret = mMultiLine ? lineEnd(mCaret) : size;
        break;
    // With a font, the caret's position on screen is moved by one line and turned back into an
    // index, so wrapped lines count as lines. The scroll offsets are inside the area given to both
    // calls and cancel out.
    case ZylInput::KEY_UP:
    case ZylInput::KEY_DOWN: {
        if (!mMultiLine)
            break;
        Font* font = getRenderFont();
        if (font) {
            const Rectangle area = textArea();
            const Vector2 at = font->getCharacterPosition(shownText(), area, mWrap, mCaret);
            const float step = Style::lineHeight(font) * (key == ZylInput::KEY_UP ? -1.0f : 1.0f);
            // Half a line is added to aim at the middle of the target line, away from the borders
            // between lines. With a line height of 16 and the caret's top at 40, down aims at 64,
            // inside the line from 56 to 72, and up aims at 32, inside 24 to 40.
            const Vector2 target(at.x, at.y + step + Style::lineHeight(font) * 0.5f);
            // A target above the text's top means that the caret is on the first line already, and
            // it stays where it is.
            if (target.y >= area.top)
                mCaret = std::clamp(font->getCharacterIndexAt(shownText(), area, mWrap, target), 0, size);
        } else {
            // Without a font only line breaks count, and the column is kept as far as the other
            // line reaches. In "abcd\nef", down from index 3 asks for 5 + 3 = 8 and is held at the
            // line's end, 7; up from 7 has column 2 and goes to index 2.
            const int start = lineStart(mCaret);
            const int column = mCaret - start;
            if (key == ZylInput::KEY_UP && start > 0) {
                const int previous = lineStart(start - 1);
                mCaret = std::min(previous + column, start - 1);
            } else if (key == ZylInput::KEY_DOWN) {
                const int end = lineEnd(mCaret);
                // On the last line there is no break after the caret and so no line below; the
                // caret stays.
                if (end < size)
                    mCaret = std::min(end + 1 + column, lineEnd(end + 1));
            }
        }
        break;
    }
    case ZylInput::KEY_DELETE:
        // Delete removes the character after the caret, so the caret's index stays valid without a
        // change.
        if (mCaret < size) {
            mText.erase(size_t(mCaret), 1);
            changed();
        }
        break;
    default:
        break; // Backspace comes as a character; other keys do nothing here
    }
    // Any key starts the blink again, which keeps the caret visible while it is being moved.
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
    // The handler gets a position relative to the client area, while the font works in the screen
    // coordinates of the text area, so the client origin is added.
    const Vector2 point = client.getPosition() + position;
    // The hit test runs on the shown text. For a masked entry these are the asterisks, whose
    // widths differ from those of the real characters.
    mCaret = std::clamp(font->getCharacterIndexAt(shownText(), area, mWrap || mMultiLine, point), 0,
                        int(mText.size()));
    mBlink = 0.0f;
}

void TextEntryWidget::onFocusChanged(bool focused)
{
    // This flag makes a multi-line entry follow its caret when drawn. Whether the caret itself is
    // drawn is asked of the manager in onDraw.
    mFocused = focused;
    mBlink = 0.0f;
}

void TextEntryWidget::onMouseScrolled(float amount)
{
    // An entry that does not scroll hands the wheel to the base class.
    if (!(mMultiLine && mScrollable)) {
        Widget::onMouseScrolled(amount);
        return;
    }
    Font* font = getRenderFont();
    const Rectangle client = getClientRectangle();
    // The measured width leaves out the 3 units of margin on each side that textArea uses, so the
    // text wraps here as it does when drawn. The height gets 4 more for the margins above and
    // below.
    mScrollY = scrolled(mScrollY, amount, wrappedHeight(font, shownText(), client.getWidth() - 6.0f) + 4.0f,
                        client.getHeight(), getRenderTheme());
}

void TextEntryWidget::_advance(float seconds)
{
    mBlink += seconds;
    // The lower bound keeps the period above zero; a theme value of 0 would otherwise keep the
    // loop below from ending. onDraw applies the same bound to its half period, and the two must
    // stay alike.
    const float period = 2.0f * std::max(0.05f, Style::metric(getRenderTheme(), "caret-blink"));
    while (mBlink >= period)
        mBlink -= period;
}

// One asterisk stands for each byte of the text, so caret indexes mean the same in the masked and
// in the real text.
std::string TextEntryWidget::shownText() const { return mMasked ? std::string(mText.size(), '*') : mText; }

// The rectangle the text is laid out in, with the scroll offsets already applied: scrolling by 30
// moves the left edge 30 further left, while the right edge stays. Measuring the caret, hit
// testing and drawing share it.
Rectangle TextEntryWidget::textArea() const
{
    Rectangle area = getClientRectangle();
    area.left += 3.0f - mScrollX;
    area.right -= 3.0f;
    area.top += 2.0f - mScrollY;
    return area;
}

// Draws the box, then moves the scroll offsets so that the caret is in view, and only then takes
// textArea, which depends on those offsets. The text and the caret follow on top.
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
        // Scrolls just far enough. With a width of 100 and the caret at 130 the offset becomes 30,
        // which puts the caret at the right edge. If the caret then goes back to 20, the next test
        // sets the offset to 20, putting it at the left edge.
        if (caretX - mScrollX > width)
            mScrollX = caretX - width;
        if (caretX < mScrollX)
            mScrollX = caretX;
        mScrollX = std::max(0.0f, mScrollX);
    } else if (mScrollable && mFocused) {
        // The caret is measured in an area without the scroll offset, because the offset is what
        // is being worked out; textArea would mix the old one in.
        Rectangle unscrolled = client;
        unscrolled.left += 3.0f;
        unscrolled.right -= 3.0f;
        unscrolled.top += 2.0f;
        const Vector2 at = font->getCharacterPosition(shown, unscrolled, wrap, mCaret);
        const float line = Style::lineHeight(font);
        // Compares the lower edge of the caret's line with the client's bottom. With the bottom at
        // 200, the line's top at 210 and a line height of 16 the offset becomes 26, so the line
        // ends exactly at the bottom.
        if (at.y + line - mScrollY > client.bottom)
            mScrollY = at.y + line - client.bottom;
        if (at.y - mScrollY < client.top)
            mScrollY = std::max(0.0f, at.y - client.top);
    }
    // Comes after the box and frame, which lie on the outer rectangle and would be cut to the
    // client area.
    narrowClip(brush, client);
    Rectangle area = textArea();
    // Text that does not wrap gets an area at least as wide as itself; the clip cuts off what lies
    // outside the client.
    if (!wrap)
        area.right = std::max(area.right, area.left + font->getTextWidth(shown) + 4.0f);
    Style::text(brush, font, shown, area, wrap, ZylGraphics::TextAlignLeft,
                mMultiLine ? ZylGraphics::TextAlignTop : ZylGraphics::TextAlignCenter, stateColor(getRenderColor()));
    const float period = std::max(0.05f, Style::metric(theme, "caret-blink"));
    // Mended: the caret showed in every window's focused entry; only the entry that keys reach
    // now (the active window's) draws one.
    const bool typingHere = mManager && mManager->getKeyboardFocus() == this;
    // The first half of the blink period shows the caret and the second hides it. A locked entry
    // shows none, since it takes no keys.
    if (typingHere && !mLocked && mBlink < period) {
        Vector2 at;
        if (mMultiLine) {
            at = font->getCharacterPosition(shown, area, wrap, mCaret);
        } else {
            // The left edge already includes the horizontal scroll. Single-line text is centred
            // vertically, so the caret is centred in the client by the line height to stand beside
            // it.
            at.x = area.left + font->getTextWidth(shown.substr(0, size_t(std::clamp(mCaret, 0, int(shown.size())))));
            at.y = client.top + (client.getHeight() - Style::lineHeight(font)) * 0.5f;
        }
        Style::fill(brush, Rectangle(at.x, at.y, at.x + 1.0f, at.y + Style::lineHeight(font)),
                    Style::widgetColor(theme, "Entry", "Caret"));
    }
}

// ---------------------------------------------------------------------------------------------
// TextLinesWidget

TextLinesWidget::TextLinesWidget(GuiManager* manager) : Widget(manager) {}

// The offset belongs to the old content, so it starts again at the top.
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

// Null entries are skipped. Lines added this way get a fixed spacing of 3, where addTextLine lets
// the caller choose.
void TextLinesWidget::addTextLines(const std::list<RefPointer<TextLine>>& lines)
{
    for (const auto& line : lines)
        if (line)
            addTextLine(line->getText(), line->getColor(), line->getFontName(), 3);
}

// Adds up the wrapped height and spacing of all lines. onDraw computes each height in the same
// way; if one of them changes alone, the scroll range no longer fits what is drawn.
float TextLinesWidget::contentHeight() const
{
    Theme* theme = getRenderTheme();
    // Room for the scroll bar is taken off whether or not it shows. Otherwise its appearance would
    // narrow the text, wrap it into more lines and change the very height that decides about the
    // bar.
    const float width = getClientRectangle().getWidth() - Style::metric(theme, "scrollbar-width");
    float height = 0.0f;
    // The larger of wrapped height and one line height makes an empty text a blank line instead of
    // nothing.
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
    // When everything fits, the wheel is passed to the base class instead of being used up here.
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
    // The offset may be too large for the present content or size, for example after the widget
    // has grown. With content 300 and a client of 100, an offset of 250 is brought back to 200.
    mOffset = std::clamp(mOffset, 0.0f, std::max(0.0f, content - client.getHeight()));
    narrowClip(brush, client);
    const float width = client.getWidth() - Style::metric(theme, "scrollbar-width");
    float y = client.top - mOffset;
    for (const Line& line : mLines) {
        Font* font = Style::font(theme, line.font);
        const float height = std::max(wrappedHeight(font, line.text, width), Style::lineHeight(font));
        // Lines wholly outside the view are not drawn, but y still has to move on by their height
        // so that the following ones stand in the right place.
        if (y + height >= client.top && y <= client.bottom)
            Style::text(brush, font, line.text, Rectangle(client.left + 2.0f, y, client.left + width, y + height), true,
                        ZylGraphics::TextAlignLeft, ZylGraphics::TextAlignTop, orText(line.color, theme));
        y += height + float(line.spacing);
    }
    // Drawn after the lines so that it lies over them.
    drawScrollBar(brush, theme, client, mOffset, content);
}

// ---------------------------------------------------------------------------------------------
// ImageWidget

ImageWidget::ImageWidget(GuiManager* manager) : Widget(manager) {}
ImageWidget::~ImageWidget() = default;

void ImageWidget::setImage(const std::string& path) { mImage = loadTexture(path); }
// Takes a texture that exists already, without going through the resource manager; null removes
// the picture.
void ImageWidget::setImage(Texture* texture) { mImage = texture; }
Texture* ImageWidget::getImage() const { return mImage.get(); }

bool ImageWidget::takesMouse() const { return hasMouseCallback(); }

void ImageWidget::onDraw(Brush& brush)
{
    Theme* theme = getRenderTheme();
    // An unset colour means no tint, as for the button's picture.
    const Color tint = isZero(mColor) ? Color(1.0f, 1.0f, 1.0f, 1.0f) : mColor;
    Style::image(brush, mImage.get(), getClientRectangle(), Rectangle(0.0f, 0.0f, 1.0f, 1.0f), tint);
    if (mBorderVisible) {
        const BorderStyle style = Style::border(theme, mBorder);
        Style::frame(brush, getScreenRectangle(), style.color, style.width);
    }
}

// ---------------------------------------------------------------------------------------------
// RectangleWidget

RectangleWidget::RectangleWidget(GuiManager* manager) : Widget(manager) { mBorderVisible = false; }

bool RectangleWidget::takesMouse() const { return hasMouseCallback(); }

void RectangleWidget::onDraw(Brush& brush)
{
    Theme* theme = getRenderTheme();
    Color color = getRenderColor();
    // A named theme colour replaces only red, green and blue; the widget's own alpha stays, so its
    // transparency can still be set apart from the theme. A name that the theme does not have
    // leaves the colour as it is.
    if (!mTint.empty() && theme && theme->hasColor(mTint)) {
        const Color tint = theme->getColor(mTint, color, nullptr);
        color = Color(tint.r, tint.g, tint.b, color.a);
    }
    const Rectangle outer = getScreenRectangle();
    if (mStyle == 1) {
        // The gradient goes straight to the brush, so a texture left from an earlier draw has to
        // be cleared first.
        brush.setTexture(nullptr);
        brush.drawGradient(outer, ZylGraphics::GradientTopToBottom, color, Style::withAlpha(color, 0.5f));
    } else {
        Style::fill(brush, outer, color);
    }
    if (mBorderVisible) {
        const BorderStyle style = Style::border(theme, mBorder);
        Style::frame(brush, outer, style.color, style.width);
    }
}

// ---------------------------------------------------------------------------------------------
// ProgressWidget

ProgressWidget::ProgressWidget(GuiManager* manager) : Widget(manager) {}

bool ProgressWidget::takesMouse() const { return hasMouseCallback(); }

void ProgressWidget::onDraw(Brush& brush)
{
    Theme* theme = getRenderTheme();
    if (mBorderVisible)
        Style::panel(brush, theme, getScreenRectangle(), mBorder, 1.0f);
    const Rectangle client = getClientRectangle();
    // Clamping lets NaN through, which would spoil the rectangle, so it is tested first. NaN and
    // both infinities show an empty bar. A value of 0.25 in a client 200 wide fills 50.
    const float fraction = std::isfinite(mValue) ? std::clamp(mValue, 0.0f, 1.0f) : 0.0f;
    const Rectangle filled(client.left, client.top, client.left + client.getWidth() * fraction, client.bottom);
    Style::fill(brush, filled, isZero(mProgressColor) ? Style::widgetColor(theme, "Progress", "Fill") : mProgressColor);
    // An empty bar gets no inner frame, which would otherwise show as a line at the left edge.
    if (!mProgressBorder.empty() && filled.getWidth() > 0.0f) {
        const BorderStyle style = Style::border(theme, mProgressBorder);
        Style::frame(brush, filled, style.color, style.width);
    }
}

// ---------------------------------------------------------------------------------------------
// ScrollWidget

ScrollWidget::ScrollWidget(GuiManager* manager) : Widget(manager) {}

// The current value is clamped again so that it cannot stay outside the new range. This raises no
// callback.
void ScrollWidget::setRange(const Vector2& range)
{
    mRange = range;
    setValue(mValue);
}

// The range may run backwards, so its ends are sorted first, because std::clamp needs low to be no
// greater than high: (10, 0) gives 0 and 10. A value that is not finite becomes the low end.
// Callbacks are left to dragTo, so a value set by code is silent.
void ScrollWidget::setValue(float value)
{
    const float low = std::min(mRange.x, mRange.y);
    const float high = std::max(mRange.x, mRange.y);
    mValue = std::isfinite(value) ? std::clamp(value, low, high) : low;
}

// The thumb shrinks with a client narrower than 12, so the travel left for it cannot fall below
// zero.
float ScrollWidget::thumbWidth() const { return std::min(12.0f, getClientRectangle().getWidth()); }

// Takes the wanted screen position of the thumb's left edge, not that of the pointer. With a
// client 212 wide the travel is 200, so an edge 50 from the left gives the fraction 0.25, which in
// a range of 0 to 8 is the value 2.
void ScrollWidget::dragTo(float x)
{
    const Rectangle client = getClientRectangle();
    const float travel = client.getWidth() - thumbWidth();
    const float fraction = travel > 0.0f ? std::clamp((x - client.left) / travel, 0.0f, 1.0f) : 0.0f;
    const float before = mValue;
    // The value is counted from mRange.x, the left end, towards mRange.y. This also works for a
    // reversed range, where moving right lowers the value.
    setValue(mRange.x + (mRange.y - mRange.x) * fraction);
    // The callback comes only when the clamped value has changed, so pulling on past an end does
    // not repeat it.
    if (mValue != before)
        doCallback(ValueList{Variant(mValue)}, "Default");
}

void ScrollWidget::onMousePressed(MouseButtonID button, const Vector2& position)
{
    if (button != Left)
        return;
    const Rectangle client = getClientRectangle();
    const float travel = client.getWidth() - thumbWidth();
    const float span = mRange.y - mRange.x;
    // A range without extent has no fraction to compute, and its thumb stays at the left. onDraw
    // places the thumb by the same calculation, which has to match for the grab test below.
    const float fraction = span != 0.0f ? (mValue - mRange.x) / span : 0.0f;
    const float thumbLeft = client.left + travel * fraction;
    const float x = client.left + position.x;
    mDragging = true;
    if (x >= thumbLeft && x <= thumbLeft + thumbWidth()) {
        // Remembers where on the thumb it was taken, so that the thumb keeps that distance to the
        // pointer and does not jump on the first motion.
        mGrab = x - thumbLeft;
    } else {
        // A press on the track jumps there, then drags.
        mGrab = thumbWidth() * 0.5f;
        // With a thumb 12 wide, a press at 100 asks for a left edge at 94, which centres the thumb
        // under the pointer as far as the ends allow.
        dragTo(x - mGrab);
    }
}

void ScrollWidget::onMouseReleased(MouseButtonID button, const Vector2&)
{
    if (button == Left)
        mDragging = false;
}

void ScrollWidget::onMouseMotion(const Vector2&, const Vector2& position)
{
    // The position is relative to the client, so its left edge is added, and the grab distance is
    // taken off to get the thumb's edge. Positions outside the client are held to the ends by
    // dragTo.
    if (mDragging)
        dragTo(getClientRectangle().left + position.x - mGrab);
}

void ScrollWidget::onDraw(Brush& brush)
{
    Theme* theme = getRenderTheme();
    const Rectangle client = getClientRectangle();
    const Rectangle outer = getScreenRectangle();
    const float mid = (client.top + client.bottom) * 0.5f;
    Style::fill(brush, Rectangle(client.left, mid - 2.0f, client.right, mid + 2.0f),
                stateColor(Style::widgetColor(theme, "Slider", "Track")));
    if (mBorderVisible) {
        const BorderStyle style = Style::border(theme, mBorder);
        Style::frame(brush, outer, stateColor(style.color), style.width);
    }
    const float travel = client.getWidth() - thumbWidth();
    const float span = mRange.y - mRange.x;
    const float fraction = span != 0.0f ? (mValue - mRange.x) / span : 0.0f;
    const float left = client.left + travel * fraction;
    Style::fill(brush, Rectangle(left, client.top, left + thumbWidth(), client.bottom),
                stateColor(Style::widgetColor(theme, "Slider", "Thumb")));
}

// ---------------------------------------------------------------------------------------------
// SelectWidget

SelectWidget::SelectWidget(GuiManager* manager) : Widget(manager) {}

void SelectWidget::addEntry(const std::string& text, const std::string& id, const Variant& value)
{
    mEntries.emplace_back(new SelectWidgetEntry(text, id, value));
}

// The popup is closed first, while its entries still exist, so it is not left open over an emptied
// list.
void SelectWidget::clearEntries()
{
    closePopup();
    mEntries.clear();
    mSelected = -1;
}

// An index outside the list clears the selection and raises nothing, even when raise is set.
void SelectWidget::setSelected(int index, bool raise)
{
    if (index < 0 || index >= int(mEntries.size())) {
        mSelected = -1;
        return;
    }
    mSelected = index;
    if (raise) {
        // An own reference keeps the entry alive if the handler clears the list. The callback gets
        // the index, the id and the value, in this order.
        RefPointer<SelectWidgetEntry> entry = mEntries[size_t(index)];
        doCallback(ValueList{Variant(index), Variant(entry->getID()), entry->getValue()}, "Default");
    }
}

SelectWidgetEntry* SelectWidget::getSelectedEntry() const
{
    return mSelected >= 0 && mSelected < int(mEntries.size()) ? mEntries[size_t(mSelected)].get() : nullptr;
}

float SelectWidget::rowHeight() const { return Style::lineHeight(getRenderFont()) + 4.0f; }

// The popup hangs below the box. It goes above only if it would pass the bottom of the display and
// has room there. On a display 600 high, a box from 560 to 580 with a popup 100 high gets 460 to
// 560.
Rectangle SelectWidget::getPopupRectangle() const
{
    const Rectangle box = getScreenRectangle();
    const int rows = std::min<int>(int(mEntries.size()), int(Style::metric(getRenderTheme(), "popup-rows")));
    // An empty list is still given one row's height. The 2 extra units are a border of one unit
    // above and one below the rows.
    const float height = float(std::max(rows, 1)) * rowHeight() + 2.0f;
    const float display = mManager ? mManager->getDisplaySize().y : 0.0f;
    if (display > 0.0f && box.bottom + height > display && box.top - height >= 0.0f)
        return Rectangle(box.left, box.top - height, box.right, box.top);
    return Rectangle(box.left, box.bottom, box.right, box.bottom + height);
}

int SelectWidget::shownRows() const
{
    // Held to at least one row when the theme's value is smaller, but an empty list gives 0. For a
    // list with entries this is the row count that getPopupRectangle makes room for.
    return std::min<int>(int(mEntries.size()), std::max(1, int(Style::metric(getRenderTheme(), "popup-rows"))));
}

Rectangle SelectWidget::popupBarRectangle() const
{
    // A list with more rows than it shows has a scroll bar at its right.
    if (int(mEntries.size()) <= shownRows())
        return Rectangle();
    const Rectangle popup = getPopupRectangle();
    // The bar takes at most half of a narrow popup, so the rows keep some width. Callers read a
    // width of zero as having no bar.
    const float width = std::min(Style::metric(getRenderTheme(), "scrollbar-width"), popup.getWidth() * 0.5f);
    return Rectangle(popup.right - 1.0f - width, popup.top + 1.0f, popup.right - 1.0f, popup.bottom - 1.0f);
}

Rectangle SelectWidget::getRowRectangle(int index) const
{
    const int rows = shownRows();
    // While the popup is closed there is no current first row, so the one a press would choose is
    // worked out by the formula of onMousePressed. With 20 entries, 8 shown and entry 10 selected
    // it is 10 - 4 = 6.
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

// Turns a screen position into an entry index, or -1 outside the popup and on its bar. With rows
// 20 high and mFirst at 6, a point 45 below the popup's top gives 44 / 20, cut to 2, and so entry
// 8.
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
    // An empty list does not open at all.
    if (button != Left || mEntries.empty() || !mManager)
        return;
    mOpen = true;
    mHover = mSelected;
    const int rows = shownRows();
    // Puts the selected entry near the middle of the shown rows, held so that the view does not
    // run past either end. With nothing selected the list starts at entry 0.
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
    // Cleared before the manager is told, so a call back into this method from there returns at
    // once.
    mOpen = false;
    if (mManager)
        mManager->_closePopup(this);
}

void SelectWidget::onPopupReleased(const Vector2& screen)
{
    const int row = rowAt(screen);
    // A release that is not on an entry leaves the popup open.
    if (row < 0)
        return;
    // The callback may remove this widget from its window; this reference keeps the object alive
    // until the method returns.
    RefPointer<Widget> keep(this);
    // Closed before the selection is raised, so a handler that opens another popup is not undone
    // by this close.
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
    // A bar exists only when there are more entries than rows, so the upper bound is above zero.
    // With 30 entries, 8 rows, mFirst at 10 and a bar 300 high the thumb starts at 100: a press at
    // 50 goes to entry 2, one further down to 18, and the end is 22.
    mFirst = std::clamp(mFirst + (screen.y < thumbTop ? -rows : rows), 0, int(mEntries.size()) - rows);
}

void SelectWidget::onPopupMotion(const Vector2& screen) { mHover = rowAt(screen); }

void SelectWidget::onPopupScrolled(float amount)
{
    // The wheel moves the list by one row per event, whatever the size of the amount; a positive
    // amount moves towards the first entry.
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
    // The arrow is one triangle pointing down, drawn without a texture. It comes before the clip
    // is narrowed, because that clip leaves out the 20 units at the right where the arrow stands.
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

// Draws the open list outside the widget's own rectangle. The rows use the same first row, height
// and right edge as getRowRectangle; rowAt relies on these places too, so a change has to be made
// in all three.
void SelectWidget::drawPopup(Brush& brush)
{
    Theme* theme = getRenderTheme();
    const Rectangle popup = getPopupRectangle();
    Style::fill(brush, popup, Style::widgetColor(theme, "Select", "Popup"));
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
        // Drawn after the selection colour and before the text, so an entry that is both selected
        // and under the pointer shows the hover colour on top.
        if (i == mHover)
            Style::fill(brush, row, Style::color(theme, "Hover"));
        Style::text(brush, getRenderFont(), mEntries[size_t(i)]->getText(),
                    Rectangle(row.left + 4.0f, row.top, row.right, row.bottom), false, ZylGraphics::TextAlignLeft,
                    ZylGraphics::TextAlignCenter, getRenderColor());
    }
    if (bar.getWidth() > 0.0f) {
        // The bar's track and a thumb for the shown part; the rows' text stops before it.
        narrowClip(brush, popup);
        // The helper works in lengths, so the row numbers are multiplied by the row height. It
        // uses only the rectangle's right edge and its top and bottom, which is why the left edge
        // given here does not place the bar.
        drawScrollBar(brush, theme, Rectangle(popup.left + 1.0f, bar.top, bar.right, bar.bottom), float(mFirst) * h,
                      float(mEntries.size()) * h);
    }
}

// ---------------------------------------------------------------------------------------------
// ImageListWidget

ImageListWidgetEntry::ImageListWidgetEntry(const std::string& title, const std::string& subtitle,
                                           const std::string& imagePath, const Variant& value, bool selected,
                                           bool header)
    : mTitle(title), mSubtitle(subtitle), mTexture(loadTexture(imagePath)), mValue(value), mSelected(selected),
      mHeader(header)
{
}

// For a picture that is loaded already; the other constructor loads it from a path while the entry
// is being made.
ImageListWidgetEntry::ImageListWidgetEntry(const std::string& title, const std::string& subtitle, Texture* texture,
                                           const Variant& value, bool selected, bool header)
    : mTitle(title), mSubtitle(subtitle), mTexture(texture), mValue(value), mSelected(selected), mHeader(header)
{
}

ImageListWidgetEntry::~ImageListWidgetEntry() = default;

Texture* ImageListWidgetEntry::getTexture() const { return mTexture.get(); }

// The entry does not know its list and cannot raise the list's revision. The new picture is
// noticed through its size in layoutKey.
void ImageListWidgetEntry::setTexture(Texture* texture) { mTexture = texture; }

ImageListWidget::ImageListWidget(GuiManager* manager) : Widget(manager) {}

void ImageListWidget::clearEntries()
{
    mEntries.clear();
    mOffset = 0.0f;
    // The revision has to change with the entries: a list cleared and filled again with as many
    // similar entries could give the same layout key, and the old row heights would be kept.
    ++mRevision;
}

// The list holds on to the entry from here on. Null adds no entry.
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

// A row is as high as its scaled picture or its text column, whichever is larger, plus 5 units
// above and below. onDraw stacks the same parts with the same widths, so a part added here has to
// be added there as well.
float ImageListWidget::rowHeight(const ImageListWidgetEntry& entry, float width) const
{
    Theme* theme = getRenderTheme();
    Font* header = Style::font(theme, "Header");
    if (entry.getHeader())
        return std::max(mHeaderSize, Style::lineHeight(header)) + 10.0f;
    float image = 0.0f;
    // The picture is scaled to mImageWidth with its proportions kept: at a width of 64, a texture
    // of 128 by 64 is 32 high. The test for a width above zero guards the division.
    if (Texture* texture = entry.getTexture(); texture && texture->getValid() && texture->getWidth() > 0)
        image = mImageWidth * float(texture->getHeight()) / float(texture->getWidth());
    const float textWidth = width - mImageWidth - 10.0f;
    float text = Style::lineHeight(header);
    text += wrappedHeight(Style::font(theme, ""), entry.getSubtitle(), textWidth);
    for (const auto& line : entry.getLines())
        text += wrappedHeight(Style::font(theme, line->getFontName()), line->getText(), textWidth);
    return std::max(image, text) + 10.0f;
}

// Collects what can change a row's height without the revision being raised: the width, the number
// of lines, the header flag and the picture's size. layoutRows compares it with the key of the
// stored layout.
std::vector<float> ImageListWidget::layoutKey(float width) const
{
    std::vector<float> key{width};
    key.reserve(1 + mEntries.size() * 3);
    for (const auto& entry : mEntries) {
        const Texture* texture = entry->getTexture();
        const bool shown = texture && texture->getValid();
        // Two facts share one number: three lines give 3.0 in a normal row and 3.5 in a header.
        // Line counts are whole numbers, so the two cannot be confused.
        key.push_back(float(entry->getLines().size()) + (entry->getHeader() ? 0.5f : 0.0f));
        // The -1 marks a missing or not yet valid picture. When the picture becomes valid, its
        // real size replaces the mark and the rows are laid out again.
        key.push_back(shown ? float(texture->getWidth()) : -1.0f);
        key.push_back(shown ? float(texture->getHeight()) : -1.0f);
    }
    return key;
}

std::vector<Rectangle> ImageListWidget::layoutRows() const
{
    // Mended: every row's texts were wrapped again on every call, that is several times a frame;
    // the rows are laid out again only when the entries, their pictures, the width or the theme
    // change (an entry's texts never change once it is made).
    Theme* theme = getRenderTheme();
    const float width = getClientRectangle().getWidth() - Style::metric(theme, "scrollbar-width");
    std::vector<float> key = layoutKey(width);
    // The theme is compared by its address, so changes made inside the same theme object do not
    // cause a new layout.
    if (mRevision == mRowsRevision && key == mRowsKey && theme == mRowsTheme && mRows.size() == mEntries.size())
        return mRows;
    std::vector<Rectangle> rows;
    rows.reserve(mEntries.size());
    float y = 0.0f;
    for (const auto& entry : mEntries) {
        const float h = rowHeight(*entry, width);
        // Rows are stacked without gaps from 0, so the bottom of the last one is the height of the
        // whole content; scrolling and drawing read it from there.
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
    // The rows are laid out unscrolled, so the offset is added to the click instead of being taken
    // off every row.
    const Vector2 content(position.x, position.y + mOffset);
    for (size_t i = 0; i < rows.size(); ++i) {
        if (!rows[i].pointInside(content))
            continue;
        // Keeps the entry alive if the handler clears the list during the callback.
        RefPointer<ImageListWidgetEntry> entry = mEntries[i];
        if (entry->getHeader())
            return; // header rows are not selectable
        // Only one entry stays selected. This is done before the callback, so a handler calling
        // getFirstSelected finds the new choice. Clicking the selected row again raises the
        // callback again.
        for (auto& other : mEntries)
            other->setSelected(false);
        entry->setSelected(true);
        doCallback(ValueList{Variant(int(i)), entry->getValue()}, "Default");
        return;
    }
}

void ImageListWidget::onMouseScrolled(float amount)
{
    const std::vector<Rectangle> rows = layoutRows();
    const float content = rows.empty() ? 0.0f : rows.back().bottom;
    const float height = getClientRectangle().getHeight();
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
    // The stored offset may lie past the end when the content has become shorter or the widget
    // taller since the last scroll.
    mOffset = std::clamp(mOffset, 0.0f, std::max(0.0f, content - client.getHeight()));
    narrowClip(brush, client);
    Font* header = Style::font(theme, "Header");
    Font* body = Style::font(theme, "");
    const Color text = stateColor(getRenderColor());
    for (size_t i = 0; i < rows.size(); ++i) {
        Rectangle row = rows[i];
        // From content to screen: add the client origin and take off the scroll offset, the
        // reverse of what onClicked does.
        row.translate(client.left, client.top - mOffset);
        if (row.bottom < client.top || row.top > client.bottom)
            continue;
        const ImageListWidgetEntry& entry = *mEntries[i];
        if (entry.getHeader()) {
            Style::fill(brush, row, stateColor(Style::widgetColor(theme, "List", "Header")));
            // These 5 units are the upper half of the 10 that rowHeight adds.
            const float top = row.top + 5.0f;
            const Rectangle image(row.left + mHeaderPadding, top, row.left + mHeaderPadding + mHeaderSize, top + mHeaderSize);
            Style::image(brush, entry.getTexture(), image, Rectangle(0.0f, 0.0f, 1.0f, 1.0f), stateColor(Color(1, 1, 1, 1)));
            Style::text(brush, header, entry.getTitle(), Rectangle(image.right + 8.0f, row.top, row.right, row.bottom),
                        false, ZylGraphics::TextAlignLeft, ZylGraphics::TextAlignCenter, text);
            // Header rows have no selection, subtitle or further lines to draw.
            continue;
        }
        if (entry.getSelected())
            Style::fill(brush, row, stateColor(Style::color(theme, "Selection")));
        float imageHeight = 0.0f;
        if (Texture* texture = entry.getTexture(); texture && texture->getValid() && texture->getWidth() > 0) {
            imageHeight = mImageWidth * float(texture->getHeight()) / float(texture->getWidth());
            Style::image(brush, texture, Rectangle(row.left + 5.0f, row.top + 5.0f, row.left + 5.0f + mImageWidth, row.top + 5.0f + imageHeight),
                         Rectangle(0.0f, 0.0f, 1.0f, 1.0f), stateColor(Color(1, 1, 1, 1)));
        }
        const float left = row.left + mImageWidth + 10.0f;
        // Equals the text width in rowHeight: the row's width less mImageWidth and 10. A different
        // value here would wrap the text into another number of lines than the row was made for.
        const float width = row.right - left;
        float y = row.top + 5.0f;
        Style::text(brush, header, entry.getTitle(), Rectangle(left, y, row.right, y + Style::lineHeight(header)), false,
                    ZylGraphics::TextAlignLeft, ZylGraphics::TextAlignTop, text);
        y += Style::lineHeight(header);
        const float sub = wrappedHeight(body, entry.getSubtitle(), width);
        Style::text(brush, body, entry.getSubtitle(), Rectangle(left, y, row.right, y + sub), true,
                    ZylGraphics::TextAlignLeft, ZylGraphics::TextAlignTop, text);
        y += sub;
        // The extra lines go below the subtitle, each with its own font, alignment and colour, and
        // an unset colour becomes the theme's text colour.
        for (const auto& line : entry.getLines()) {
            Font* font = Style::font(theme, line->getFontName());
            const float h = wrappedHeight(font, line->getText(), width);
            Style::text(brush, font, line->getText(), Rectangle(left, y, row.right, y + h), true, line->getAlignment(),
                        ZylGraphics::TextAlignTop, stateColor(orText(line->getColor(), theme)));
            y += h;
        }
    }
    drawScrollBar(brush, theme, client, mOffset, content);
}

// ---------------------------------------------------------------------------------------------
// HorizontalListWidget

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

// If the texts fit together, all tabs share the width equally; otherwise each keeps its own and
// the strip scrolls. In a client 300 wide, texts needing 60, 80 and 100 give three tabs of 100,
// while three needing 120 keep 120 and reach 360.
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
    // Tested because an empty list would divide by zero.
    const float each = mEntries.empty() ? 0.0f : client.getWidth() / float(mEntries.size());
    float x = 0.0f;
    for (float width : widths) {
        const float w = share ? each : width;
        out.emplace_back(x, 0.0f, x + w, client.getHeight());
        x += w;
    }
    return out;
}

// An index outside the list is ignored and the present selection stays, unlike in SelectWidget,
// where it clears the selection.
void HorizontalListWidget::setSelected(int index, bool raise, bool ensureVisible)
{
    if (index < 0 || index >= int(mEntries.size()))
        return;
    for (auto& entry : mEntries)
        entry->setSelected(false);
    RefPointer<HorizontalListEntry> entry = mEntries[size_t(index)];
    entry->setSelected(true);
    // Scrolls by the least amount that shows the tab. With a width of 300 and offset 0, a tab from
    // 350 to 450 sets the offset to 150; one from 100 to 200 then brings it back to 100.
    if (ensureVisible) {
        const std::vector<Rectangle> rects = layoutEntries();
        const float width = getClientRectangle().getWidth();
        const Rectangle& r = rects[size_t(index)];
        if (r.left < mOffset)
            mOffset = r.left;
        else if (r.right > mOffset + width)
            mOffset = r.right - width;
    }
    if (raise) {
        // The handler gets a map with the entry's value under "selection-value", not the index.
        ValueMap map;
        map["selection-value"] = entry->getValue();
        doCallback(ValueList{Variant(map)}, "Default");
    }
}

void HorizontalListWidget::onClicked(const Vector2& position)
{
    const std::vector<Rectangle> rects = layoutEntries();
    const Vector2 content(position.x + mOffset, position.y);
    for (size_t i = 0; i < rects.size(); ++i)
        if (rects[i].pointInside(content)) {
            // ensureVisible is false here, so the strip does not shift under the pointer when a
            // tab that is partly hidden is clicked.
            setSelected(int(i), true, false);
            return;
        }
}

void HorizontalListWidget::onMouseScrolled(float amount)
{
    const std::vector<Rectangle> rects = layoutEntries();
    const float content = rects.empty() ? 0.0f : rects.back().right;
    const float width = getClientRectangle().getWidth();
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
    narrowClip(brush, client);
    const std::vector<Rectangle> rects = layoutEntries();
    const BorderStyle style = Style::border(theme, mBorder);
    for (size_t i = 0; i < rects.size(); ++i) {
        Rectangle r = rects[i];
        r.translate(client.left - mOffset, client.top);
        const bool active = mEntries[i]->getSelected();
        Style::fill(brush, r, stateColor(Style::widgetColor(theme, "Tab", active ? "Active" : "Normal")));
        // Every tab gets this frame, even when the border of the widget itself is hidden.
        Style::frame(brush, r, stateColor(style.color), style.width);
        Style::text(brush, getRenderFont(), mEntries[i]->getText(), r, false, ZylGraphics::TextAlignCenter,
                    ZylGraphics::TextAlignCenter, stateColor(getRenderColor()));
    }
}

// ---------------------------------------------------------------------------------------------
// CheckListWidget

CheckListWidget::CheckListWidget(GuiManager* manager) : Widget(manager) {}

void CheckListWidget::addCheckOption(const std::string& text, const std::string& id, const Color& color,
                                     const std::string& fontName, int spacing, bool checked, bool enabled,
                                     const std::string& rightText, const Color& rightColor,
                                     const std::string& rightFontName)
{
    // The values are matched by position, so their order has to follow the fields of Option; it is
    // not the order of the parameters.
    mOptions.push_back({text, id, fontName, rightText, rightFontName, color, rightColor, spacing, checked, enabled});
}

void CheckListWidget::clearOptions()
{
    mOptions.clear();
    mOffset = 0.0f;
    // The current row is an index into the options and means nothing once they are gone.
    mCurrent = -1;
}

bool CheckListWidget::getChecked(int index) const
{
    return index >= 0 && index < int(mOptions.size()) && mOptions[size_t(index)].checked;
}

// A row is at least 14 high, which is the size of its check box, plus the spacing below. Drawing,
// clicking and scrolling all add up this value and so agree on where a row begins.
float CheckListWidget::rowHeight(const Option& option) const
{
    return std::max(Style::lineHeight(Style::font(getRenderTheme(), option.font)), 14.0f) + float(option.spacing);
}

// Walks down the rows from the scrolled top until one holds the click. A click anywhere on an
// enabled row raises "Default"; one on the box at the left also switches the mark and raises
// "onChecked".
void CheckListWidget::onClicked(const Vector2& position)
{
    float y = -mOffset;
    for (size_t i = 0; i < mOptions.size(); ++i) {
        const float h = rowHeight(mOptions[i]);
        // The lower edge is left out, so a point on the border of two rows belongs to the second
        // one only. The spacing below a row counts as part of it.
        if (position.y >= y && position.y < y + h) {
            if (!mOptions[i].enabled)
                return;
            // A copy, because the option it comes from may be gone after the first callback; it
            // also serves to recognise the row afterwards.
            const std::string id = mOptions[i].id;
            mCurrent = int(i);
            doCallback(ValueList{Variant(int(i)), Variant(id)}, "Default");
            // The handler may have rebuilt the options: touch the row only if it is still there.
            if (position.x >= 0.0f && position.x <= 18.0f && i < mOptions.size() && mOptions[i].id == id) {
                // Switched after "Default" and before "onChecked", so the second callback carries
                // the new state while a handler of the first still reads the old one.
                mOptions[i].checked = !mOptions[i].checked;
                doCallback(ValueList{Variant(int(i)), Variant(id), Variant(mOptions[i].checked)}, "onChecked");
            }
            // Leaves the loop at once, since y and i no longer need to fit the options after the
            // callbacks.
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
        // A disabled option is faded in its mark and texts, while the box keeps its normal look.
        const float fade = option.enabled ? 1.0f : 0.5f;
        // The box covers 2 to 16 from the left; onClicked accepts 0 to 18, a little more on both
        // sides.
        const Rectangle box(client.left + 2.0f, y + 2.0f, client.left + 16.0f, y + 16.0f);
        Style::fill(brush, box, stateColor(Style::widgetColor(theme, "Check", "Box")));
        Style::frame(brush, box, stateColor(Style::border(theme, "").color), 1.0f);
        if (option.checked) {
            Rectangle mark = box;
            mark.shrink(3.0f);
            Style::fill(brush, mark, stateColor(Style::withAlpha(Style::widgetColor(theme, "Check", "Mark"), fade)));
        }
        // The spacing is taken off the height so that the text is centred beside the row's content
        // and not in the gap below. The width ends where the column of right-hand texts begins.
        const Rectangle text(client.left + 22.0f, y, client.right - mRightWidth, y + h - float(option.spacing));
        Style::text(brush, Style::font(theme, option.font), option.text, text, false, ZylGraphics::TextAlignLeft,
                    ZylGraphics::TextAlignCenter, stateColor(Style::withAlpha(orText(option.color, theme), fade)));
        const Rectangle right(client.right - mRightWidth, y, client.right - 2.0f, y + h - float(option.spacing));
        Style::text(brush, Style::font(theme, option.rightFont), option.rightText, right, false,
                    ZylGraphics::TextAlignRight, ZylGraphics::TextAlignCenter,
                    stateColor(Style::withAlpha(orText(option.rightColor, theme), fade)));
        y += h;
    }
    drawScrollBar(brush, theme, client, mOffset, content);
}

// ---------------------------------------------------------------------------------------------
// ColorSelectWidget

namespace {

// Turns hue, saturation and value, with hue running from 0 to 1, into red, green and blue. Hue
// 0.5, saturation 0.5 and value 0.8 give c = 0.4, x = 0.4 and m = 0.4, then sector 3, and so the
// colour (0.4, 0.8, 0.8).
Color fromHsv(float h, float s, float v, float a)
{
    // Keeps only the fraction, so a hue of 1 comes out as 0 and negative hues wrap round as well.
    h = h - std::floor(h);
    const float c = v * s;
    const float x = c * (1.0f - std::fabs(std::fmod(h * 6.0f, 2.0f) - 1.0f));
    const float m = v - c;
    float r = 0, g = 0, b = 0;
    switch (int(h * 6.0f) % 6) {
    case 0: r = c; g = x; break;
    case 1: r = x; g = c; break;
    case 2: g = c; b = x; break;
    case 3: g = x; b = c; break;
    case 4: r = x; b = c; break;
    default: r = c; b = x; break;
    }
    return Color(r + m, g + m, b + m, a);
}

// The reverse of fromHsv. For (0.4, 0.8, 0.8) the largest part is 0.8 and the difference 0.4, so
// the saturation is 0.5 and the hue (0.4 / 0.4 + 2) / 6 = 0.5.
void toHsv(const Color& c, float& h, float& s, float& v)
{
    const float mx = std::max({c.r, c.g, c.b}), mn = std::min({c.r, c.g, c.b});
    v = mx;
    const float d = mx - mn;
    // Black has no largest part to divide by and gets saturation 0.
    s = mx > 0.0f ? d / mx : 0.0f;
    // Greys have no hue; 0 is chosen, and the divisions by d below are avoided.
    if (d <= 0.0f) {
        h = 0.0f;
        return;
    }
    if (mx == c.r)
        h = std::fmod((c.g - c.b) / d, 6.0f);
    else if (mx == c.g)
        h = (c.b - c.r) / d + 2.0f;
    else
        h = (c.r - c.g) / d + 4.0f;
    h /= 6.0f;
    // Reds with more blue than green come out negative: (1, 0, 0.5) gives -0.5 / 6, about -0.083,
    // which is moved up to about 0.917.
    if (h < 0.0f)
        h += 1.0f;
}

} // namespace

ColorSelectWidget::ColorSelectWidget(GuiManager* manager) : Widget(manager) { mColor = Color(1.0f, 1.0f, 1.0f, 1.0f); }

// The picker is always 200 by 150. It opens above the box only when it would pass the bottom of
// the display and there are 150 units free above.
Rectangle ColorSelectWidget::getPopupRectangle() const
{
    const Rectangle box = getScreenRectangle();
    const float display = mManager ? mManager->getDisplaySize().y : 0.0f;
    float top = box.bottom;
    if (display > 0.0f && top + 150.0f > display && box.top >= 150.0f)
        top = box.top - 150.0f;
    return Rectangle(box.left, top, box.left + 200.0f, top + 150.0f);
}

Rectangle ColorSelectWidget::fieldRectangle() const
{
    const Rectangle p = getPopupRectangle();
    // The field gives up 20 units when the alpha strip is shown. Together with the two strips of
    // 20 and the gaps of 5 it then ends at 195, leaving 5 at the right edge of the popup.
    return Rectangle(p.left + 5.0f, p.top + 5.0f, p.left + (mShowAlpha ? 145.0f : 165.0f), p.bottom - 5.0f);
}

Rectangle ColorSelectWidget::valueRectangle() const
{
    const Rectangle f = fieldRectangle();
    return Rectangle(f.right + 5.0f, f.top, f.right + 25.0f, f.bottom);
}

Rectangle ColorSelectWidget::alphaRectangle() const
{
    const Rectangle v = valueRectangle();
    return Rectangle(v.right + 5.0f, v.top, v.right + 25.0f, v.bottom);
}

void ColorSelectWidget::onMousePressed(MouseButtonID button, const Vector2&)
{
    if (button != Left || !mManager)
        return;
    // Hue, saturation and value are taken from the colour once on opening and then kept apart from
    // it. Working them out again from a grey or black colour would lose the hue.
    toHsv(mColor, mHue, mSaturation, mValue);
    mOpen = true;
    mManager->_openPopup(this);
}

void ColorSelectWidget::onKeyPressed(KeyID key)
{
    if (key == ZylInput::KEY_ESCAPE && mOpen) {
        closePopup();
        if (mManager)
            mManager->_closePopup(this);
    }
}

void ColorSelectWidget::onPopupPressed(const Vector2& screen)
{
    // The part under the press is remembered: 1 for the field, 2 for the value strip, 3 for the
    // alpha strip, 0 for none. Later motion keeps to that part even when the pointer leaves it.
    mDragPart = fieldRectangle().pointInside(screen) ? 1
                : valueRectangle().pointInside(screen) ? 2
                : (mShowAlpha && alphaRectangle().pointInside(screen)) ? 3
                                                                       : 0;
    pick(screen);
}

void ColorSelectWidget::onPopupMotion(const Vector2& screen)
{
    if (mDragPart)
        pick(screen);
}

// Turns the pointer's place in the remembered part into a new colour. Places outside are clamped
// to the edges; the parts that are not dragged keep their values.
void ColorSelectWidget::pick(const Vector2& screen)
{
    const Color before = mColor;
    float alpha = mColor.a;
    if (mDragPart == 1) {
        const Rectangle f = fieldRectangle();
        // In the field, hue runs from left to right and saturation from full at the top to none at
        // the bottom. In a field 140 wide, a point 70 from the left is hue 0.5.
        mHue = std::clamp((screen.x - f.left) / f.getWidth(), 0.0f, 1.0f);
        mSaturation = 1.0f - std::clamp((screen.y - f.top) / f.getHeight(), 0.0f, 1.0f);
    } else if (mDragPart == 2) {
        const Rectangle v = valueRectangle();
        mValue = 1.0f - std::clamp((screen.y - v.top) / v.getHeight(), 0.0f, 1.0f);
    } else if (mDragPart == 3) {
        const Rectangle a = alphaRectangle();
        alpha = 1.0f - std::clamp((screen.y - a.top) / a.getHeight(), 0.0f, 1.0f);
    } else {
        return;
    }
    // At the right edge the hue is 1, which fromHsv would wrap to 0; the cap keeps it in the last
    // sector. mHue itself stays 1, so the marker remains at the edge.
    mColor = fromHsv(std::min(mHue, 0.9999f), mSaturation, mValue, alpha);
    // Raised only when the colour differs. With a value of 0 each place in the field gives black,
    // so the hue and saturation are stored without a callback.
    if (mColor.r != before.r || mColor.g != before.g || mColor.b != before.b || mColor.a != before.a)
        doCallback(ValueList{Variant(mColor)}, "Default");
}

void ColorSelectWidget::onDraw(Brush& brush)
{
    Theme* theme = getRenderTheme();
    const Rectangle outer = getScreenRectangle();
    const Rectangle client = getClientRectangle();
    if (mShowAlpha) {
        // A checkerboard shows through a translucent colour.
        const float cell = 6.0f;
        for (float y = client.top; y < client.bottom; y += cell)
            for (float x = client.left; x < client.right; x += cell) {
                // Column and row numbers are added, and odd sums are dark, so neighbouring cells
                // differ. The cells at the right and bottom are cut to the client.
                const bool dark = (int((x - client.left) / cell) + int((y - client.top) / cell)) % 2 != 0;
                Style::fill(brush, Rectangle(x, y, std::min(x + cell, client.right), std::min(y + cell, client.bottom)),
                            dark ? Color(0.4f, 0.4f, 0.4f, 1.0f) : Color(0.75f, 0.75f, 0.75f, 1.0f));
            }
    }
    // Without the alpha choice the sample is shown opaque; the alpha stored in the colour is left
    // as it is.
    const Color shown = mShowAlpha ? mColor : Color(mColor.r, mColor.g, mColor.b, 1.0f);
    Style::fill(brush, client, stateColor(shown));
    if (mBorderVisible) {
        const BorderStyle style = Style::border(theme, mBorder);
        Style::frame(brush, outer, stateColor(style.color), style.width);
    }
}

void ColorSelectWidget::drawPopup(Brush& brush)
{
    Theme* theme = getRenderTheme();
    const Rectangle popup = getPopupRectangle();
    Style::fill(brush, popup, Style::widgetColor(theme, "Select", "Popup"));
    Style::frame(brush, popup, Style::border(theme, "").color, 1.0f);
    const Rectangle f = fieldRectangle();
    // Mended: the field was a few quads with a hue at each corner; each quad's two triangles
    // blended along their shared diagonal and drew diagonal bands. It is now one column per
    // display pixel, each a straight blend from its full hue at the top to grey at the bottom,
    // which is exact for every pixel (saturation is linear in the colour).
    const Color grey(mValue, mValue, mValue, 1.0f);
    brush.setTexture(nullptr);
    brush.setColor(Color(1.0f, 1.0f, 1.0f, 1.0f)); // vertex colours multiply the brush colour
    brush.beginTriangles();
    const float width = std::max(f.getWidth(), 1.0f);
    // Starts at a whole pixel so that each column covers one; the first and last are trimmed to
    // the field on the next line.
    for (float px = std::floor(f.left); px < f.right; px += 1.0f) {
        const float x0 = std::max(px, f.left), x1 = std::min(px + 1.0f, f.right);
        // The hue is taken at the pixel's centre, hence the 0.5. The cap below 1 keeps the last
        // column from wrapping round to hue 0.
        const float hue = std::clamp((px + 0.5f - f.left) / width, 0.0f, 0.9999f);
        const Color top = fromHsv(hue, 1.0f, mValue, 1.0f);
        brush.addTriangleVertex(Vector2(x0, f.top), Vector2(), top);
        brush.addTriangleVertex(Vector2(x1, f.top), Vector2(), top);
        brush.addTriangleVertex(Vector2(x1, f.bottom), Vector2(), grey);
        brush.addTriangleVertex(Vector2(x0, f.top), Vector2(), top);
        brush.addTriangleVertex(Vector2(x1, f.bottom), Vector2(), grey);
        brush.addTriangleVertex(Vector2(x0, f.bottom), Vector2(), grey);
    }
    brush.endTriangles();
    const Rectangle v = valueRectangle();
    brush.setTexture(nullptr);
    // The strip goes from the chosen hue and saturation at full value down to black, which matches
    // pick, where the top means value 1.
    brush.drawGradient(v, ZylGraphics::GradientTopToBottom, fromHsv(std::min(mHue, 0.9999f), mSaturation, 1.0f, 1.0f),
                       Color(0.0f, 0.0f, 0.0f, 1.0f));
    if (mShowAlpha) {
        // Both ends have the same red, green and blue, so only the opacity changes along the
        // strip.
        const Color c(mColor.r, mColor.g, mColor.b, 1.0f);
        brush.drawGradient(alphaRectangle(), ZylGraphics::GradientTopToBottom, c, Color(c.r, c.g, c.b, 0.0f));
    }
    // Markers.
    const Vector2 at(f.left + mHue * f.getWidth(), f.top + (1.0f - mSaturation) * f.getHeight());
    Style::frame(brush, Rectangle(at.x - 3.0f, at.y - 3.0f, at.x + 3.0f, at.y + 3.0f), Color(1, 1, 1, 1), 1.0f);
    const float vy = v.top + (1.0f - mValue) * v.getHeight();
    Style::fill(brush, Rectangle(v.left - 2.0f, vy - 1.0f, v.right + 2.0f, vy + 1.0f), Color(1, 1, 1, 1));
}

// ---------------------------------------------------------------------------------------------
// ColorPaletteWidget

ColorPaletteWidget::ColorPaletteWidget(GuiManager* manager) : Widget(manager) {}

void ColorPaletteWidget::addColor(const Color& color, const std::string& name, const std::string& tooltip)
{
    mColors.push_back({color, name, tooltip});
}

// Lays the swatches out on a grid that starts at zero, one rectangle per colour in the same order,
// so an index serves both lists. The size test is written as a negation so that NaN is refused
// too.
std::vector<Rectangle> ColorPaletteWidget::layoutSwatches() const
{
    std::vector<Rectangle> out;
    const Rectangle client = getClientRectangle();
    // A swatch of no size would divide by zero: nothing is laid out.
    if (!(mSwatch.x >= 1.0f) || !(mSwatch.y >= 1.0f))
        return out;
    const int columns = std::max(1, int(client.getWidth() / mSwatch.x));
    const int rows = std::max(1, int(client.getHeight() / mSwatch.y));
    for (size_t i = 0; i < mColors.size(); ++i) {
        int column, row;
        // With orientation 1 the columns are filled first, otherwise the rows. In a client of 100
        // by 60 with swatches of 20 there are 5 columns and 3 rows: index 4 goes to column 1, row
        // 1 in the first case and to column 4, row 0 in the second.
        if (mOrientation == 1) {
            column = int(i) / rows;
            row = int(i) % rows;
        } else {
            column = int(i) % columns;
            row = int(i) / columns;
        }
        const float x = float(column) * mSwatch.x, y = float(row) * mSwatch.y;
        out.emplace_back(x, y, x + mSwatch.x, y + mSwatch.y);
    }
    return out;
}

int ColorPaletteWidget::getIndicatedIndex() const
{
    // Slightly less than half of 1/255, so small rounding differences still match, while colours
    // one 8-bit step apart do not. If a colour is listed twice, the first one is indicated.
    const float tolerance = 1.0f / 512.0f;
    for (size_t i = 0; i < mColors.size(); ++i) {
        const Color& c = mColors[i].color;
        if (std::fabs(c.r - mSelection.r) <= tolerance && std::fabs(c.g - mSelection.g) <= tolerance &&
            std::fabs(c.b - mSelection.b) <= tolerance && std::fabs(c.a - mSelection.a) <= tolerance)
            return int(i);
    }
    return -1;
}

void ColorPaletteWidget::onClicked(const Vector2& position)
{
    const std::vector<Rectangle> swatches = layoutSwatches();
    for (size_t i = 0; i < swatches.size(); ++i)
        if (swatches[i].pointInside(position)) {
            // Stored before the callback, so a handler that asks for the indicated index gets the
            // new one.
            mSelection = mColors[i].color;
            doCallback(ValueList{Variant(mSelection)}, "Default");
            // Returning here matters, because the handler may have changed the colours that the
            // remaining swatches were laid out for.
            return;
        }
}

void ColorPaletteWidget::onDraw(Brush& brush)
{
    Theme* theme = getRenderTheme();
    if (mBorderVisible)
        Style::panel(brush, theme, getScreenRectangle(), mBorder, isEffectivelyEnabled() ? 1.0f : 0.5f);
    const Rectangle client = getClientRectangle();
    const std::vector<Rectangle> swatches = layoutSwatches();
    // When nothing is to be indicated or nothing matches, -1 equals none of the indexes in the
    // loop.
    const int indicated = mIndicate ? getIndicatedIndex() : -1;
    for (size_t i = 0; i < swatches.size(); ++i) {
        Rectangle r = swatches[i];
        r.translate(client.left, client.top);
        Rectangle inner = r;
        // The colour is drawn inside the cell's edge, which leaves a gap between neighbours and
        // room for the indicator's frame on the full cell.
        inner.shrink(1.0f);
        Style::fill(brush, inner, stateColor(mColors[i].color));
        if (int(i) == indicated)
            Style::frame(brush, r, stateColor(Style::color(theme, "Text")), 2.0f);
    }
}

} // namespace ZylGUI
