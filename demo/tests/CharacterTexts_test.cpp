// The creation pages' texts on the GUI tests' environment with the small fixture set: effect
// lines, template tags, choice lists in display order, occupation panes, the name header and the
// glyph column.
#include <gtest/gtest.h>

#include "BrushTestSupport.h"
#include "CreationFixtures.h"
#include "GuiTestSupport.h"
#include "SerkalaCharacterDemo/CharacterTexts.h"
#include "ZylEngine/Exception.h"

namespace {

using namespace SerkalaCharacterDemo;
using GuiTest::Color;
using GuiTest::RefPointer;
using GuiTest::ValueList;
using GuiTest::ValueMap;
using GuiTest::Variant;

// The tests rely on values that newCharacter supplies and they never set, such as the species, the
// primary bloodline, the origin and the name "Unnamed". Changing those defaults changes the
// expected texts below.
class CharacterTextsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CreationFixtures::installConstants(env.core(), env.folder(), CreationFixtures::smallSet());
        character = CreationFixtures::newCharacter();
    }

    // Declared before the character so that it is destroyed after it.
    GuiTest::GuiEnvironment env;
    RefPointer<Serkala::SimulationObjectInstance> character;
};

// A plain copy of what a text line shows, usable after the list that held the line is gone.
struct Line {
    std::string text;
    Color color;
};

// Runs buildEffectLines on a single record and copies the result out of the local list. The font
// check sits here, so every record passed through is also tested for lines that name no font.
std::vector<Line> linesOf(const ValueMap& record)
{
    TextLineList lines;
    CharacterTexts::buildEffectLines(record, lines);
    std::vector<Line> out;
    for (const auto& line : lines) {
        EXPECT_EQ(line->getFontName(), "");
        out.push_back({line->getText(), line->getColor()});
    }
    return out;
}

// Gives a nested brace list a definite map type that can be wrapped in a Variant. Text values are
// passed through it as well, as for the inventory.
ValueMap numbers(std::initializer_list<std::pair<const std::string, Variant>> entries) { return ValueMap(entries); }

