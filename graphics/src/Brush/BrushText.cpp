/*
 * Draws plain strings, prepared lines and laid-out word and image elements through the brush. The
 * font breaks a string into lines and aligns them, while the brush sets the texture and opens and
 * closes the glyph batch around that. The element version draws its words through the string
 * version, so both use the font's line list.
 */
#include <string>
#include <vector>

#include "ZylGraphics/Brush/Brush.h"
#include "ZylGraphics/Text/FormattedText.h"
#include "ZylGraphics/Text/FormattedTextElement.h"
#include "ZylGraphics/Text/Font.h"

using ZylEngine::Math::Color;
using ZylEngine::Math::Rectangle;
using ZylEngine::Tools::RefPointer;

namespace ZylGraphics {

void Brush::drawText(Font* font, const std::string& text, const Rectangle& area, bool wrap,
                     TextAlignmentMode horizontal, TextAlignmentMode vertical, SyntaxHighlighter* highlighter)
{
    setTexture(font->getTexture());
    beginGlyphs();
    // The font's own line list serves as scratch space, so a call overwrites the lines of the one
    // before and leaves its own behind.
    std::vector<LineInfo>& lines = font->getLines();
    lines.clear();
    font->processText(text, wrap, area.getWidth(), lines);
    font->renderAligned(*this, lines, area, true, horizontal, vertical, false, -1, -1, highlighter);
    endGlyphs();
}

void Brush::drawText(Font* font, const std::vector<LineInfo>& lines, const Rectangle& area,
                     TextAlignmentMode horizontal, TextAlignmentMode vertical, bool selection, int selectionStart,
                     int selectionEnd, SyntaxHighlighter* highlighter)
{
    // Selection boxes are plain quads in the brush colour.
    setTexture(selection ? nullptr : font->getTexture());
    beginGlyphs();
    font->renderAligned(*this, lines, area, true, horizontal, vertical, selection, selectionStart, selectionEnd,
                        highlighter);
    endGlyphs();
}

void Brush::formatText(const std::string& text, Font* font, const Color& color, int textOffset, int maxWidth,
                       std::vector<RefPointer<FormattedTextElement>>& elements, Rectangle& bounds)
{
    // The qualifier picks the free function; without it the name would find this method again and
    // recurse without end.
    ZylGraphics::formatText(text, font, color, textOffset, maxWidth, elements, bounds);
}

void Brush::drawText(const std::vector<RefPointer<FormattedTextElement>>& elements, const Rectangle& area)
{
    for (const RefPointer<FormattedTextElement>& element : elements) {
        if (!element)
            continue;
        // An element's area is relative to the given one and is moved as a copy: one at (5, 10)
        // with the area placed at (100, 50) is drawn at (105, 60).
        Rectangle moved = element->area;
        moved.translate(area.getPosition());
        switch (element->type) {
        case FormattedTextElement::FormattedText:
            // A caller-made word may lack a font; there is nothing to lay it out with.
            if (!element->font)
                break;
            setTexture(nullptr);
            setColor(element->color);
            drawText(element->font.get(), element->text, moved, false, TextAlignLeft, TextAlignBottom, nullptr);
            break;
        case FormattedTextElement::FormattedImage:
            setTexture(element->texture.get());
            // White keeps the colour of a word drawn before from tinting the image.
            setColor(Color(1.0f, 1.0f, 1.0f, 1.0f));
            drawRectangle(moved, Rectangle(0.0f, 0.0f, 1.0f, 1.0f), true, 0.0f);
            break;
        default:
            break;
        }
    }
}

} // namespace ZylGraphics
