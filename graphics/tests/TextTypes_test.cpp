/*
 * Checks the small value types behind text drawing: a font name and size parsed from one string
 * and written back, the argument order of a glyph, and the highlighter's colour table with its
 * copy behaviour. The types are used directly, without a renderer or a font file.
 */
#include <gtest/gtest.h>

#include <string>

#include "ZylEngine/Tools/RefPointer.h"
#include "ZylGraphics/Text/FontID.h"
#include "ZylGraphics/Text/Glyph.h"
#include "ZylGraphics/Text/SyntaxHighlighter.h"

using ZylEngine::Math::Color;
using ZylGraphics::FontID;
using ZylGraphics::SyntaxHighlighter;

TEST(FontIDTest, ParsesNameAndSizeFromText)
{
    struct Case {
        const char* text;
        const char* name;
        int size;
    };
    // The name ends at the first bar and empty pieces are skipped, so "a||12" still finds 12,
    // while a third piece is ignored. A missing size gives 8, but a size that is not a number
    // gives 0.
    const Case cases[] = {
        {"Body.ttf|14", "Body.ttf", 14},
        {"Body.ttf", "Body.ttf", 8},
        {"a||12", "a", 12},
        {"a|12|3", "a", 12},
        {"a|x", "a", 0},
        {"", "", 8},
    };
    for (const Case& c : cases) {
        const FontID id{std::string(c.text)};
        EXPECT_EQ(id.name, c.name) << c.text;
        EXPECT_EQ(id.size, c.size) << c.text;
    }
}

TEST(FontIDTest, TextFormRoundTrips)
{
    EXPECT_EQ(std::string(FontID(std::string("Body.ttf|14"))), "Body.ttf|14");
    EXPECT_EQ(std::string(FontID("fonts/Mono.ttf", 9)), "fonts/Mono.ttf|9");
    // The default size is written out too, so text without a size does not come back unchanged.
    EXPECT_EQ(std::string(FontID(std::string("Body.ttf"))), "Body.ttf|8");
}

TEST(GlyphTest, ConstructorTakesAdvanceBeforeOffsets)
{
    // All seven numbers differ, so swapping any two arguments makes a check fail.
    const ZylGraphics::Glyph glyph(ZylEngine::Math::Rectangle(1, 2, 3, 4), 7.0f, -1.0f, -9.0f);
    EXPECT_EQ(glyph.advance, 7.0f);
    EXPECT_EQ(glyph.xOffset, -1.0f);
    EXPECT_EQ(glyph.yOffset, -9.0f);
    EXPECT_EQ(glyph.area.left, 1.0f);
    EXPECT_EQ(glyph.area.top, 2.0f);
    EXPECT_EQ(glyph.area.right, 3.0f);
    EXPECT_EQ(glyph.area.bottom, 4.0f);
}

TEST(SyntaxHighlighterTest, WordColoursAreLookedUpAndReplaced)
{
    SyntaxHighlighter highlighter;
    EXPECT_EQ(highlighter.getColor("if"), nullptr);
    highlighter.setWordColor("if", Color(1, 0, 0, 1));
    highlighter.setWordColor("if", Color(0, 0, 1, 1));
    // An unknown word gives a null pointer, so this has to hold before the next line dereferences
    // it.
    ASSERT_NE(highlighter.getColor("if"), nullptr);
    EXPECT_EQ(*highlighter.getColor("if"), Color(0, 0, 1, 1));
    EXPECT_EQ(highlighter.getColor("else"), nullptr);

    highlighter.setCommentColor("//", Color(0, 1, 0, 1));
    EXPECT_EQ(highlighter.getCommentStart(), "//");
    EXPECT_EQ(highlighter.getCommentColor(), Color(0, 1, 0, 1));
    EXPECT_EQ(highlighter.getNumberColor(), Color(0, 0, 0, 0));
}

TEST(SyntaxHighlighterTest, CopiesKeepTheirOwnWordMap)
{
    SyntaxHighlighter source;
    source.setWordColor("for", Color(1, 1, 1, 1));
    source.setQuoteColor(Color(0.5f, 0, 0, 1));

    ZylEngine::Tools::RefPointer<SyntaxHighlighter> copy(new SyntaxHighlighter(source));
    // With a shared map this would turn the source's "for" black and the next line would give it a
    // "while".
    copy->setWordColor("for", Color(0, 0, 0, 1));
    copy->setWordColor("while", Color(0, 1, 1, 1));
    EXPECT_EQ(*source.getColor("for"), Color(1, 1, 1, 1));
    EXPECT_EQ(source.getColor("while"), nullptr);
    EXPECT_EQ(copy->getQuoteColor(), Color(0.5f, 0, 0, 1));

    SyntaxHighlighter assigned;
    assigned.setWordColor("old", Color(1, 0, 0, 1));
    assigned = source;
    // Assignment replaces the whole map instead of merging into it, so the earlier word is gone.
    EXPECT_EQ(assigned.getColor("old"), nullptr);
    EXPECT_EQ(*assigned.getColor("for"), Color(1, 1, 1, 1));
}