TEST_F(CharacterTextsTest, EffectLinesShowEachKindInOrderWithTruncatedNumbers)
{
    struct Case {
        const char* name;
        ValueMap record;
        std::vector<std::string> texts;
    };
    const std::vector<Case> cases = {
        {"signs share one line", {{"survival-statistic-effects", Variant(numbers({{"s1", Variant(2)}, {"s2", Variant(-1)}}))}},
         {"Survival Statistics: +2 A, -1 B"}},
        {"a half is +0", {{"core-attribute-effects", Variant(numbers({{"might", Variant(0.5f)}}))}}, {"Core Attributes: +0 Might"}},
        {"minus a half is 0", {{"core-attribute-effects", Variant(numbers({{"might", Variant(-0.5f)}}))}}, {"Core Attributes: 0 Might"}},
        {"zero adds nothing", {{"core-attribute-effects", Variant(numbers({{"might", Variant(0)}}))}}, {}},
        {"negative first piece", {{"discipline-effects", Variant(numbers({{"lore", Variant(-250)}, {"zzz", Variant(3)}}))}},
         {"Disciplines: -250 Lore, +3 ???"}},
        {"untitled statistic", {{"core-attribute-effects", Variant(numbers({{"grace", Variant(1)}}))}}, {"Core Attributes: +1 ???"}},
        {"empty inventory", {{"inventory-effects", Variant(ValueMap())}}, {}},
        {"every kind",
         {{"available-lexicon-entries", Variant(numbers({{"x", Variant(1)}, {"y", Variant(1)}}))},
          {"inventory-effects", Variant(numbers({{"b", Variant("Rope")}, {"a", Variant("Knife")}}))},
          {"discipline-skill-effects", Variant(numbers({{"k", Variant("Tracking")}}))},
          {"discipline-effects", Variant(numbers({{"lore", Variant(3)}}))},
          {"available-disciplines", Variant(ValueList{Variant("lore"), Variant("craft"), Variant("x")})},
          {"core-attribute-effects", Variant(numbers({{"wit", Variant(2)}}))},
          {"survival-statistic-effects", Variant(numbers({{"s2", Variant(1.9f)}}))}},
         {"Survival Statistics: +1 B", "Core Attributes: +2 Wit", "+3 Disciplines Available", "Disciplines: +3 Lore",
          "Skills: Tracking", "Inventory Items: Knife, Rope", "+2 Lexicon Entries Added"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> texts;
        for (const Line& line : linesOf(c.record))
            texts.push_back(line.text);
        EXPECT_EQ(texts, c.texts);
    }
    // Takes the last case, so the record with every kind must stay at the end of the list. The
    // colors below follow its seven lines in order; available disciplines and discipline effects
    // share the same green.
    const std::vector<Line> all = linesOf(cases.back().record);
    const std::vector<Color> colors = {Color(1, 0.2f, 0, 1),   Color(0, 0.7f, 1, 1),   Color(0.3f, 1, 0.3f, 1),
                                       Color(0.3f, 1, 0.3f, 1), Color(0.2f, 0.6f, 0.2f, 1), Color(1, 0.7f, 0, 1),
                                       Color(0.8f, 0.5f, 1, 1)};
    // Has to stop the test on a mismatch, because the loop indexes both vectors with one counter.
    ASSERT_EQ(all.size(), colors.size());
    for (size_t i = 0; i < colors.size(); ++i)
        EXPECT_TRUE(all[i].color == colors[i]) << all[i].text;
}

TEST_F(CharacterTextsTest, TagsUseTheMaleFormsOnlyForExactlyMale)
{
    Serkala::TextTemplate text;
    // Tag names are case-sensitive: the capitalised form of a tag gives a capitalised word, the
    // other the plain one. The two blocks at the end are opposites, so exactly one of them appears
    // in each result.
    text.setData("[[Character.Pronoun]] [[character.pronoun]] [[Character.Pronoun-Posessive]] "
                 "[[character.pronoun-posessive]] [[Character.Sex]] [[character.sex]]|[[character.species]] "
                 "[[character.birthplace]] [[character.name]] [[father.name]] [[mother.name]]|"
                 "[[begin:bloodlines-match]]pure [[character.primary-bloodline]][[end:bloodlines-match]]"
                 "[[!begin:bloodlines-match]][[character.primary-bloodline]]-[[character.secondary-bloodline]]"
                 "[[!end:bloodlines-match]]");
    character->setValue("character.fathers-name", Variant("Tharn"));
    character->setValue("character.mothers-name", Variant("Lii"));
    struct Case {
        const char* sex;
        const char* secondary;
        std::string expected;
    };
    // "Male" with a capital gets the female pronouns, while the sex tag still prints the stored
    // word. The primary bloodline stays druna throughout, so a secondary of druna selects the
    // "pure" block and tarvi selects the pair.
    for (const Case& c : {Case{"male", "druna", "He he His his Male male|Veskari Ostrel Unnamed Tharn Lii|pure Druna"},
                          Case{"Male", "tarvi", "She she Her her Male Male|Veskari Ostrel Unnamed Tharn Lii|Druna-Tarvi"},
                          Case{"female", "druna", "She she Her her Female female|Veskari Ostrel Unnamed Tharn Lii|pure Druna"}}) {
        SCOPED_TRACE(c.sex);
        character->setValue("character.sex", Variant(c.sex));
        character->setValue("character.secondary-bloodline", Variant(c.secondary));
        Serkala::TagMap tags;
        // An old entry must be overwritten and not kept: the expected text has "Unnamed" in this
        // place.
        tags["character.name"].text = "stale";
        CharacterTexts::fillTextTemplateTags(*character, tags);
        // The template uses each of these 14 tags, including the match flag and both bloodlines.
        // The count is the same whether or not the bloodlines match, so no tag is dropped in
        // either case.
        EXPECT_EQ(tags.size(), 14u);
        std::string out;
        text.parse(tags, out);
        EXPECT_EQ(out, c.expected);
    }
}

TEST_F(CharacterTextsTest, ChoiceListsFollowDisplayOrderThenIds)
{
    auto window = env.window(0, 0, 300, 200);
    auto* select = dynamic_cast<ZylGUI::SelectWidget*>(window->createWidget("SelectWidget"));
    GuiTest::Recorder recorder;
    recorder.watch(select, "Default");
    // Kept in a named local for the whole test, because the maps below are taken from it by
    // reference.
    const CreationFixtures::ConstantFiles files = CreationFixtures::smallSet();
    const ValueMap& species = files[1].second.at("species").getMap().at("veskari").getMap();
    const ValueMap& foods = species.at("favorite-foods").getMap();
    struct Case {
        const char* selected;
        int index;
    };
    // The list comes out as c, a, b, d, so b is at index 2 and d at 3. An unknown or empty id
    // falls back to the first entry.
    for (const Case& c : {Case{"b", 2}, Case{"d", 3}, Case{"nope", 0}, Case{"", 0}}) {
        SCOPED_TRACE(c.selected);
        // Without this the count below would not be that of a single fill.
        select->clearEntries();
        CharacterTexts::fillSelectFromConstants(select, foods, c.selected, false);
        ASSERT_EQ(select->getEntryCount(), 4u);
        EXPECT_EQ(select->getSelectedIndex(), c.index);
    }
    std::vector<std::string> ids, titles;
    for (int i = 0; i < 4; ++i) {
        // Entries are read through the selection, so each one is selected in turn to get its id
        // and title.
        select->setSelected(i, false);
        ids.push_back(select->getSelectedEntry()->getID());
        titles.push_back(select->getSelectedEntry()->getText());
    }
    // The entry c comes first although a and b sort before it by id, so the display order takes
    // precedence over the id.
    EXPECT_EQ(ids, (std::vector<std::string>{"c", "a", "b", "d"}));
    EXPECT_EQ(titles, (std::vector<std::string>{"C food", "A food", "B food", "???"}));

    select->clearEntries();
    recorder.clear();
    // A fill that adds nothing must leave the selection null, so callers have to check it before
    // they use the entry.
    CharacterTexts::fillSelectFromConstants(select, species.at("favorite-seasons").getMap(), "summer", true);
    EXPECT_EQ(select->getEntryCount(), 0u);
    EXPECT_EQ(select->getSelectedEntry(), nullptr);
}

TEST_F(CharacterTextsTest, OccupationPaneHoldsTheDescriptionThenTheEffects)
{
    auto window = env.window(0, 0, 300, 300);
    auto* select = dynamic_cast<ZylGUI::SelectWidget*>(window->createWidget("SelectWidget"));
    auto* pane = dynamic_cast<ZylGUI::TextLinesWidget*>(window->createWidget("TextLinesWidget"));
    using CharacterTexts::Parent;
    // With no entry selected the call returns without an exception and adds no lines.
    CharacterTexts::fillOccupationDescription(*character, Parent::Father, select, pane);
    EXPECT_EQ(pane->getLineCount(), 0u) << "nothing selected";

    select->addEntry("Hunter", "hunter", Variant());
    select->setSelected(0, false);
    // This line must disappear. If the fill added to the pane instead of replacing its content,
    // the count below would be 3.
    pane->addTextLine("old", Color(), "", 3);
    CharacterTexts::fillOccupationDescription(*character, Parent::Mother, select, pane);
    EXPECT_EQ(pane->getLineCount(), 2u) << "the description and one effect line";

    // Being an entry of the widget is not enough: the fill throws for this id although it can be
    // selected.
    select->addEntry("Smith", "smith", Variant());
    select->setSelected(1, false);
    EXPECT_THROW(CharacterTexts::fillOccupationDescription(*character, Parent::Father, select, pane),
                 ZylEngine::Exception);
}

// The suffix comes from the title in the origin's definition and not from the id, as varn gives
// Varnessi. An origin without a definition therefore has no usable name, and the call throws.
TEST_F(CharacterTextsTest, FullNameCapitalisesTheOriginTitleAndNeedsTheOrigin)
{
    EXPECT_EQ(CharacterTexts::buildFullName(*character), "Unnamed da'Quessan");
    character->setValue("character.name", Variant("Jou"));
    character->setValue("character.origin", Variant("varn"));
    EXPECT_EQ(CharacterTexts::buildFullName(*character), "Jou da'Varnessi");
    character->setValue("character.origin", Variant("atlantis"));
    EXPECT_THROW(CharacterTexts::buildFullName(*character), ZylEngine::Exception);
}

TEST_F(CharacterTextsTest, GlyphColumnHasOneImagePerTokenLongestKeyFirst)
{
    using Table = Serkala::SerkalaCore::GlyphTable;
    // Makes a texture of the given size whose loaded state is set by hand, so the test decides
    // which glyphs count as ready.
    auto glyph = [](int w, int h, bool loaded) {
        RefPointer<ZylGraphics::Texture> texture(new BrushTest::SizedTexture(w, h, w, h));
        texture->setLoaded(loaded);
        return texture;
    };
    // Both t and th are keys, so the start of "Tha" could match either. The longer one has to win,
    // or the column would begin with t and have no image for the h.
    Table table{{"a", glyph(40, 80, true)}, {"t", glyph(40, 100, true)}, {"th", glyph(60, 122, true)},
                {"q", glyph(40, 60, true)}};
    auto window = env.window(0, 0, 100, 400);
    GlyphWidgetList glyphs;
    // The list is passed again to later calls, which use it to find and remove the glyphs of the
    // previous name.
    CharacterTexts::buildNameGlyphs(window.get(), "Tha T'q", table, glyphs);
    struct Expected {
        float y, w, h;
    };
    // th (30.5 high, truncated to 30), a, a space of 10, t, the apostrophe dropped, q.
    const std::vector<Expected> expected = {{0, 15, 30.5f}, {30, 10, 20}, {60, 10, 25}, {85, 10, 15}};
    ASSERT_EQ(glyphs.size(), expected.size());
    size_t i = 0;
    for (const auto& image : glyphs) {
        EXPECT_EQ(image->getPosition().x, 30.0f);
        EXPECT_EQ(image->getPosition().y, expected[i].y) << i;
        EXPECT_EQ(image->getSize().x, expected[i].w) << i;
        EXPECT_EQ(image->getSize().y, expected[i].h) << i;
        EXPECT_FALSE(image->getBorderVisible());
        // The images hang directly under the window's root, which is why the rebuild checks below
        // can count the root's children.
        EXPECT_EQ(image->getParent(), window->getRoot());
        ++i;
    }
    EXPECT_EQ(glyphs.front()->getImage(), table.at("th").get());

    // A rebuild leaves only the new glyphs; a glyph still loading leaves the column empty.
    const size_t before = window->getRoot()->getChildren().size();
    CharacterTexts::buildNameGlyphs(window.get(), "a", table, glyphs);
    EXPECT_EQ(glyphs.size(), 1u);
    EXPECT_EQ(window->getRoot()->getChildren().size(), before - 3);
    // Only q is unready, yet the loaded a is not shown either: the column is built completely or
    // not at all, and the old glyphs are removed in both cases.
    table["q"] = glyph(40, 60, false);
    CharacterTexts::buildNameGlyphs(window.get(), "aq", table, glyphs);
    EXPECT_TRUE(glyphs.empty());
    EXPECT_EQ(window->getRoot()->getChildren().size(), before - 4);
}

} // namespace
