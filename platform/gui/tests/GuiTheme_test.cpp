/*
 * Checks that a theme supplies fonts, colours, borders and metrics by name, and that windows take
 * their frame sizes from it. The first test uses the environment's own theme, the second runs with
 * none, and the last two parse small JSON texts directly. Parsing and loading are separate steps:
 * a badly formed text throws in parse, while a font that cannot be loaded is only left out by
 * loadMedia.
 */
#include <gtest/gtest.h>

#include "support/GuiTestSupport.h"
#include "ZylEngine/Exception.h"

using namespace GuiTest;
using namespace ZylGUI;

TEST(GuiTheme, EveryNameTheProgramUsesResolvesFromTheAuthoredTheme)
{
    GuiEnvironment env;
    Theme* theme = env.theme();
    ASSERT_NE(theme, nullptr);
    for (const char* name : {"", "Default", "WindowTitle", "Header", "Title", "Version", "Italics", "Window"}) {
        ZylGraphics::Font* font = theme->getFont(name);
        // Stops the test on a missing font, because the next line reads through the pointer.
        ASSERT_NE(font, nullptr) << name;
        EXPECT_GT(font->getNumGlyphs(), 90u) << name;
    }
    // The default line fits rows 15 to 25 pixels apart.
    const float line = float(theme->getFont("")->getMaxGlyphHeight());
    EXPECT_GE(line, 14.0f);
    EXPECT_LE(line, 20.0f);
    for (const char* name : {"Text", "_WINDOW_PRIMARY_", "Selection", "Hover", "Tooltip"})
        EXPECT_TRUE(theme->hasColor(name)) << name;
    EXPECT_EQ(theme->getWidgetColor("Window", "Title", Color(), nullptr), Color(1, 1, 1, 1));
    EXPECT_EQ(theme->getWidgetColor("Window", "CloseWindow", Color(), nullptr), Color(1, 1, 1, 0.8f));
    // A colour lookup that fails returns the caller's fallback, so a missing name gives no error.
    EXPECT_EQ(theme->getColor("Missing", Color(0, 1, 0, 1), nullptr), Color(0, 1, 0, 1));
    for (const char* name : {"", "WindowFocusedManual", "Dark", "Light"})
        EXPECT_TRUE(theme->hasBorderStyle(name)) << name;
    EXPECT_EQ(theme->getMetric("window-frame", 0), 5.0f);
    EXPECT_EQ(theme->getMetric("title-height", 0), 25.0f);
    // Pictures only the decorator would use are left out: lookups give null.
    EXPECT_EQ(theme->getTexture("NoSuch"), nullptr);
    EXPECT_EQ(theme->getWidgetTexture("Window", "NoSuch", "NoSuchEither"), nullptr);

    // The frame metrics the layouts were checked against: 595 x 295 gives 585 x 255.
    RefPointer<Window> settings = env.window(0, 0, 595, 295);
    settings->setText("Settings");
    // A titled window loses 5 + 5 in width and 5 + 25 + 5 + 5 = 40 in height, so 295 leaves 255.
    EXPECT_EQ(settings->getClientRectangle().getSize(), Vector2(585, 255));
    settings->setText("");
    settings->setSize(300, 85);
    // Without a title the bar and its extra frame go, leaving only 5 + 5: 85 - 10 = 75.
    EXPECT_EQ(settings->getClientRectangle().getHeight(), 75.0f);
}

TEST(GuiTheme, WithoutAThemeTheLayerDrawsFallbackLooksAndNoText)
{
    GuiEnvironment env(false);
    EXPECT_EQ(env.theme(), nullptr);
    RefPointer<Window> window = env.window(10, 10, 300, 200);
    window->setText("No theme");
    // The built-in sizes equal the theme's: the top is 10 + 5 + 25 + 5 = 45 and the right edge 310
    // - 5 = 305.
    EXPECT_EQ(window->getClientRectangle(), Rectangle(15, 45, 305, 205));
    auto* label = window->createWidget<TextWidget>();
    label->setText("Hello");
    label->setSize(100, 20);
    auto* entry = window->createWidget<TextEntryWidget>();
    entry->setPosition(0, 30);
    entry->setSize(100, 20);
    window->setFocused(entry);
    // Editing does not depend on a font, so the text changes although none of it can be drawn.
    env.type("abc");
    EXPECT_EQ(entry->getText(), "abc");
    EXPECT_EQ(label->getRenderFont(), nullptr);
    const auto& draws = env.draw();
    EXPECT_FALSE(draws.empty());
    // Panels and frames only: every draw uses the one default (white) texture, no glyph atlas.
    for (const BrushTest::Draw& d : draws)
        EXPECT_EQ(d.texture, draws.front().texture);
}

TEST(GuiTheme, MalformedThemesGiveClearErrors)
{
    GuiEnvironment env(false);
    // Each text has one fault: a value of the wrong type, a border width out of range, or JSON
    // that stops early.
    const std::vector<std::string> bad = {
        "{ \"colors\" : { \"Text\" : \"red\" } }",
        "{ \"colors\" : 3 }",
        "{ \"fonts\" : { \"Default\" : 9 } }",
        "{ \"borders\" : { \"\" : { \"width\" : 1000 } } }",
        "{ \"metrics\" : { \"title-height\" : \"tall\" } }",
        "{ \"widgets\" : { \"Window\" : 1 } }",
        "{ unterminated",
    };
    for (const std::string& text : bad) {
        // A fresh theme for each text, so nothing read from an earlier one can affect the result.
        RefPointer<Theme> theme(new Theme());
        EXPECT_THROW(theme->parse(text), ZylEngine::Exception) << text;
    }
    RefPointer<Theme> theme(new Theme());
    // parse accepts the font entry without opening the file. After the failed load the metric from
    // the same text is still in force.
    theme->parse("{ \"fonts\" : { \"Default\" : \"core/missing.ttf|9\" }, \"metrics\" : { \"title-height\" : 30 } }");
    theme->loadMedia(); // a font that fails to load is left out
    EXPECT_EQ(theme->getFont(""), nullptr);
    EXPECT_EQ(theme->getMetric("title-height", 0), 30.0f);
}

TEST(GuiTheme, AColourThatDoesNotParseNamesItsKey)
{
    GuiEnvironment env(false);
    struct Case {
        const char* theme;
        const char* key;
    };
    // The key is the path from the root of the theme to the bad value. Three numbers are refused
    // as well as a colour word.
    for (const Case& c : {Case{"{ \"colors\" : { \"Text\" : \"red\" } }", "colors/Text"},
                          Case{"{ \"widgets\" : { \"Button\" : { \"colors\" : { \"Hover\" : \"1, 0, 0\" } } } }",
                               "widgets/Button/colors/Hover"},
                          Case{"{ \"borders\" : { \"Dark\" : { \"background\" : \"grey\" } } }",
                               "borders/Dark/background"}}) {
        RefPointer<Theme> theme(new Theme());
        try {
            theme->parse(c.theme);
            // Records the failure without leaving the loop, so the remaining cases still run.
            ADD_FAILURE() << c.theme << " was accepted";
        } catch (const ZylEngine::Exception& e) {
            EXPECT_NE(e.getMessage().find(c.key), std::string::npos) << e.getMessage();
        }
    }
}
