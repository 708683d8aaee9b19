/*
 * Checks how ZylGraphics::formatText turns a string with embedded tags into a list of placed text
 * and picture elements plus overall bounds. The fixture prepares two font sizes and two pictures,
 * and its helpers build the expected elements from the metrics those fonts report. describe()
 * reduces the real elements to lines of the same form, so one vector comparison covers kind, text,
 * area, colour, font and picture, and a mismatch prints readably. Further tests look at what the
 * elements hold, at very large offsets and at what is left after an exception.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ZylEngine/Exception.h"
#include "ZylEngine/Math/Color.h"
#include "ZylEngine/Math/Rectangle.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylGraphics/Text/Font.h"
#include "ZylGraphics/Text/FormattedText.h"
#include "ZylGraphics/Text/FormattedTextElement.h"
#include "support/TextTestSupport.h"

namespace {

using ZylEngine::Math::Color;
using ZylEngine::Math::Rectangle;
using ZylEngine::Tools::RefPointer;
using ZylGraphics::Font;
using ZylGraphics::FormattedTextElement;
using Elements = std::vector<RefPointer<FormattedTextElement>>;

const Color Black(0.0f, 0.0f, 0.0f, 1.0f);
const Color Red(1.0f, 0.0f, 0.0f, 1.0f);
// The single byte 0xAD both opens and closes a tag. Join it to the tag body with +, since a hex
// escape in a literal swallows the hex digits after it: the c of "color" would become part of the
// escape.
const std::string Tag = "\xAD";

std::string colorText(const Color& c)
{
    return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + "," + std::to_string(c.a);
}

// The casts drop the fraction, so 12.2 and 12.7 both read 12 and areas are compared in whole
// pixels.
std::string areaText(const Rectangle& a)
{
    return std::to_string(int(a.left)) + "," + std::to_string(int(a.top)) + "," + std::to_string(int(a.right)) + "," +
           std::to_string(int(a.bottom));
}

/// One line per element: kind, text, area (left, top, right, bottom), colour, font size.
std::vector<std::string> describe(const Elements& elements)
{
    std::vector<std::string> lines;
    for (const auto& e : elements) {
        // Any type other than FormattedText is reported as an image.
        std::string line = e->type == FormattedTextElement::FormattedText ? "text '" + e->text + "'" : "image";
        line += " " + areaText(e->area) + " " + colorText(e->color);
        // A missing font reads as size 0, so it shows up as a mismatch instead of a null access.
        line += " font " + std::to_string(e->font ? e->font->getFontSize() : 0);
        if (e->type == FormattedTextElement::FormattedImage)
            line += " picture " + std::to_string(e->texture ? e->texture->getWidth() : 0);
        lines.push_back(line);
    }
    return lines;
}

class FormattedTextTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        body = environment.font(14);
        // The tag "font:DejaVuSans.ttf|20" has to resolve to this same object, because a later
        // test compares the two pointers.
        big = environment.font(20);
        body->setFontSize(14);
        big->setFontSize(20);
        h = static_cast<int>(body->getMaxGlyphHeight());
        environment.writePicture("pic.png", 20, 30);
        environment.writePicture("tall.png", 20, 40);
    }

    // Width in whole pixels, measured in the body font when no font is given. The fraction is cut
    // per call, so w("a ") + w(" ") may differ from w("a  "); the expected positions depend on
    // which of the two is used.
    int w(const std::string& text, const Font* font = nullptr) const
    {
        return static_cast<int>((font ? font : body.get())->getTextWidth(text));
    }

    /// The description of a word element placed at (x, y) in a font and colour.
    std::string word(const std::string& text, int x, int y, const Color& color = Black, const Font* font = nullptr,
                     int offset = 0) const
    {
        const Font* f = font ? font : body.get();
        const int height = static_cast<int>(f->getMaxGlyphHeight());
        // The offset moves top and bottom together and leaves the height alone: y 0 with offset 5
        // gives an area from 5 to 5 + height.
        return "text '" + text + "' " + areaText(Rectangle(float(x), float(y + offset), float(x + w(text, f)),
                                                             float(y + offset + height))) +
               " " + colorText(color) + " font " + std::to_string(f->getFontSize());
    }

    // Expects the picture at its own size, so the width appears both in the area and as the
    // texture width. The fixed "font 14" means this helper fits only pictures placed while the
    // body font is current.
    std::string picture(int x, int top, int width, int height, const Color& color = Black) const
    {
        return "image " + areaText(Rectangle(float(x), float(top), float(x + width), float(top + height))) + " " +
               colorText(color) + " font 14 picture " + std::to_string(width);
    }

    // Declared before the fonts, so it is destroyed after both RefPointers have let go of them.
    TextTest::TextEnvironment environment;
    RefPointer<Font> body;
    RefPointer<Font> big;
    int h = 0;
};

TEST_F(FormattedTextTest, LaysOutWordsTagsAndPictures)
{
    struct Case {
        const char* name;
        std::string text;
        int maxWidth;
        std::vector<std::string> elements;
        int height;
    };
    const int wide = 1000;
    // Each expected word carries a trailing space, the last one too. In the first case the limit
    // is one pixel less than both words need, so "bb " moves to y = h. A picture advances the line
    // by its width plus 4: "cd " starts at w("ab ") + 24 after a 20 wide picture. Pictures do not
    // add to the height, so the 40 high one still leaves a total of 2 * h.
    const std::vector<Case> cases = {
        {"second word wraps one line lower", "aaaa bb", w("aaaa ") + w("bb ") - 1,
         {word("aaaa ", 0, 0), word("bb ", 0, h)}, 2 * h},
        {"wide first word stays on the first line", "extraordinary x", 10,
         {word("extraordinary ", 0, 0), word("x ", 0, h)}, 2 * h},
        {"two spaces give a space element", "a  b", wide, {word("a ", 0, 0), word(" ", w("a "), 0), word("b ", w("a  "), 0)},
         h},
        {"CR LF", "ab\r\ncd", wide, {word("ab ", 0, 0), word("cd ", 0, h)}, 2 * h},
        {"empty line moves down by the height of W", "ab\n\ncd", wide, {word("ab ", 0, 0), word("cd ", 0, 2 * h)},
         3 * h},
        {"tag at the start", Tag + "color:1,0,0,1" + Tag + "red word", wide,
         {word(" ", 0, 0), word("red ", w(" "), 0, Red), word("word ", w(" red "), 0, Red)}, h},
        {"colour of three parts is ignored", "a" + Tag + "color:1:0" + Tag + "b", wide,
         {word("a ", 0, 0), word("b ", w("a "), 0)}, h},
        {"unclosed tag takes the rest of the text", "x" + Tag + "foo bar baz", wide, {word("x ", 0, 0)}, h},
        {"empty body is ignored", "x" + Tag + Tag + "y", wide, {word("x ", 0, 0), word("y ", w("x "), 0)}, h},
        {"picture moved up by its offset", "ab" + Tag + "image:pic.png:-3" + Tag + "cd", wide,
         {word("ab ", 0, 0), picture(w("ab "), -3, 20, 30), word("cd ", w("ab ") + 24, 0)}, h},
        {"a later wrap after a tall picture moves by the word's line height",
         Tag + "image:tall.png:0" + Tag + "ab cd", w(" ") + 24 + w("ab ") + w("cd ") - 1,
         {word(" ", 0, 0), picture(w(" "), 0, 20, 40), word("ab ", w(" ") + 24, 0), word("cd ", 0, h)}, 2 * h},
        {"font tag with a text offset", "a" + Tag + "font:DejaVuSans.ttf|20:5" + Tag + "big", wide,
         {word("a ", 0, 0), word("big ", w("a "), 0, Black, big.get(), 5)}, int(big->getMaxGlyphHeight())},
        {"empty text", "", 120, {}, 0},
    };
    for (const Case& c : cases) {
        // The placeholder stands for earlier content: formatText must append after it and leave it
        // in front. It is erased before the comparison.
        Elements elements = {new FormattedTextElement()};
        // Starts at values no case expects, so bounds that were not written would be noticed, even
        // for the empty text.
        Rectangle bounds(-1.0f, -1.0f, -1.0f, -1.0f);
        ZylGraphics::formatText(c.text, body.get(), Black, 0, c.maxWidth, elements, bounds);
        ASSERT_FALSE(elements.empty());
        EXPECT_EQ(elements.front()->text, "") << c.name;
        elements.erase(elements.begin());
        EXPECT_EQ(describe(elements), c.elements) << c.name;
        // The right edge is the full maxWidth, not the width the words take up.
        EXPECT_EQ(bounds, Rectangle(0.0f, 0.0f, float(c.maxWidth), float(c.height))) << c.name;
    }
}

TEST_F(FormattedTextTest, ElementsHoldTheirFontAndPicture)
{
    Elements elements;
    Rectangle bounds;
    ZylGraphics::formatText("a" + Tag + "font:DejaVuSans.ttf|20:0" + Tag + "b" + Tag + "image:pic.png:0" + Tag,
                            body.get(), Black, 7, 500, elements, bounds);
    ASSERT_EQ(elements.size(), 3u);
    // The fourth argument of formatText is the top of the first line, here 7.
    EXPECT_EQ(elements[0]->area.top, 7.0f);
    EXPECT_EQ(elements[1]->font.get(), big.get());
    EXPECT_EQ(elements[2]->secondText, "");
    EXPECT_EQ(elements[2]->texture->getWidth(), 20);

    // A copy shares the font and the picture.
    const uint32_t fontReferences = big->getReferenceCount();
    {
        // The picture comes after the font tag, so its element also holds the big font. The copy
        // therefore raises that font's count by one, and the end of the block brings it back.
        FormattedTextElement copy(*elements[2]);
        EXPECT_EQ(copy.texture.get(), elements[2]->texture.get());
        EXPECT_EQ(big->getReferenceCount(), fontReferences + 1);
        EXPECT_EQ(copy.area, elements[2]->area);
    }
    EXPECT_EQ(big->getReferenceCount(), fontReferences);
}

TEST_F(FormattedTextTest, HugeOffsetsFromTheMarkupDoNotOverflow)
{
    // An offset as large as an int holds once overflowed when the line position was added.
    Elements elements;
    Rectangle bounds;
    ZylGraphics::formatText("a" + Tag + "font:DejaVuSans.ttf|20:2147483647" + Tag + "big" + Tag +
                                "image:pic.png:2147483647" + Tag,
                            body.get(), Black, 0, 500, elements, bounds);
    ASSERT_EQ(elements.size(), 3u);
    // A float cannot hold 2147483647; the literal rounds to 2147483648, as does the converted
    // offset.
    EXPECT_EQ(elements[1]->area.top, 2147483647.0f);
    // Equality has to be allowed: neighbouring floats at this size are 256 apart, so adding a
    // glyph height of a few dozen pixels can round away.
    EXPECT_GE(elements[1]->area.bottom, elements[1]->area.top);
    EXPECT_EQ(elements[2]->area.top, 2147483647.0f);
}

TEST_F(FormattedTextTest, FailuresKeepWhatWasLaidOut)
{
    Elements elements;
    const Rectangle untouched(1.0f, 2.0f, 3.0f, 4.0f);
    Rectangle bounds = untouched;
    try {
        // Split at the colon, "color:1,0" has the two parts a colour tag needs, but its value has
        // too few numbers and throws. "color:1:0" in the layout cases has three parts and is
        // skipped without an error.
        ZylGraphics::formatText("a b" + Tag + "color:1,0" + Tag + "c", body.get(), Black, 0, 500, elements, bounds);
        FAIL() << "no exception";
    } catch (const ZylEngine::Exception& e) {
        EXPECT_EQ(e.getMessage(), "Not enough tokens in color string");
    }
    EXPECT_EQ(describe(elements), (std::vector<std::string>{word("a ", 0, 0), word("b ", w("a "), 0)}));
    // Bounds keep the caller's values when the call throws, although the elements before the bad
    // tag have already been added.
    EXPECT_EQ(bounds, untouched);

    // Emptied so that the count below covers the second call alone: "a " is kept, the missing
    // picture adds nothing.
    elements.clear();
    EXPECT_THROW(ZylGraphics::formatText("a" + Tag + "image:missing.png:0" + Tag, body.get(), Black, 0, 500, elements,
                                         bounds),
                 ZylEngine::Exception);
    EXPECT_EQ(elements.size(), 1u);
}

} // namespace
