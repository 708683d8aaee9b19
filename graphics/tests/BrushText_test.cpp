/*
 * Checks how the brush draws text, from plain strings and prepared lines to formatted elements, by
 * capturing the draws and turning their vertices back into pixel rectangles. The fixture supplies
 * a font, a brush and an 800 x 600 target, and its helpers compute where a glyph should land from
 * the font's own metrics. Expected positions therefore follow the font's measurements and are not
 * fixed numbers. Draws pile up in the renderer during a test, so they are cleared before each new
 * step whose draws are counted from zero.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ZylEngine/Math/Color.h"
#include "ZylEngine/Math/Rectangle.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylGraphics/Brush/Brush.h"
#include "ZylGraphics/Text/Font.h"
#include "ZylGraphics/Text/FormattedText.h"
#include "ZylGraphics/Text/FormattedTextElement.h"
#include "ZylGraphics/Text/SyntaxHighlighter.h"
#include "support/BrushTestSupport.h"
#include "support/TextTestSupport.h"

namespace {

using ZylEngine::Math::Color;
using ZylEngine::Math::Rectangle;
using ZylEngine::Tools::RefPointer;
using ZylGraphics::Font;
using ZylGraphics::FormattedTextElement;
using ZylGraphics::LineInfo;
using Elements = std::vector<RefPointer<FormattedTextElement>>;

const Color White(1.0f, 1.0f, 1.0f, 1.0f);
const Color Red(1.0f, 0.0f, 0.0f, 1.0f);
const Color Green(0.0f, 1.0f, 0.0f, 1.0f);

// The tolerance absorbs the rounding from turning pixels into device coordinates and back.
void expectNear(const Rectangle& actual, const Rectangle& expected, const std::string& where)
{
    EXPECT_NEAR(actual.left, expected.left, 1e-3f) << where;
    EXPECT_NEAR(actual.top, expected.top, 1e-3f) << where;
    EXPECT_NEAR(actual.right, expected.right, 1e-3f) << where;
    EXPECT_NEAR(actual.bottom, expected.bottom, 1e-3f) << where;
}

// Reduces lines to their texts, so that comparisons leave the widths out.
std::vector<std::string> textsOf(const std::vector<LineInfo>& lines)
{
    std::vector<std::string> texts;
    for (const LineInfo& line : lines)
        texts.push_back(line.text);
    return texts;
}

/// A quad of a draw in target pixels, with its top-left vertex colour and its texture area.
struct Quad {
    Rectangle area;
    Color color;
    Rectangle uv;
};

/// DejaVu Sans at 14 points and a brush drawing into an 800 x 600 capturing renderer.
class BrushTextTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The font comes from the text environment, and the assertions stop a test early if it has
        // no height or no atlas, since the later expectations are built on both.
        font = text.font(14);
        h = static_cast<float>(font->getMaxGlyphHeight());
        ASSERT_GT(h, 0.0f);
        ASSERT_NE(font->getTexture(), nullptr);
        brush = new ZylGraphics::Brush();
    }

    const std::vector<BrushTest::Draw>& draws() { return brushes.renderer().draws; }

    std::vector<Quad> quadsOf(const BrushTest::Draw& draw) const
    {
        std::vector<Quad> result;
        // Quad order: bottom-left, bottom-right, top-left, bottom-right, top-right, top-left.
        for (size_t i = 0; i + 6 <= draw.vertices.size(); i += 6) {
            const BrushTest::Vertex& bl = draw.vertices[i];
            // Bottom-left and top-right suffice for the rectangle and its texture area; the
            // top-left vertex is read only for its colour.
            const BrushTest::Vertex& tl = draw.vertices[i + 2];
            const BrushTest::Vertex& tr = draw.vertices[i + 4];
            // Device x from -1 to 1 becomes 0 to 800, and y is flipped because device y points up:
            // device (0, 1) is pixel (400, 0). The top edge therefore comes from the top-right
            // vertex and the bottom edge from the bottom-left one.
            result.push_back({Rectangle((bl.x + 1.0f) * 400.0f, 600.0f - (tr.y + 1.0f) * 300.0f,
                                        (tr.x + 1.0f) * 400.0f, 600.0f - (bl.y + 1.0f) * 300.0f),
                              Color(tl.r, tl.g, tl.b, tl.a), Rectangle(bl.u, tr.v, tr.u, bl.v)});
        }
        return result;
    }

    /// The pixel rectangle as the brush snaps it on an 800 x 600 target.
    static Rectangle snapped(const Rectangle& r)
    {
        // Horizontal values are cut directly, vertical ones after being measured from the bottom
        // of the target. So x 10.7 becomes 10, while y 20.2 becomes 600 - trunc(579.8) = 21.
        return Rectangle(std::trunc(r.left), 600.0f - std::trunc(600.0f - r.top), std::trunc(r.right),
                         600.0f - std::trunc(600.0f - r.bottom));
    }

    /// Where the glyph of c lands when drawn for a line whose top-left corner is (x, y).
    Rectangle glyphAt(char c, float x, float y) const
    {
        const ZylGraphics::Glyph& glyph = font->getGlyph(static_cast<unsigned char>(c));
        const float left = x + glyph.xOffset;
        // The same sum as in Font::render: the line's top plus the largest bearing plus the
        // glyph's own offset. A change of placement there must be repeated here.
        const float top = y + float(font->getMaxBearingY()) + glyph.yOffset;
        return snapped(Rectangle(left, top, left + glyph.area.getWidth(), top + glyph.area.getHeight()));
    }

    float width(const std::string& s) const { return font->getTextWidth(s); }

    // The order of these members matters: the text environment is built from the resources of the
    // brush environment, and the font and brush are released before both because members are
    // destroyed in reverse order.
    BrushTest::BrushEnvironment brushes;
    TextTest::TextEnvironment text{&brushes.base().resources()};
    RefPointer<Font> font;
    RefPointer<ZylGraphics::Brush> brush;
    float h = 0.0f;
};

TEST_F(BrushTextTest, TextIsBrokenIntoTheFontsLinesAndDrawnWithItsAtlas)
{
    struct Case {
        const char* name;
        bool wrap;
        std::vector<std::string> lines;
    };
    // The area is just too narrow for both words.
    const Rectangle area(10.0f, 20.0f, 10.0f + width("ab cd") - 1.0f, 300.0f);
    for (const Case& c : std::vector<Case>{{"wrapped", true, {"ab ", "cd"}}, {"unwrapped", false, {"ab cd"}}}) {
        brushes.renderer().draws.clear();
        // Stale lines are planted so the test can tell that drawing a string replaces the font's
        // line list instead of adding to it.
        font->getLines() = {LineInfo("stale", 1.0f), LineInfo("stale", 2.0f)};
        brush->setColor(Red);

        brush->drawText(font.get(), "ab cd", area, c.wrap, ZylGraphics::TextAlignLeft, ZylGraphics::TextAlignTop,
                        nullptr);

        EXPECT_EQ(textsOf(font->getLines()), c.lines) << c.name;
        ASSERT_EQ(draws().size(), 1u) << c.name;
        EXPECT_EQ(draws()[0].texture, font->getTexture()) << c.name;
        // The blank is drawn as a quad too, so wrapping does not change the count: 3 + 2
        // characters or 5 in one line both give 30 vertices.
        EXPECT_EQ(draws()[0].op.vertexCount, 30) << c.name; // five characters, six vertices each
        const std::vector<Quad> quads = quadsOf(draws()[0]);
        ASSERT_EQ(quads.size(), 5u) << c.name;
        expectNear(quads[0].area, glyphAt('a', 10.0f, 20.0f), c.name);
        // Quad 3 is the c in both cases, after a, b and the blank. Wrapped, it starts the second
        // line at the area's left edge, one line height down; unwrapped, it follows the width of
        // the first three characters.
        const float cX = c.wrap ? 10.0f : 10.0f + width("ab ");
        const float cY = c.wrap ? 20.0f + h : 20.0f;
        expectNear(quads[3].area, glyphAt('c', cX, cY), c.name);
        for (const Quad& quad : quads)
            EXPECT_EQ(quad.color, Red) << c.name;
        // The batch is closed and no texture stays bound.
        EXPECT_EQ(brush->getTexture(), nullptr) << c.name;
    }

    // Alignment and the highlighter reach the font.
    brushes.renderer().draws.clear();
    RefPointer<ZylGraphics::SyntaxHighlighter> highlighter(new ZylGraphics::SyntaxHighlighter());
    highlighter->setNumberColor(Green);
    // The comment marker does not occur in the drawn text, so the number colour has to win.
    highlighter->setCommentColor("//", White);
    brush->drawText(font.get(), "5", area, false, ZylGraphics::TextAlignRight, ZylGraphics::TextAlignBottom,
                    highlighter.get());
    ASSERT_EQ(draws().size(), 1u);
    const std::vector<Quad> quads = quadsOf(draws()[0]);
    ASSERT_EQ(quads.size(), 1u);
    // A single line aligned right and bottom starts its own width left of the right edge and one
    // line height above the bottom.
    expectNear(quads[0].area, glyphAt('5', area.right - width("5"), area.bottom - h), "aligned");
    EXPECT_EQ(quads[0].color, Green);
    // The highlighter's green was only borrowed for the text; the brush has its earlier colour
    // back.
    EXPECT_EQ(brush->getColor(), Red);
}

TEST_F(BrushTextTest, BrokenLinesDrawGlyphsOrUntexturedSelectionBoxes)
{
    std::vector<LineInfo> lines;
    // The newline stays in the first line's text and counts as a character. The offsets are a 0, b
    // 1, newline 2, c 3 and d 4, which the selection and the quad counts below depend on.
    font->processText("ab\ncd", false, 0.0f, lines);
    const Rectangle area(10.0f, 20.0f, 300.0f, 200.0f);
    const std::vector<LineInfo> fontLines = {LineInfo("kept", 3.0f)};
    font->getLines() = fontLines;
    brush->setColor(Green);

    // Selection from b up to, not including, d: b, the newline and c.
    brush->drawText(font.get(), lines, area, ZylGraphics::TextAlignLeft, ZylGraphics::TextAlignTop, true, 1, 4,
                    nullptr);
    ASSERT_EQ(draws().size(), 1u);
    EXPECT_EQ(draws()[0].texture, brushes.defaultTexture());
    std::vector<Quad> quads = quadsOf(draws()[0]);
    // Offsets 1 to 3 are selected. The second line begins at offset 3, so its local range is -2 to
    // 1 and only c gets a box.
    ASSERT_EQ(quads.size(), 3u);
    const float a = font->getGlyph('a').advance;
    expectNear(quads[0].area, snapped(Rectangle(10.0f + a, 20.0f, 10.0f + a + font->getGlyph('b').advance, 20.0f + h)),
               "b");
    // Quad 1 is the box of the newline, so c is quad 2, at the left edge of the second line.
    expectNear(quads[2].area,
               snapped(Rectangle(10.0f, 20.0f + h, 10.0f + font->getGlyph('c').advance, 20.0f + 2.0f * h)), "c");
    for (const Quad& quad : quads) {
        // Boxes carry an empty texture area and are drawn with the default texture, so only the
        // brush colour shows.
        EXPECT_EQ(quad.uv, Rectangle());
        EXPECT_EQ(quad.color, Green);
    }

    // Without selection every character is a glyph of the atlas.
    brushes.renderer().draws.clear();
    // The selection bounds are passed again, but with the selection switched off they must have no
    // effect.
    brush->drawText(font.get(), lines, area, ZylGraphics::TextAlignLeft, ZylGraphics::TextAlignTop, false, 1, 4,
                    nullptr);
    ASSERT_EQ(draws().size(), 1u);
    EXPECT_EQ(draws()[0].texture, font->getTexture());
    quads = quadsOf(draws()[0]);
    ASSERT_EQ(quads.size(), 5u);
    expectNear(quads[3].area, glyphAt('c', 10.0f, 20.0f + h), "c glyph");

    // The given lines are drawn as they are; the font's own list is left alone.
    EXPECT_EQ(textsOf(font->getLines()), textsOf(fontLines));
    EXPECT_EQ(brush->getTexture(), nullptr);
}

TEST_F(BrushTextTest, ElementsDrawWordsAndPicturesMovedByTheArea)
{
    RefPointer<ZylGraphics::Texture> picture(new BrushTest::SizedTexture(16, 8, 16, 8));
    const float hi = width("Hi ");
    // Only the first and last elements can be drawn. The ones between lack a font, have a type
    // outside the enumeration or are null, and each has to be skipped without a draw.
    Elements elements = {
        new FormattedTextElement(FormattedTextElement::FormattedText, "Hi ", "", font.get(), nullptr, Red,
                                 Rectangle(5.0f, 10.0f, 5.0f + hi, 17.0f + h)),
        new FormattedTextElement(FormattedTextElement::FormattedText, "lost ", "", nullptr, nullptr, Green,
                                 Rectangle(0.0f, 0.0f, 50.0f, 20.0f)),
        new FormattedTextElement(static_cast<FormattedTextElement::FormattedTextElementType>(7), "odd ", "",
                                 font.get(), picture.get(), Green, Rectangle(0.0f, 0.0f, 50.0f, 20.0f)),
        nullptr,
        new FormattedTextElement(FormattedTextElement::FormattedImage, "", "", font.get(), picture.get(), Red,
                                 Rectangle(30.0f, -3.0f, 46.0f, 5.0f)),
    };

    brush->drawText(elements, Rectangle(100.0f, 200.0f, 400.0f, 400.0f));

    ASSERT_EQ(draws().size(), 2u);
    // The word: one glyph batch with the font's atlas, in its colour, on the bottom of its area.
    EXPECT_EQ(draws()[0].texture, font->getTexture());
    std::vector<Quad> quads = quadsOf(draws()[0]);
    ASSERT_EQ(quads.size(), 3u);
    // The area moves the element by (100, 200), so its bottom lies at 217 + h. The line stands on
    // that bottom, which puts its top at 217 although the element itself begins at 210.
    expectNear(quads[0].area, glyphAt('H', 105.0f, 217.0f), "H");
    for (const Quad& quad : quads)
        EXPECT_EQ(quad.color, Red);

    // The picture: the whole texture stretched over its moved area in white.
    EXPECT_EQ(draws()[1].texture, picture.get());
    quads = quadsOf(draws()[1]);
    ASSERT_EQ(quads.size(), 1u);
    // Moved by (100, 200), the left edge 30 becomes 130 and the top -3 becomes 197; the 16 x 8
    // size is kept.
    expectNear(quads[0].area, Rectangle(130.0f, 197.0f, 146.0f, 205.0f), "picture");
    EXPECT_EQ(quads[0].uv, Rectangle(0.0f, 0.0f, 1.0f, 1.0f));
    // The element was given red, yet pictures are drawn in white so that the texture keeps its own
    // colours.
    EXPECT_EQ(quads[0].color, White);

    // The last element's colour and picture stay with the brush.
    EXPECT_EQ(brush->getColor(), White);
    EXPECT_EQ(brush->getTexture(), picture.get());

    // Ending with a word leaves its colour and no texture.
    brush->drawText(Elements{elements[0]}, Rectangle());
    EXPECT_EQ(brush->getColor(), Red);
    EXPECT_EQ(brush->getTexture(), nullptr);
}

TEST_F(BrushTextTest, FormatTextIsTheLayoutAndItsElementsDraw)
{
    // The literal is split after the first tag character because a hex escape takes in all hex
    // digits that follow, and the c of color is one.
    const std::string marked = "one \xAD" "color:1,0,0,1\xAD" "two three";
    // An element already in the list shows that formatting appends and does not clear.
    RefPointer<FormattedTextElement> earlier(new FormattedTextElement());
    Elements viaBrush = {earlier}, direct;
    Rectangle brushBounds, directBounds;

    ZylGraphics::Brush::formatText(marked, font.get(), Green, 3, int(width("one two ")), viaBrush, brushBounds);
    ZylGraphics::formatText(marked, font.get(), Green, 3, int(width("one two ")), direct, directBounds);

    ASSERT_EQ(viaBrush.size(), direct.size() + 1);
    EXPECT_EQ(viaBrush[0].get(), earlier.get());
    EXPECT_EQ(brushBounds, directBounds);
    EXPECT_GT(brushBounds.bottom, 0.0f);
    std::vector<std::string> words;
    for (size_t i = 0; i < direct.size(); ++i) {
        // The brush's list is shifted by one because of the earlier element.
        const FormattedTextElement& a = *viaBrush[i + 1];
        const FormattedTextElement& b = *direct[i];
        EXPECT_EQ(a.type, b.type) << i;
        EXPECT_EQ(a.text, b.text) << i;
        EXPECT_EQ(a.font.get(), b.font.get()) << i;
        EXPECT_EQ(a.color, b.color) << i;
        EXPECT_EQ(a.area, b.area) << i;
        // The tag follows a blank, so the empty word before it yields an element of a single
        // space, which is left out of the word comparison.
        if (!a.text.empty() && a.text != " ")
            words.push_back(a.text);
    }
    EXPECT_EQ(words, (std::vector<std::string>{"one ", "two ", "three "}));

    // Each element with a font becomes one glyph batch in its own colour.
    viaBrush.erase(viaBrush.begin());
    brush->drawText(viaBrush, Rectangle(0.0f, 0.0f, 400.0f, 200.0f));
    ASSERT_EQ(draws().size(), viaBrush.size());
    for (size_t i = 0; i < viaBrush.size(); ++i) {
        const std::vector<Quad> quads = quadsOf(draws()[i]);
        ASSERT_EQ(quads.size(), viaBrush[i]->text.size()) << i;
        EXPECT_EQ(quads[0].color, viaBrush[i]->color) << i;
    }
    // The last word comes after the colour tag 1,0,0,1, so it is red and not the green passed in.
    EXPECT_EQ(quadsOf(draws().back())[0].color, Red);
}

} // namespace
