/*
 * Lays out marked-up text as a list of positioned word and picture elements, which a brush can
 * draw later. The scanner cuts the text at blanks, line ends and tag characters; words and tags go
 * to a running layout state that holds the pen position, line height, colour and font. Tags change
 * that state for what follows or place a picture, loading fonts and textures through the resource
 * manager. A missing or mistyped resource ends the layout with an exception, leaving the elements
 * appended so far in the caller's list.
 */
#include "ZylGraphics/Text/FormattedText.h"

#include <algorithm>
#include <cstdint>

#include "ZylEngine/Core.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Services/ResourceManager.h"
#include "ZylEngine/Tools/StringTools.h"
#include "ZylGraphics/Render/Texture.h"
#include "ZylGraphics/Text/Font.h"

using ZylEngine::Math::Color;
using ZylEngine::Math::Rectangle;
using ZylEngine::Tools::RefPointer;

namespace ZylGraphics {

namespace {

ZylEngine::Services::ResourceManager& resourceManager()
{
    // The cast gives null both for a null service and for one of another type, so one check covers
    // both.
    auto* manager =
        dynamic_cast<ZylEngine::Services::ResourceManager*>(ZylEngine::Core::Get().getService("ResourceManager"));
    if (!manager)
        throw ZylEngine::Exception("The service ResourceManager is not a resource manager");
    return *manager;
}

// The class name given to the resource manager and T must agree, since the result is cast to T and
// a mismatch throws.
template <class T>
T* loadFile(const std::string& className, const std::string& file)
{
    T* resource = dynamic_cast<T*>(
        resourceManager().getFileResource(className, file, false, ZylEngine::Base::TaskPriorityAverage, nullptr));
    if (!resource)
        throw ZylEngine::Exception("The resource " + file + " is not of class " + className);
    return resource;
}

/// The layout's running state.
struct Layout {
    int x = 0;
    int y = 0;
    int lineHeight = 0;
    Color color;
    Font* font = nullptr;
    int textOffset = 0;
    int maxWidth = 0;
    std::vector<RefPointer<FormattedTextElement>>* elements = nullptr;

    /// Makes the word and one space into a text element; returns its height.
    int addWord(const std::string& word)
    {
        const std::string text = word + " ";
        const int w = static_cast<int>(font->getTextWidth(text));
        // The width was cut to a whole number, so one is added to keep the word from being broken
        // inside its own width when the height is measured.
        const int h = static_cast<int>(font->getTextHeight(text, static_cast<float>(w + 1)));
        // The line advance uses the height left by earlier content, so it has to come before
        // lineHeight is updated for this word. With maxWidth 100, x 80 and a word 30 wide, the
        // word moves to x 0 on the next line.
        if (x + w > maxWidth) {
            y += lineHeight;
            x = 0;
        }
        elements->push_back(new FormattedTextElement(
            FormattedTextElement::FormattedText, text, "", font, nullptr, color,
            // Mended: offsets come from the markup and may be as large as an int holds; the
            // sums are taken in 64 bits so they cannot overflow.
            Rectangle(static_cast<float>(x), static_cast<float>(static_cast<long long>(textOffset) + y),
                      static_cast<float>(x + w), static_cast<float>(static_cast<long long>(textOffset) + y + h))));
        x += w;
        lineHeight = static_cast<int>(std::max(font->getMaxGlyphHeight(), static_cast<uint32_t>(h)));
        return h;
    }

    // Tags with an unknown name or the wrong number of parts are ignored. A colour tag has two
    // parts, font and image tags have three, the last being a vertical offset.
    void applyTag(const std::string& body)
    {
        const ZylEngine::Tools::StringList parts = ZylEngine::Tools::SplitString(body, ":", false, true, false);
        if (parts.size() == 2 && parts[0] == "color") {
            color = ZylEngine::Tools::StringToColor(parts[1]);
        } else if (parts.size() == 3 && parts[0] == "font") {
            font = loadFile<Font>("Font", parts[1]);
            textOffset = ZylEngine::Tools::StringToInt(parts[2]);
        } else if (parts.size() == 3 && parts[0] == "image") {
            const int offset = ZylEngine::Tools::StringToInt(parts[2]);
            Texture* texture = loadFile<Texture>("Texture", parts[1]);
            const int width = texture->getWidth();
            const int height = texture->getHeight();
            if (x + width > maxWidth) {
                y += lineHeight;
                x = 0;
                // The new line holds nothing yet, so its height starts from zero and is then set
                // by the picture.
                lineHeight = 0;
            }
            elements->push_back(new FormattedTextElement(
                FormattedTextElement::FormattedImage, "", "", font, texture, color,
                Rectangle(static_cast<float>(x), static_cast<float>(static_cast<long long>(y) + offset),
                          static_cast<float>(x + width),
                          static_cast<float>(static_cast<long long>(y) + offset + height))));
            // Four pixels are left free to the right of a picture; this gap takes no part in the
            // check whether the picture itself fits.
            x += width + 4;
            lineHeight = std::max(lineHeight, height);
        }
    }
};

} // namespace

// Elements are appended and existing ones kept. The font must not be null if the text is not
// empty, because every path through the scanner measures with it.
void formatText(const std::string& text, Font* font, const Color& color, int textOffset, int maxWidth,
                std::vector<RefPointer<FormattedTextElement>>& elements, Rectangle& bounds)
{
    Layout layout;
    layout.color = color;
    layout.font = font;
    layout.textOffset = textOffset;
    layout.maxWidth = maxWidth;
    layout.elements = &elements;

    size_t wordStart = 0;
    size_t position = 0;
    while (position < text.size()) {
        const char c = text[position];
        const bool wordEmpty = position == wordStart;
        // A blank, carriage return or tag adds an element even when the word is empty, which then
        // holds a single space; a newline does not. For a, carriage return, newline, b, the return
        // adds the word a and the newline only moves the pen.
        if (c == FormattedTextTag || c == ' ' || c == '\r' || (c == '\n' && !wordEmpty))
            layout.addWord(text.substr(wordStart, position - wordStart));

        if (c == FormattedTextTag) {
            const size_t bodyStart = position + 1;
            const size_t close = text.find(FormattedTextTag, bodyStart);
            // An unclosed tag takes the rest of the text as its body, and the scan ends there.
            const size_t bodyEnd = close == std::string::npos ? text.size() : close;
            position = close == std::string::npos ? text.size() : close + 1;
            layout.applyTag(text.substr(bodyStart, bodyEnd - bodyStart));
            wordStart = position;
        } else if (c == '\n') {
            layout.y += layout.lineHeight;
            layout.x = 0;
            layout.lineHeight = static_cast<int>(layout.font->getTextHeight("W", 100.0f));
            wordStart = ++position;
        } else if (c == ' ' || c == '\r') {
            wordStart = ++position;
        } else {
            ++position;
        }
    }

    int lastLineHeight = layout.lineHeight;
    // Text that does not end in a separator leaves its last word pending, so it is added here;
    // this may still wrap and change layout.y before the bounds are computed.
    if (position > wordStart) {
        const int h = layout.addWord(text.substr(wordStart, position - wordStart));
        lastLineHeight = static_cast<int>(std::max(layout.font->getMaxGlyphHeight(), static_cast<uint32_t>(h)));
    }
    bounds = Rectangle(0.0f, 0.0f, static_cast<float>(maxWidth), static_cast<float>(layout.y + lastLineHeight));
}

} // namespace ZylGraphics
