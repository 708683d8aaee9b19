/*
 * Checks how a font measures text, breaks it into lines, maps between points and character
 * indices, and turns glyphs into vertices. Most tests first run processText, and the resulting
 * lines then feed the index and position lookups, the geometry builder or the aligned drawing.
 * Expected values come mostly from the font's own metrics, so they follow the loaded face; a
 * hand-made font supplies fixed numbers where exact cell edges matter. The drawing tests call the
 * font between beginGlyphs and endGlyphs, and only then read the captured vertices back as pixel
 * rectangles.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "ZylEngine/IO/MemoryStream.h"
#include "ZylEngine/Math/Rectangle.h"
#include "ZylEngine/Math/Vector2.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylGraphics/Brush/Brush.h"
#include "ZylGraphics/Text/Font.h"
#include "ZylGraphics/Text/SyntaxHighlighter.h"
#include "support/BrushTestSupport.h"
#include "support/TextTestSupport.h"

namespace {

using ZylEngine::Math::Rectangle;
using ZylEngine::Math::Vector2;
using ZylEngine::Tools::RefPointer;
using ZylGraphics::Font;
using ZylGraphics::Glyph;
using ZylGraphics::LineInfo;

// Drops the widths so that expected line breaks can be written as plain string lists; a test that
// cares about the widths compares them separately.
std::vector<std::string> textsOf(const std::vector<LineInfo>& lines)
{
    std::vector<std::string> texts;
    for (const LineInfo& line : lines)
        texts.push_back(line.text);
    return texts;
}

class TextLayoutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        font = environment.font(14);
        h = static_cast<float>(font->getMaxGlyphHeight());
        // A fatal failure in SetUp keeps the test body from running, so the tests can rely on a
        // positive line height when they derive row positions from h.
        ASSERT_GT(h, 0.0f);
    }

    float width(const std::string& text) const { return font->getTextWidth(text); }

    // Declared before font because members are destroyed in reverse order: the font pointer goes
    // first, while the environment it came from still exists.
    TextTest::TextEnvironment environment;
    RefPointer<Font> font;
    float h = 0.0f;
};

TEST_F(TextLayoutTest, WidthHeightAndSize)
{
    // Summing in text order from zero gives the float that the exact comparison below expects; the
    // width is the plain sum of advances, with no glyph offset or kerning added.
    float hello = 0.0f;
    for (char c : std::string("Hello"))
        hello += font->getGlyph(static_cast<unsigned char>(c)).advance;
    EXPECT_EQ(width("Hello"), hello);
    EXPECT_GT(hello, 20.0f);
    // A tab has a fixed width of four spaces, whatever column it starts in.
    EXPECT_EQ(width("\t"), 4.0f * width(" "));
    // Line feed and carriage return add no width, and the text after a newline is still counted,
    // so this is the width of the whole string and not of its longest line.
    EXPECT_EQ(width("a\nb\r"), width("ab"));
    // The two bytes of the UTF-8 sequence add nothing to the width.
    EXPECT_EQ(width(std::string("a\xC3\xA9")), width("a"));

    struct HeightCase {
        std::string text;
        float lines;
    };
    // Without a wrap width the height is one line more than the number of newlines, so "a\nb\n"
    // gives 3, but the empty text gives 0.
    for (const HeightCase& c : std::vector<HeightCase>{{"", 0}, {"a", 1}, {"\n", 2}, {"a\nb\n", 3}})
        EXPECT_EQ(font->getTextHeight(c.text), h * c.lines) << c.text;

    // The wrapping form counts broken lines: the empty text is one line.
    EXPECT_EQ(font->getTextHeight("", 100.0f), h);
    EXPECT_EQ(font->getTextHeight("hello world", width("hello world")), h);
    // One pixel less than the full width pushes the second word to a new line, while the exact
    // width above still fits.
    EXPECT_EQ(font->getTextHeight("hello world", width("hello world") - 1.0f), 2.0f * h);

    Vector2 size;
    // The width is that of the widest line, here the middle one, and the height covers three
    // lines. The empty text below has zero width but still one line of height, unlike
    // getTextHeight without a width.
    font->getTextSize("ab\nabcd\nc", size);
    EXPECT_EQ(size.x, width("abcd"));
    EXPECT_EQ(size.y, 3.0f * h);
    font->getTextSize("", size);
    EXPECT_EQ(size.x, 0.0f);
    EXPECT_EQ(size.y, h);
}

TEST_F(TextLayoutTest, ProcessTextBreaksAtSpacesAndNewlines)
{
    struct Case {
        const char* name;
        std::string text;
        bool wrap;
        float width;
        std::vector<std::string> lines;
    };
    // Breaks fall after a space or a newline, and that character stays at the end of its line, so
    // the pieces joined together give back the text. A word too wide for the limit is never split:
    // it moves to the next line whole, even when that leaves an empty line before it. A final
    // newline opens one more, empty line.
    const std::vector<Case> cases = {
        {"empty", "", true, 100.0f, {""}},
        {"letter and newline", "a\n", false, 0.0f, {"a\n", ""}},
        {"no wrap ignores the width", "hello world", false, 1.0f, {"hello world"}},
        {"exact fit stays on one line", "hello world", true, width("hello world"), {"hello world"}},
        {"second word wraps", "hello world", true, width("hello world") - 1.0f, {"hello ", "world"}},
        {"wide first word leaves an empty line", "extraordinary", true, width("extra"), {"", "extraordinary"}},
        {"wide word after a short one", "a extraordinary b", true, width("extra"), {"a ", "extraordinary ", "b"}},
        {"CR stays inside its word", "one two\r\nthree", false, 0.0f, {"one two\r\n", "three"}},
        {"newline after a wrap", "aa bb\n", true, width("aa "), {"aa ", "bb\n", ""}},
        {"tab does not end a word", "a\tb c", true, width("a\tb") - 1.0f, {"", "a\tb ", "c"}},
        {"two spaces", "a  b", true, 100.0f, {"a  b"}},
    };
    for (const Case& c : cases) {
        // processText appends to the vector it is given, so a line placed there beforehand must
        // survive at the front. Callers that reuse a vector have to clear it first.
        std::vector<LineInfo> lines = {LineInfo("kept", 1.0f)};
        font->processText(c.text, c.wrap, c.width, lines);
        // Stops before front and erase, which are undefined on an empty vector.
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.front().text, "kept") << c.name;
        lines.erase(lines.begin());
        EXPECT_EQ(textsOf(lines), c.lines) << c.name;
        // The stored width includes the trailing space of a wrapped line and must equal a fresh
        // measurement of the same text.
        for (const LineInfo& line : lines)
            EXPECT_EQ(line.width, width(line.text)) << c.name << ": " << line.text;
    }
}

TEST_F(TextLayoutTest, CharacterIndexAndPositionAreInverse)
{
    // The two newlines in a row produce a line that holds nothing but its newline, so the round
    // trip also covers a character without width.
    const std::string text = "The quick brown fox jumps over the lazy dog.\n"
                             "Pack my box with five dozen liquor jugs!\n\n"
                             "\"Sphinx\" of black quartz, judge my vow: 1234567890";
    const Rectangle area(30.0f, 40.0f, 30.0f + width("The quick brown fox "), 400.0f);
    std::vector<LineInfo> lines;
    font->processText(text, true, area.getWidth(), lines);
    ASSERT_GE(lines.size(), 8u);

    // The loop includes the text's length itself, the caret position after the last character, so
    // there is one more index than there are characters.
    for (int i = 0; i <= static_cast<int>(text.size()); ++i) {
        const Vector2 position = font->getCharacterPosition(text, area, true, i);
        EXPECT_EQ(font->getCharacterIndexAt(text, area, true, position), i)
            << "index " << i << " at " << position.x << "," << position.y;
    }

    // Index 0 sits at the first glyph's offset; the text's length at the end of the last line.
    const Vector2 first = font->getCharacterPosition(lines, 0, area.getPosition());
    EXPECT_EQ(first.x, area.left + font->getGlyph('T').xOffset);
    EXPECT_EQ(first.y, area.top);
    const Vector2 end = font->getCharacterPosition(lines, static_cast<int>(text.size()), area.getPosition());
    EXPECT_EQ(end.x, area.left + lines.back().width);
    // The last line's top lies one line height below the previous one for each line before it,
    // hence size minus one.
    EXPECT_EQ(end.y, area.top + h * static_cast<float>(lines.size() - 1));
    // The end of the first line is the start of the second.
    const int firstLength = static_cast<int>(lines[0].text.size());
    // An index on a line boundary belongs to the later line; otherwise one index would have two
    // possible positions and the round trip above could not hold.
    EXPECT_EQ(font->getCharacterPosition(lines, firstLength, area.getPosition()).y, area.top + h);
}

TEST_F(TextLayoutTest, CharacterIndexAtPointsOutsideTheText)
{
    std::vector<LineInfo> lines;
    font->processText("abc def\nghi", false, 0.0f, lines);
    // The extra parentheses keep the commas of the initializer list from being read as separators
    // of macro arguments.
    ASSERT_EQ(textsOf(lines), (std::vector<std::string>{"abc def\n", "ghi"}));
    const Vector2 origin(10.0f, 20.0f);
    const float right = 1000.0f;
    // One pixel below the boundary between the lines, so the point is clearly in the second row.
    const float lastLine = origin.y + h + 1.0f;

    struct Case {
        const char* name;
        Vector2 point;
        int index;
    };
    // The first line holds indices 0 to 7, with the newline at 7, and the second starts at 8; the
    // text is 11 long. A point right of the first line gives 7, because 8 would already be the
    // start of the next line. Only the last line can return the text length. Points above or below
    // are clamped to the nearest line and still use their x.
    const std::vector<Case> cases = {
        {"left of the first line", {0.0f, origin.y + 1.0f}, 0},
        {"left of the second line", {0.0f, lastLine}, 8},
        {"right of a middle line: its last character", {right, origin.y + 1.0f}, 7},
        {"right of the last line: the text length", {right, lastLine}, 11},
        {"above the text uses the first line", {right, -50.0f}, 7},
        {"below the text uses the last line", {0.0f, 500.0f}, 8},
        {"on the bottom edge uses the last line", {right, origin.y + 2.0f * h}, 11},
        {"two thirds into the first character", {origin.x + width("a") * 0.9f, origin.y}, 1},
        {"a third into the second character", {origin.x + width("a") + width("b") * 0.2f, origin.y + h - 0.5f}, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(font->getCharacterIndexAt(lines, origin, c.point), c.index) << c.name;

    // With no lines there is no index to return, not even 0, so callers must handle -1.
    EXPECT_EQ(font->getCharacterIndexAt(std::vector<LineInfo>(), origin, origin), -1);
}

/// A font with hand-made glyphs: 'a' 10 wide, 'b' 10 wide but drawn 4 pixels right of the pen.
class HandMadeFontTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        font = new Font();
        font->setGlyph('a', Glyph(Rectangle(0, 0, 8, 12), 10.0f, 0.0f, -10.0f));
        // The image is 6 wide in the atlas (10 to 16) and starts 4 after the pen, while the pen
        // still moves on by 10. This separates a lookup that uses the glyph's offset from one that
        // uses the pen alone.
        font->setGlyph('b', Glyph(Rectangle(10, 0, 16, 12), 10.0f, 4.0f, -8.0f));
        font->setGlyph(' ', Glyph(Rectangle(), 5.0f, 0.0f, 0.0f));
        font->setMaxGlyphHeight(16);
        font->setMaxBearingY(11);
    }

    RefPointer<Font> font;
};

TEST_F(HandMadeFontTest, IndexBetweenGlyphCellsAndOnAWrappedEmptyLine)
{
    std::vector<LineInfo> lines;
    font->processText("ab", false, 0.0f, lines);
    // x 12 lies between a's cell (0..10) and b's (14..24): it is in b's advance, a fifth across.
    EXPECT_EQ(font->getCharacterIndexAt(lines, Vector2(), Vector2(12.0f, 5.0f)), 1);
    // Measured from b's drawn start at 14, x 16 is 0.2 across and stays at index 1; measured from
    // the pen at 10 it would be 0.6 across. At x 22 the point is 0.8 across and the index moves to
    // 2.
    EXPECT_EQ(font->getCharacterIndexAt(lines, Vector2(), Vector2(16.0f, 5.0f)), 1);
    EXPECT_EQ(font->getCharacterIndexAt(lines, Vector2(), Vector2(22.0f, 5.0f)), 2);
    EXPECT_EQ(font->getCharacterPosition(lines, 1, Vector2()).x, 14.0f);

    lines.clear();
    // "aaaa " is 45 wide against a limit of 15, so it leaves an empty first line and stands alone
    // on the second.
    font->processText("aaaa b", true, 15.0f, lines);
    ASSERT_EQ(textsOf(lines), (std::vector<std::string>{"", "aaaa ", "b"}));
    // Rows are 16 high, so y 2, 18 and 34 hit lines one, two and three. The empty line returns its
    // start, 0; the second returns its last character, the space at 4; the last returns the text
    // length, 6.
    EXPECT_EQ(font->getCharacterIndexAt(lines, Vector2(), Vector2(50.0f, 2.0f)), 0);
    EXPECT_EQ(font->getCharacterIndexAt(lines, Vector2(), Vector2(50.0f, 18.0f)), 4);
    EXPECT_EQ(font->getCharacterIndexAt(lines, Vector2(), Vector2(50.0f, 34.0f)), 6);
}

TEST_F(TextLayoutTest, GeometryIsSixVerticesPerCharacterForAYUpSpace)
{
    std::vector<LineInfo> lines;
    font->processText("Ag", false, 0.0f, lines);
    const Rectangle area(100.0f, 50.0f, 300.0f, 90.0f);
    const ZylEngine::Math::Color color(0.25f, 0.5f, 0.75f, 1.0f);
    ZylEngine::IO::MemoryStream stream;
    // Starts above zero to show that buildGeometry adds to the count: two characters of six
    // vertices raise it from 3 to 15.
    int count = 3;
    font->buildGeometry(stream, count, lines, area, ZylGraphics::TextAlignRight, ZylGraphics::TextAlignBottom, color);
    ASSERT_EQ(count, 3 + 12);
    // Each vertex is nine floats, or 36 bytes: three for position, four for colour, two for
    // texture coordinates. The assertion also keeps the memcpy below from reading beyond the
    // stream.
    ASSERT_EQ(stream.getSize(), 12 * 36);

    float v[12][9];
    std::memcpy(v, stream.getData(), sizeof(v));
    const Vector2 atlas(float(font->getTexture()->getWidth()), float(font->getTexture()->getHeight()));
    ASSERT_GT(atlas.x, 1.0f);
    // Right alignment puts the end of the last advance on the area's right edge, not the last
    // drawn pixel.
    float pen = area.right - width("Ag");
    const float y = area.bottom - h;
    for (int n = 0; n < 2; ++n) {
        const Glyph& glyph = font->getGlyph(n == 0 ? 'A' : 'g');
        // The comparisons below are exact, so the order of these additions matters: regrouping
        // them can change the last bits of a float.
        const float left = pen + glyph.xOffset;
        // The vertical offset is subtracted here, while drawing through a brush adds it, because y
        // grows upwards in this geometry.
        const float top = y + float(font->getMaxBearingY()) - glyph.yOffset;
        const float right = left + glyph.area.getWidth();
        const float bottom = top + glyph.area.getHeight();
        const float u0 = glyph.area.left / atlas.x, u1 = glyph.area.right / atlas.x;
        const float t0 = glyph.area.top / atlas.y, t1 = glyph.area.bottom / atlas.y;
        // Two triangles share the diagonal from left-top to right-bottom. The larger y, named
        // bottom, takes the upper atlas edge t0, which keeps the glyph upright when y points up.
        const float expected[6][4] = {{left, bottom, u0, t0},  {left, top, u0, t1},    {right, bottom, u1, t0},
                                      {right, top, u1, t1},    {right, bottom, u1, t0}, {left, top, u0, t1}};
        for (int i = 0; i < 6; ++i) {
            const float* vertex = v[n * 6 + i];
            EXPECT_EQ(vertex[0], expected[i][0]) << n << "/" << i;
            EXPECT_EQ(vertex[1], expected[i][1]) << n << "/" << i;
            EXPECT_EQ(vertex[2], 0.0f);
            EXPECT_EQ(vertex[3], color.r);
            EXPECT_EQ(vertex[4], color.g);
            EXPECT_EQ(vertex[5], color.b);
            EXPECT_EQ(vertex[6], color.a);
            EXPECT_EQ(vertex[7], expected[i][2]) << n << "/" << i;
            EXPECT_EQ(vertex[8], expected[i][3]) << n << "/" << i;
        }
        pen += glyph.advance;
    }
}

/// Edges read back from device coordinates carry float rounding.
void expectNear(const Rectangle& actual, const Rectangle& expected, const std::string& where)
{
    EXPECT_NEAR(actual.left, expected.left, 1e-3f) << where;
    EXPECT_NEAR(actual.top, expected.top, 1e-3f) << where;
    EXPECT_NEAR(actual.right, expected.right, 1e-3f) << where;
    EXPECT_NEAR(actual.bottom, expected.bottom, 1e-3f) << where;
}

/// A brush drawing into an 800 x 600 capturing renderer, and DejaVu Sans at 14 points.
class FontRenderingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        font = text.font(14);
        h = static_cast<float>(font->getMaxGlyphHeight());
        brush = new ZylGraphics::Brush();
    }

    /// The glyphs of the draws as pixel rectangles with the colour of their top-left vertex.
    struct Quad {
        Rectangle area;
        ZylEngine::Math::Color color;
        Rectangle uv;
    };
    // Walks every draw captured since the list was last cleared, so a test that draws more than
    // once must clear the renderer's draws in between.
    std::vector<Quad> quads()
    {
        std::vector<Quad> result;
        for (const BrushTest::Draw& draw : brushes.renderer().draws)
            for (size_t i = 0; i + 6 <= draw.vertices.size(); i += 6) {
                // Quad order: bottom-left, bottom-right, top-left, bottom-right, top-right, top-left.
                const BrushTest::Vertex& bl = draw.vertices[i];
                const BrushTest::Vertex& tr = draw.vertices[i + 4];
                const BrushTest::Vertex& tl = draw.vertices[i + 2];
                // Maps device coordinates from -1 to 1 onto 800 x 600 pixels and flips y so that
                // it grows downwards: x -0.75 becomes 100, and y 0.5 becomes 600 - 450 = 150.
                result.push_back({Rectangle((bl.x + 1.0f) * 400.0f, 600.0f - (tr.y + 1.0f) * 300.0f,
                                            (tr.x + 1.0f) * 400.0f, 600.0f - (bl.y + 1.0f) * 300.0f),
                                  ZylEngine::Math::Color(tl.r, tl.g, tl.b, tl.a), Rectangle(bl.u, tr.v, tr.u, bl.v)});
            }
        return result;
    }

    float advance(char c) const { return font->getGlyph(static_cast<unsigned char>(c)).advance; }

    BrushTest::BrushEnvironment brushes;
    // Built on the resources of brushes, so it has to be declared after it. The font and the brush
    // follow so that they are destroyed before both environments.
    TextTest::TextEnvironment text{&brushes.base().resources()};
    RefPointer<Font> font;
    RefPointer<ZylGraphics::Brush> brush;
    float h = 0.0f;
};

TEST_F(FontRenderingTest, GlyphQuadsSitOnTheBaseline)
{
    brush->setTexture(font->getTexture());
    brush->beginGlyphs();
    font->render(*brush, "Hg", Vector2(100.0f, 50.0f), false, -1, -1, nullptr);
    brush->endGlyphs();

    const std::vector<Quad> drawn = quads();
    ASSERT_EQ(drawn.size(), 2u);
    // Texture coordinates are pixel positions in the atlas divided by its size; they do not pass
    // through device coordinates, so they are compared exactly below.
    const Vector2 atlas = font->getAtlasSize();
    float x = 100.0f;
    for (int i = 0; i < 2; ++i) {
        const Glyph& glyph = font->getGlyph("Hg"[i]);
        // The vertical offset is added to the line's top plus the largest bearing, which puts both
        // letters on one baseline although their heights differ.
        const float top = 50.0f + float(font->getMaxBearingY()) + glyph.yOffset;
        expectNear(drawn[i].area,
                   Rectangle(x + glyph.xOffset, top, x + glyph.xOffset + glyph.area.getWidth(),
                             top + glyph.area.getHeight()),
                   std::to_string(i));
        EXPECT_EQ(drawn[i].uv, Rectangle(glyph.area.left / atlas.x, glyph.area.top / atlas.y,
                                         glyph.area.right / atlas.x, glyph.area.bottom / atlas.y))
            << i;
        x += glyph.advance;
    }
}

TEST_F(FontRenderingTest, HighlighterColoursTokensAndRestoresTheBrushColour)
{
    const ZylEngine::Math::Color brushColor(0.5f, 0.5f, 0.5f, 1.0f), word(0, 0, 1, 1), number(1, 0, 0, 1),
        symbol(0, 1, 0, 1), comment(1, 1, 0, 1), quote(1, 0, 1, 1);
    RefPointer<ZylGraphics::SyntaxHighlighter> highlighter(new ZylGraphics::SyntaxHighlighter());
    highlighter->setWordColor("int", word);
    highlighter->setNumberColor(number);
    highlighter->setSymbolColor(symbol);
    highlighter->setQuoteColor(quote);
    highlighter->setCommentColor("//", comment);

    const std::string line = "int x2 = 5a;\"q; 1\" // note";
    // One colour per character. Spaces outside quotes and comments count as symbols. The 2 in x2
    // is part of a word and keeps the brush colour, while in 5a only the 5 is a number. Inside the
    // quotes the semicolon and the 1 stay quote coloured, and the comment runs to the end of the
    // line, including its space.
    const std::vector<ZylEngine::Math::Color> expected = {
        word, word, word, symbol, brushColor, brushColor, symbol, symbol, symbol, number, brushColor, symbol,
        quote, quote, quote, quote, quote, quote, symbol, comment, comment, comment, comment, comment, comment,
        comment};
    ASSERT_EQ(expected.size(), line.size());

    brush->setColor(brushColor);
    brush->beginGlyphs();
    font->render(*brush, line, Vector2(), false, -1, -1, highlighter.get());
    // Checked after a line that ends in a comment, so the brush would still hold the comment
    // colour if render did not put the old one back.
    EXPECT_EQ(brush->getColor(), brushColor);
    brush->endGlyphs();

    const std::vector<Quad> drawn = quads();
    // Spaces produce quads too, which is what lets quad i be matched with character i.
    ASSERT_EQ(drawn.size(), line.size());
    for (size_t i = 0; i < line.size(); ++i)
        EXPECT_EQ(drawn[i].color, expected[i]) << i << " '" << line[i] << "'";
}

TEST_F(FontRenderingTest, SelectionBoxesFollowTheLinesCharacters)
{
    std::vector<LineInfo> lines;
    // Indices run across the lines: a 0, b 1, newline 2, c 3, d 4. The range from 1 to 4 leaves
    // out its end, so d gets no box.
    font->processText("ab\ncd", false, 0.0f, lines);
    brush->beginGlyphs();
    font->renderAligned(*brush, lines, Rectangle(10.0f, 20.0f, 300.0f, 200.0f), true, ZylGraphics::TextAlignLeft,
                        ZylGraphics::TextAlignTop, true, 1, 4, nullptr);
    brush->endGlyphs();

    // b and the newline of the first line, c of the second; untextured.
    const std::vector<Quad> drawn = quads();
    ASSERT_EQ(drawn.size(), 3u);
    expectNear(drawn[0].area, Rectangle(10.0f + advance('a'), 20.0f, 10.0f + advance('a') + advance('b'), 20.0f + h),
               "b");
    // The newline still gets a box of its own, but with no width.
    EXPECT_NEAR(drawn[1].area.getWidth(), 0.0f, 1e-3f);
    // A box spans the character's advance and the full line height, not the glyph's image, so
    // neighbouring boxes meet without gaps.
    expectNear(drawn[2].area, Rectangle(10.0f, 20.0f + h, 10.0f + advance('c'), 20.0f + 2.0f * h), "c");
    for (const Quad& quad : drawn)
        EXPECT_EQ(quad.uv, Rectangle());
}

TEST_F(FontRenderingTest, AlignmentPlacesLinesAndTheClipRegionSkipsThem)
{
    struct Case {
        const char* name;
        ZylGraphics::TextAlignmentMode horizontal, vertical;
        float x, y;
    };
    const Rectangle area(100.0f, 100.0f, 400.0f, 300.0f);
    const float w = font->getTextWidth("Hi");
    const std::vector<Case> cases = {
        {"left top", ZylGraphics::TextAlignLeft, ZylGraphics::TextAlignTop, 100.0f, 100.0f},
        {"right bottom", ZylGraphics::TextAlignRight, ZylGraphics::TextAlignBottom, 400.0f - w, 300.0f - h},
        {"centre centre", ZylGraphics::TextAlignCenter, ZylGraphics::TextAlignCenter, 250.0f - w * 0.5f,
         200.0f - h * 0.5f},
    };
    for (const Case& c : cases) {
        brushes.renderer().draws.clear();
        brush->beginGlyphs();
        font->renderAligned(*brush, "Hi", area, true, c.horizontal, c.vertical, false, nullptr);
        brush->endGlyphs();
        const std::vector<Quad> drawn = quads();
        ASSERT_EQ(drawn.size(), 2u) << c.name;
        const Glyph& glyph = font->getGlyph('H');
        // Aligned text is snapped to whole pixels, so a centred x of 250.7 is drawn at 250.
        EXPECT_NEAR(drawn[0].area.left, std::trunc(c.x + glyph.xOffset), 1e-3f) << c.name;
        // The vertical snap truncates the distance from the bottom of the 600 pixel target, so a
        // fractional top moves down: 100.25 leaves 499.75, cut to 499, which is 101 from the top.
        EXPECT_NEAR(drawn[0].area.top, 600.0f - std::trunc(600.0f - (c.y + font->getMaxBearingY() + glyph.yOffset)),
                    1e-3f)
            << c.name;
    }

    // Five lines of one letter; the clip region holds only the second and third.
    brushes.renderer().draws.clear();
    // The region starts one pixel below the top of the second line and ends one pixel into the
    // third. The first line ends above it and the fourth starts below it. A line that only partly
    // overlaps is still drawn with all its characters.
    brush->setClipRegion(Rectangle(0.0f, 100.0f + h + 1.0f, 800.0f, 100.0f + 2.0f * h + 1.0f));
    brush->beginGlyphs();
    font->renderAligned(*brush, "A\nB\nC\nD\nE", area, true, ZylGraphics::TextAlignLeft, ZylGraphics::TextAlignTop,
                        false, nullptr);
    brush->endGlyphs();
    const std::vector<Quad> drawn = quads();
    ASSERT_EQ(drawn.size(), 4u); // B and C with their newlines
    EXPECT_NEAR(drawn[0].area.left, std::trunc(100.0f + font->getGlyph('B').xOffset), 1e-3f);
    EXPECT_GE(drawn[0].area.top, 100.0f + h);
    // The last quad is the newline of the third line, so its top must lie above the start of the
    // fourth.
    EXPECT_LT(drawn[3].area.top, 100.0f + 3.0f * h);
}

} // namespace
