/*
 * Measures text and converts between character indices and points. The index and position methods
 * that take a string break it with processText and pass the lines to their overloads. An index
 * counts bytes across all lines, and processText keeps spaces and newlines in the line texts so
 * that these counts match the string.
 */
#include <algorithm>

#include "ZylGraphics/Text/Font.h"

using ZylEngine::Math::Rectangle;
using ZylEngine::Math::Vector2;

namespace ZylGraphics {

namespace {

// Bytes above 127 become 128 to 255 instead of huge values, matching the unsigned keys buildAtlas
// stores glyphs under.
uint32_t code(char c) { return static_cast<unsigned char>(c); }

} // namespace

float Font::getTextWidth(const std::string& text) const
{
    // Treats the text as one line: a newline adds the advance getGlyph gives for it, whereas
    // getTextSize leaves it out.
    float width = 0.0f;
    for (char c : text)
        width += getGlyph(code(c)).advance;
    return width;
}

float Font::getTextHeight(const std::string& text) const
{
    // Empty text has no height here, though getTextSize and the wrapping overload count one line
    // for it.
    if (text.empty())
        return 0.0f;
    return lineHeight() * static_cast<float>(1 + std::count(text.begin(), text.end(), '\n'));
}

float Font::getTextHeight(const std::string& text, float width) const
{
    std::vector<LineInfo> lines;
    processText(text, true, width, lines);
    return lineHeight() * static_cast<float>(lines.size());
}

void Font::getTextSize(const std::string& text, Vector2& size) const
{
    float widest = 0.0f;
    float line = 0.0f;
    int newlines = 0;
    for (char c : text) {
        if (c == '\n') {
            widest = std::max(widest, line);
            line = 0.0f;
            ++newlines;
        } else {
            line += getGlyph(code(c)).advance;
        }
    }
    size.x = std::max(widest, line);
    size.y = lineHeight() * static_cast<float>(1 + newlines);
}

void Font::processText(const std::string& text, bool wrap, float width, std::vector<LineInfo>& lines) const
{
    std::string line;
    float lineWidth = 0.0f;
    std::string word;
    float wordWidth = 0.0f;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        wordWidth += getGlyph(code(c)).advance;
        word += c;
        // A word ends with a space, a newline or the end of the text, and its width includes that
        // closing character.
        if (c != ' ' && c != '\n' && i + 1 != text.size())
            continue;
        // With width 50, a line of 40 and a word of 20 make 60, so the line is closed and the word
        // opens the next. Words are never split: one too wide even for an empty line leaves that
        // empty line in the list.
        if (wrap && wordWidth + lineWidth > width) {
            lines.emplace_back(line, lineWidth);
            line.clear();
            lineWidth = 0.0f;
        }
        if (c == '\n') {
            lines.emplace_back(line + word, lineWidth + wordWidth);
            line.clear();
            lineWidth = 0.0f;
        } else {
            line += word;
            lineWidth += wordWidth;
        }
        wordWidth = 0.0f;
        word.clear();
    }
    // The last word has already joined the line. The line added here is empty for empty text or
    // after a trailing newline, so the list gets at least one entry.
    lines.emplace_back(line + word, lineWidth + wordWidth);
}

int Font::getCharacterIndexAt(const std::vector<LineInfo>& lines, const Vector2& origin, const Vector2& point) const
{
    const float h = lineHeight();
    const float bottom = origin.y + h * static_cast<float>(lines.size());
    float py = std::max(point.y, origin.y);
    // A point on the bottom edge belongs to the last line, like any point below it.
    if (py >= bottom)
        py = bottom - 1.0f;
    if (lines.empty())
        return -1;

    int index = 0;
    float y = origin.y;
    for (size_t n = 0; n < lines.size(); ++n, y += h) {
        const LineInfo& line = lines[n];
        const int length = static_cast<int>(line.text.size());
        if (!(py >= y && py < y + h)) {
            index += length;
            continue;
        }
        // Right of the last line the result is the index after its text. Other lines give their
        // final character, since the next index already belongs to the following line.
        if (point.x >= origin.x + line.width) {
            if (n + 1 == lines.size())
                return index + length;
            // The empty line a wrapped wide word leaves has no last character.
            return std::max(index, index + length - 1);
        }
        if (point.x <= origin.x)
            return index;

        float x = origin.x;
        for (char c : line.text) {
            const Glyph& glyph = getGlyph(code(c));
            const Rectangle cell(x + glyph.xOffset, y, x + glyph.xOffset + glyph.advance, y + h);
            // With an advance of 12, the next index is chosen from 8 units into the cell, not from
            // its middle.
            if (cell.pointInside(point.x, py))
                return std::max(point.x - cell.left >= glyph.advance / 1.5f ? index + 1 : index, 0);
            x += glyph.advance;
            ++index;
        }
        // The point lies in the line but between glyph cells (where a glyph's offset leaves a
        // gap): take the character whose advance holds it.
        index -= length;
        x = origin.x;
        for (char c : line.text) {
            const float advance = getGlyph(code(c)).advance;
            if (point.x < x + advance)
                return point.x - x >= advance / 1.5f ? index + 1 : index;
            x += advance;
            ++index;
        }
        return index;
    }
    return -1;
}

int Font::getCharacterIndexAt(const std::string& text, const Rectangle& area, bool wrap, const Vector2& point) const
{
    std::vector<LineInfo> lines;
    processText(text, wrap, area.getWidth(), lines);
    return getCharacterIndexAt(lines, area.getPosition(), point);
}

Vector2 Font::getCharacterPosition(const std::vector<LineInfo>& lines, int index, const Vector2& origin) const
{
    float x = origin.x;
    float y = origin.y;
    int count = 0;
    for (size_t n = 0; n < lines.size(); ++n) {
        const LineInfo& line = lines[n];
        const int length = static_cast<int>(line.text.size());
        if (count + length >= index) {
            for (char c : line.text) {
                const Glyph& glyph = getGlyph(code(c));
                // With lines "ab " and "cd", index 3 passes the first line unmatched and is found
                // at the 'c'.
                if (count == index)
                    return Vector2(x + glyph.xOffset, y);
                x += glyph.advance;
                ++count;
            }
        } else {
            count += length;
        }
        // On the last line x stays behind the final character, the position for an index equal to
        // the text length.
        if (n + 1 != lines.size()) {
            x = origin.x;
            y += lineHeight();
        }
    }
    return Vector2(x, y);
}

Vector2 Font::getCharacterPosition(const std::string& text, const Rectangle& area, bool wrap, int index) const
{
    std::vector<LineInfo> lines;
    processText(text, wrap, area.getWidth(), lines);
    return getCharacterPosition(lines, index, area.getPosition());
}

} // namespace ZylGraphics
