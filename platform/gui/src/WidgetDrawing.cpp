/*
 * Helpers shared by the widgets' drawing code: loading textures, narrowing the clip region,
 * measuring and breaking text, and drawing and moving a plain scroll bar. They keep no state of
 * their own, so callers pass in the offset, content height and theme. scrolled and drawScrollBar
 * belong together: the first keeps the offset within 0 and content minus height, and the second
 * places the thumb on that assumption.
 */
#include "WidgetDrawing.h"

#include <algorithm>
#include <vector>

#include "Style.h"
#include "ZylEngine/Core.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Services/ResourceManager.h"
#include "ZylGUI/Window.h"
#include "ZylGraphics/Render/Texture.h"

namespace ZylGUI::WidgetDrawing {

using ZylGraphics::Brush;
using ZylGraphics::Font;
using ZylGraphics::Texture;

// Returns null for an empty path, a missing service, a failed load or a resource that is not a
// texture, so callers need a single null check.
Texture* loadTexture(const std::string& path)
{
    if (path.empty())
        return nullptr;
    ZylEngine::Core* core = ZylEngine::Core::GetPointer();
    if (!core)
        return nullptr;
    auto* resources = dynamic_cast<ZylEngine::Services::ResourceManager*>(core->findService("ResourceManager"));
    if (!resources)
        return nullptr;
    try {
        return dynamic_cast<Texture*>(
            resources->getFileResource("Texture", path, false, ZylEngine::Base::TaskPriority(3), nullptr));
    } catch (const ZylEngine::Exception&) {
        return nullptr;
    }
}

// All four parts zero stands for "no colour given"; orText then takes the theme's text colour.
bool isZero(const Color& c) { return c.r == 0.0f && c.g == 0.0f && c.b == 0.0f && c.a == 0.0f; }

Color orText(const Color& c, const Theme* theme) { return isZero(c) ? Style::color(theme, "Text") : c; }

// Intersects with the clip region already set, so drawing can never reach outside an outer one.
// The earlier region is not restored here.
void narrowClip(Brush& brush, const Rectangle& area)
{
    const Rectangle current = brush.getClipRegion();
    Rectangle r(std::max(current.left, area.left), std::max(current.top, area.top),
                std::min(current.right, area.right), std::min(current.bottom, area.bottom));
    // Areas that do not overlap would give a negative size; this makes it an empty one.
    if (r.right < r.left)
        r.right = r.left;
    if (r.bottom < r.top)
        r.bottom = r.top;
    brush.setClipRegion(r);
}

float wrappedHeight(Font* font, const std::string& text, float width)
{
    if (text.empty())
        return 0.0f;
    // Without a font nothing can be wrapped, so any text counts as one line of 16.
    if (!font)
        return 16.0f;
    std::vector<ZylGraphics::LineInfo> lines;
    font->processText(text, true, std::max(width, 1.0f), lines);
    return float(lines.size()) * Style::lineHeight(font);
}

std::string breakWideWords(Font* font, const std::string& text, float width)
{
    if (!font || width <= 0.0f)
        return text;
    // The font counts the character that ends a word (a space or a line break) into its width.
    const float limit = width - std::max(font->getTextWidth(" "), font->getTextWidth("\n"));
    if (font->getTextWidth(text) <= limit)
        return text; // no word can be wider than the whole
    std::string out;
    out.reserve(text.size() + 16);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of(" \n", start);
        if (end == std::string::npos)
            end = text.size();
        std::string word = text.substr(start, end - start);
        // Cuts pieces off the front until the rest fits. A single character is left whole even if
        // it is too wide.
        while (word.size() > 1 && font->getTextWidth(word) > limit) {
            size_t fit = 0;
            float used = 0.0f;
            while (fit < word.size()) {
                const float advance = font->getTextWidth(word.substr(fit, 1));
                if (used + advance > limit)
                    break;
                used += advance;
                ++fit;
            }
            // At least one character is taken, or the loop would never end when even the first is
            // wider than the limit.
            fit = std::max<size_t>(fit, 1);
            // Prefers to break just after a slash or backslash, unless that leaves too short a
            // piece. With fit 10, a separator at index 6 cuts after 7 characters, while one at
            // index 2 is ignored since 3 is less than 5.
            const size_t separator = word.find_last_of("/\\", fit - 1);
            if (separator != std::string::npos && separator + 1 >= fit / 2)
                fit = separator + 1;
            out.append(word, 0, fit);
            out += '\n';
            word.erase(0, fit);
        }
        out += word;
        // The space or line break that ended the word is copied as it was, so the original spacing
        // survives.
        if (end < text.size())
            out += text[end];
        start = end + 1;
    }
    return out;
}

float textWidth(Font* font, const std::string& text)
{
    return font ? font->getTextWidth(text) : float(text.size()) * 7.0f;
}

void drawScrollBar(Brush& brush, const Theme* theme, const Rectangle& client, float offset, float content)
{
    const float height = client.getHeight();
    // Past this check content is greater than height, so the division for the thumb's top cannot
    // be by zero.
    if (content <= height || height <= 0.0f)
        return;
    const float width = Style::metric(theme, "scrollbar-width");
    const Rectangle bar(client.right - width, client.top, client.right, client.bottom);
    // With height 200, content 800 and offset 300, the thumb is 50 high and its top lies 150 * 300
    // / 600 = 75 down the bar.
    const float thumb = std::max(20.0f, height * height / content);
    const float top = bar.top + (height - thumb) * offset / (content - height);
    Style::fill(brush, bar, Style::widgetColor(theme, "ScrollBar", "Track"));
    Style::fill(brush, Rectangle(bar.left, top, bar.right, top + thumb), Style::widgetColor(theme, "ScrollBar", "Thumb"));
}

float scrolled(float offset, float amount, float content, float height, const Theme* theme)
{
    // Content shorter than the view gives a range of 0, which pins the offset to the top.
    const float range = std::max(0.0f, content - height);
    return std::clamp(offset - amount / 120.0f * Style::metric(theme, "wheel-step"), 0.0f, range);
}

} // namespace ZylGUI::WidgetDrawing
