/*
 * Draws text with a font's glyph atlas, one brush quad per character, optionally coloured by a
 * syntax highlighter or reduced to plain boxes over a selected range. The string overload breaks
 * the text into the font's own line list and hands it to the line overload, which positions the
 * lines, skips those outside the clip region and passes the rest to the per-line renderer.
 * Highlighting splits each line into tokens and starts afresh on every line. Glyphs are added to
 * the brush without opening or closing its batch, which is left to the caller.
 */
#include <string>

#include "ZylGraphics/Brush/Brush.h"
#include "ZylGraphics/Text/Font.h"
#include "ZylGraphics/Text/SyntaxHighlighter.h"

using ZylEngine::Math::Color;
using ZylEngine::Math::Rectangle;
using ZylEngine::Math::Vector2;

namespace ZylGraphics {

namespace {

enum TokenClass { TokenNumber = 0, TokenQuote = 1, TokenIdentifier = 2, TokenSymbol = 3 };

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Only ASCII letters and the underscore count as identifier characters; whatever no other class
// takes, blanks and bytes above 127 included, is a symbol.
TokenClass tokenClass(char c)
{
    if (isDigit(c))
        return TokenNumber;
    if (c == '"')
        return TokenQuote;
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_')
        return TokenIdentifier;
    return TokenSymbol;
}

/// How many characters from start belong to the token starting there.
size_t tokenLength(const std::string& text, size_t start)
{
    const TokenClass kind = tokenClass(text[start]);
    // The first character is counted before the loop, so a token is at least one character long
    // and the caller's token end moves forward.
    size_t end = start + 1;
    if (kind == TokenQuote) {
        // A quoted token includes both quotation marks; without a closing one it runs to the end
        // of the text.
        const size_t close = text.find('"', end);
        return (close == std::string::npos ? text.size() : close + 1) - start;
    }
    while (end < text.size()) {
        const TokenClass next = tokenClass(text[end]);
        // Digits may continue an identifier but not begin one: a1 is one token, while 1a is a
        // number followed by an identifier.
        if (next != kind && !(kind == TokenIdentifier && next == TokenNumber))
            break;
        ++end;
    }
    return end - start;
}

} // namespace

void Font::render(Brush& brush, const std::string& text, const Vector2& position, bool selection, int selectionStart,
                  int selectionEnd, const SyntaxHighlighter* highlighter) const
{
    const Vector2 atlas = getAtlasSize();
    const Color remembered = brush.getColor();
    // Searched once per call; when there is no highlighter or no match the value is npos, which
    // the loop index never reaches.
    const size_t comment = highlighter ? text.find(highlighter->getCommentStart()) : std::string::npos;
    const float h = lineHeight();

    bool inComment = false;
    size_t tokenEnd = 0;
    float x = position.x;
    for (size_t i = 0; i < text.size(); ++i) {
        // Once the comment has begun no further token is examined, so its colour holds to the end
        // of the text.
        if (highlighter && !inComment) {
            if (i == comment) {
                brush.setColor(highlighter->getCommentColor());
                inComment = true;
            } else if (i >= tokenEnd) {
                tokenEnd = i + tokenLength(text, i);
                switch (tokenClass(text[i])) {
                case TokenNumber:
                    brush.setColor(highlighter->getNumberColor());
                    break;
                case TokenQuote:
                    brush.setColor(highlighter->getQuoteColor());
                    break;
                case TokenIdentifier: {
                    const Color* word = highlighter->getColor(text.substr(i, tokenEnd - i));
                    brush.setColor(word ? *word : remembered);
                    break;
                }
                case TokenSymbol:
                    brush.setColor(highlighter->getSymbolColor());
                    break;
                }
            }
        }

        const Glyph& glyph = getGlyph(static_cast<unsigned char>(text[i]));
        const int index = static_cast<int>(i);
        // The selection pass draws only boxes with an empty texture area, as wide as the
        // character's advance and a full line high. Characters outside the range draw nothing but
        // still move x along.
        if (selection) {
            if (index >= selectionStart && index < selectionEnd)
                brush.addGlyph(Rectangle(x, position.y, x + glyph.advance, position.y + h), Rectangle(), true, true);
        } else {
            const float left = x + glyph.xOffset;
            const float top = position.y + static_cast<float>(mMaxBearingY) + glyph.yOffset;
            // The atlas area is in texels, so it is divided by the atlas size here and handed over
            // as ready texture coordinates.
            brush.addGlyph(Rectangle(left, top, left + glyph.area.getWidth(), top + glyph.area.getHeight()),
                           Rectangle(glyph.area.left / atlas.x, glyph.area.top / atlas.y, glyph.area.right / atlas.x,
                                     glyph.area.bottom / atlas.y),
                           true, true);
        }
        x += glyph.advance;
    }
    if (highlighter)
        brush.setColor(remembered);
}

void Font::renderAligned(Brush& brush, const std::vector<LineInfo>& lines, const Rectangle& area, bool,
                         TextAlignmentMode horizontal, TextAlignmentMode vertical, bool selection, int selectionStart,
                         int selectionEnd, const SyntaxHighlighter* highlighter) const
{
    const float h = lineHeight();
    const float total = h * static_cast<float>(lines.size());
    const Rectangle clip = brush.getClipRegion();
    float offset = 0.0f;
    int before = 0;
    for (const LineInfo& line : lines) {
        Vector2 position = alignLine(area, line.width, total, horizontal, vertical);
        position.y += offset;
        const bool visible = clip.isZero() || position.y + h >= clip.top;
        if (!clip.isZero() && position.y > clip.bottom)
            break;
        // Selection bounds count characters over all lines, so those before this line are
        // subtracted. With lines of 3 and 2 characters and a selection from 1 to 4, the second
        // line gets -2 to 1 and only its first character is selected.
        if (visible)
            render(brush, line.text, position, selection, selectionStart - before, selectionEnd - before, highlighter);
        // Both counters must also advance for lines skipped above the clip region, or later lines
        // would be drawn too high and with the wrong selection.
        offset += h;
        before += static_cast<int>(line.text.size());
    }
}

void Font::renderAligned(Brush& brush, const std::string& text, const Rectangle& area, bool flag,
                         TextAlignmentMode horizontal, TextAlignmentMode vertical, bool wrap,
                         const SyntaxHighlighter* highlighter)
{
    mLines.clear();
    processText(text, wrap, area.getWidth(), mLines);
    renderAligned(brush, mLines, area, flag, horizontal, vertical, false, -1, -1, highlighter);
}

} // namespace ZylGraphics
