// The character statistics with the small fixture set: the sums of the choices counted at each
// step with their clamps, failures that keep the previous values, and the panel's rows.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "CreationFixtures.h"
#include "GuiTestSupport.h"
#include "SerkalaCharacterDemo/CharacterStatistics.h"
#include "ZylEngine/Exception.h"

namespace {

using namespace SerkalaCharacterDemo;
using GuiTest::RefPointer;
using GuiTest::ValueMap;
using GuiTest::Variant;

// Each test gets its own fixture object, so a test may overwrite choices and statistics on the
// character without affecting the others.
class CharacterStatisticsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The constants hold the definitions that the ids below are looked up in. An id without a
        // definition makes computeStatistics throw once its step is reached.
        CreationFixtures::installConstants(env.core(), env.folder(), CreationFixtures::smallSet());
        character = CreationFixtures::newCharacter();
        character->setValue("character.fathers-occupation", Variant("hunter"));
        character->setValue("character.school", Variant("river-school"));
        character->setValue("character.academy", Variant("stone-academy"));
    }

    // Reads back from the same object that computeStatistics writes to, so a value set by hand or
    // left by an earlier call shows up here too.
    float value(const std::string& name) const { return character->getValue(name).getAsFloat(); }

    // Members are destroyed in reverse order, so the character is released before the environment
    // it was set up in.
    GuiTest::GuiEnvironment env;
    RefPointer<Serkala::SimulationObjectInstance> character;
};

TEST_F(CharacterStatisticsTest, SumsCountTheChoicesOfTheStepAndClampOnlyAtTheEnd)
{
    // Defaults might 95, wit 0, grace 0, lore 0, craft 100; species grace +2.5, lore +1500;
    // druna grace +4; ostrel might +10, wit -3; hunter might +1; school lore +7.9; academy extra +5.
    struct Case {
        int step;
        float might, wit, grace, lore, craft;
    };
    // All rows run on one character. At step 4 might is 95 + 10 = 105, written as 100, and wit is
    // 0 - 3, written as 0. The last row returns to step 0 after step 6 and expects 95 and 1500
    // again, which holds only if each call starts from the defaults instead of adding to the
    // stored values.
    for (const Case& c : {Case{0, 95, 0, 2.5f, 1500, 100}, Case{1, 95, 0, 6.5f, 1500, 100},
                          Case{4, 100, 0, 6.5f, 1500, 100}, Case{5, 100, 0, 6.5f, 1500, 100},
                          Case{6, 100, 0, 6.5f, 1507.9f, 100}, Case{0, 95, 0, 2.5f, 1500, 100}}) {
        SCOPED_TRACE(c.step);
        CharacterStatistics::computeStatistics(*character, c.step);
        EXPECT_FLOAT_EQ(value("character.core-attributes.might"), c.might);
        EXPECT_FLOAT_EQ(value("character.core-attributes.wit"), c.wit);
        EXPECT_FLOAT_EQ(value("character.core-attributes.grace"), c.grace);
        EXPECT_FLOAT_EQ(value("character.disciplines.lore"), c.lore);
        EXPECT_FLOAT_EQ(value("character.disciplines.craft"), c.craft);
    }
    // A non-zero effect on an id no definition names is written; a zero one is not.
    CharacterStatistics::computeStatistics(*character, 6);
    // The 5 comes from the academy, which has been counted by step 6.
    EXPECT_FLOAT_EQ(value("character.core-attributes.extra"), 5.0f);
    ValueMap written;
    character->writeToValueMap(written);
    // The whole character is turned into text and searched, so the id would be found under
    // whatever name it had been stored.
    const std::string text = Variant(written).getAsString();
    EXPECT_EQ(text.find("unlisted"), std::string::npos);

    // The tarvi bloodline takes 200 from craft and adds 9000 to lore: 100 - 200 is written as 0,
    // 1500 + 9000 as 10000.
    character->setValue("compositor.primary-bloodline", Variant("tarvi"));
    // Step 1 is the lowest step that counts the bloodline; at step 0 this choice would change
    // nothing. The school is not counted yet, so lore before the clamp is exactly 10500.
    CharacterStatistics::computeStatistics(*character, 1);
    EXPECT_FLOAT_EQ(value("character.disciplines.craft"), 0.0f);
    EXPECT_FLOAT_EQ(value("character.disciplines.lore"), 10000.0f);
}

TEST_F(CharacterStatisticsTest, EmptyChoicesAreSkippedAndMissingOnesKeepThePreviousValues)
{
    character->setValue("character.fathers-occupation", Variant(""));
    character->setValue("character.school", Variant(""));
    character->setValue("character.academy", Variant(""));
    // Step 9 lies beyond the step that counts the school, so an unchanged lore of 1500 means the
    // empty id was skipped and not merely not reached. With the river school it would be 1507.9.
    CharacterStatistics::computeStatistics(*character, 9);
    EXPECT_FLOAT_EQ(value("character.disciplines.lore"), 1500.0f);

    struct Case {
        const char* name;
        const char* id;
        int step;
    };
    // Each row pairs a choice with the first step that looks it up. The loop checks both sides of
    // that limit: the bad id throws at the step and is ignored one step earlier.
    for (const Case& c : {Case{"character.school", "nope", 6}, Case{"character.mothers-occupation", "nope", 5},
                          Case{"character.origin", "nope", 4}, Case{"compositor.primary-bloodline", "nope", 1}}) {
        SCOPED_TRACE(c.name);
        // Taken before the bad id is set, because the end of the loop restores the choice from
        // this copy.
        const RefPointer<Serkala::SimulationObjectInstance> saved(character->clone());
        // A marker that no sum here produces, since might comes out as 95 or 100. If it is still 1
        // after the exception, the failed call did not write might before it found the bad id.
        character->setValue("character.core-attributes.might", Variant(1.0f));
        character->setValue(c.name, Variant(c.id));
        EXPECT_THROW(CharacterStatistics::computeStatistics(*character, c.step), ZylEngine::Exception);
        EXPECT_FLOAT_EQ(value("character.core-attributes.might"), 1.0f) << "nothing written";
        // This is a check without a macro: an exception here would fail the test.
        CharacterStatistics::computeStatistics(*character, c.step - 1);
        // Puts the choice back so that each row has just one bad id.
        character->setValue(c.name, saved->getValue(c.name));
    }
}

/// The widgets of the panel whose text is the caption.
std::vector<ZylGUI::Widget*> find(ZylGUI::Widget* container, const std::string& caption)
{
    // Looks at direct children only and compares the full text. The pointers are borrowed from the
    // container and keep its child order.
    std::vector<ZylGUI::Widget*> found;
    for (const auto& child : container->getChildren())
        if (child->getText() == caption)
            found.push_back(child.get());
    return found;
}

TEST_F(CharacterStatisticsTest, PanelRowsShowTruncatedValuesInDisplayOrder)
{
    auto window = env.window(0, 0, 360, 300);
    auto* panel = dynamic_cast<ZylGUI::ScrollingContainerWidget*>(window->createWidget("ScrollingContainerWidget"));
    panel->setSize(350.0f, 200.0f);
    CharacterStatistics::computeStatistics(*character, 0);
    // Set after computeStatistics, which would overwrite it with 0. The fraction separates the two
    // uses of the value: the text is cut to 7 while the bar keeps 7.9.
    character->setValue("character.core-attributes.wit", Variant(7.9f));
    CharacterStatistics::buildStatisticsPanel(panel, *character);

    // Survival rows at 25 and 50, hydration and temperature at 75 and 100, core attributes from
    // 150: wit (order -1) and grace beside it, might alone in the next row, then disciplines.
    struct Row {
        const char* caption;
        float x, y;
    };
    // Headings sit at x 0 on the row's own y, and captions and values one pixel lower, so the row
    // at 150 has its texts at 151. Each row or heading advances y by 25. Three attributes take two
    // rows, 150 and 175, which puts the next heading at 200.
    for (const Row& row : {Row{"Survival", 0, 0}, Row{"A", 5, 26}, Row{"B", 5, 51}, Row{"Hydration: ", 5, 76},
                           Row{"Temperature: ", 5, 101}, Row{"Core Attributes", 0, 125}, Row{"Wit", 5, 151},
                           Row{"Unnamed", 175, 151}, Row{"Might", 5, 176}, Row{"Disciplines", 0, 200},
                           Row{"Lore", 5, 226}, Row{"Craft", 5, 251}, Row{"7", 85, 151}, Row{"95", 85, 176},
                           Row{"1500 EXP", 155, 226}, Row{"100 EXP", 155, 251}}) {
        SCOPED_TRACE(row.caption);
        const auto widgets = find(panel, row.caption);
        // Stops the test when the caption is missing, because the next lines use the first
        // element. Captions that occur twice cannot be checked this way and are counted after the
        // loop.
        ASSERT_EQ(widgets.size(), 1u);
        EXPECT_EQ(widgets[0]->getPosition().x, row.x);
        EXPECT_EQ(widgets[0]->getPosition().y, row.y);
    }
    EXPECT_EQ(find(panel, "100").size(), 2u) << "survival statistics always show 100";
    EXPECT_EQ(find(panel, "Disabled").size(), 2u);

    // Filled in child order, so the comparison below also fixes the order in which the bars are
    // added to the panel.
    std::vector<float> bars;
    int tooltips = 0;
    std::set<std::string> titles;
    std::set<ZylGUI::Widget*> distinct;
    for (const auto& child : panel->getChildren()) {
        if (auto* progress = dynamic_cast<ZylGUI::ProgressWidget*>(child.get()))
            bars.push_back(progress->getValue());
        if (ZylGUI::Widget* tip = child->getTooltip()) {
            ++tooltips;
            ASSERT_FALSE(tip->getChildren().empty());
            titles.insert(tip->getChildren()[0]->getText());
            // A set refuses a pointer it already holds, so a tooltip attached to two widgets fails
            // here. The titles go into a set as well, but there repeats are expected, as several
            // widgets describe one statistic.
            EXPECT_TRUE(distinct.insert(tip).second) << "no shared tooltip";
        }
    }
    EXPECT_EQ(titles, (std::set<std::string>{"A", "B", "Wit", "Unnamed", "Might", "Lore", "Craft"}));
    // Survival 0.5 twice, wit 7.9 / 30, grace 2.5 / 30, might 95 / 30, lore 1.5, craft 0.1.
    const std::vector<float> expected = {0.5f, 0.5f, 7.9f / 30.0f, 2.5f / 30.0f, 95.0f / 30.0f, 1.5f, 0.1f};
    // Ratios above 1 are expected unclamped: might 95 / 30 is about 3.17, and lore 1500 gives 1.5.
    ASSERT_EQ(bars.size(), expected.size());
    for (size_t i = 0; i < bars.size(); ++i)
        EXPECT_FLOAT_EQ(bars[i], expected[i]) << i;
    EXPECT_EQ(tooltips, 2 * 2 + 3 * 3 + 3 * 2) << "every statistic's widgets carry their own tooltips";
}

TEST_F(CharacterStatisticsTest, TooltipWrapsTheDescriptionTo286Pixels)
{
    RefPointer<ZylGUI::Widget> shortTip(CharacterStatistics::buildStatisticTooltip("Might", "Strong."));
    // Three long words with a space between them give the wrapping two places to break. More than
    // twice the height of the one-word text then means that both were used.
    RefPointer<ZylGUI::Widget> longTip(CharacterStatistics::buildStatisticTooltip(
        "Might", std::string(40, 'x') + " " + std::string(40, 'y') + " " + std::string(40, 'z')));
    for (ZylGUI::Widget* tip : {shortTip.get(), longTip.get()}) {
        EXPECT_EQ(tip->getSize().x, 300.0f);
        EXPECT_FALSE(tip->getBorderVisible());
        ASSERT_EQ(tip->getChildren().size(), 3u);
        const ZylGUI::Widget* body = tip->getChildren()[2].get();
        EXPECT_EQ(body->getPosition().y, 32.0f);
        EXPECT_GT(body->getSize().y, 0.0f);
        // The body starts at 32 and leaves 2 below it, and the sum is rounded down: a body 20.5
        // high would give 54.
        EXPECT_EQ(tip->getSize().y, std::floor(body->getSize().y + 34.0f));
        EXPECT_EQ(tip->getChildren()[0]->getFont(), "Header");
    }
    EXPECT_GT(longTip->getChildren()[2]->getSize().y, 2.0f * shortTip->getChildren()[2]->getSize().y);
}

} // namespace

namespace {

// Stands outside the fixture because it installs the larger constant set in an environment of its
// own.
TEST(CharacterStatisticsRealistic, EvenAttributeCountsAdvanceOnceAndThePanelScrolls)
{
    GuiTest::GuiEnvironment env;
    CreationFixtures::installConstants(env.core(), env.folder(), CreationFixtures::realisticSet());
    auto character = CreationFixtures::newCharacter();
    for (const auto& [name, id] : {std::pair{"character.origin", "origin-1"},
                                   std::pair{"compositor.primary-bloodline", "bloodline-2"},
                                   std::pair{"character.fathers-occupation", "occupation-3"},
                                   std::pair{"character.school", "school-4"}})
        character->setValue(name, Variant(id));
    auto window = env.window(0, 0, 360, 300);
    auto* panel = dynamic_cast<ZylGUI::ScrollingContainerWidget*>(window->createWidget("ScrollingContainerWidget"));
    panel->setSize(350.0f, 280.0f);
    // One call covers both the sums for the step and the panel, which the small-set test does with
    // two calls.
    CharacterStatistics::refreshStatistics(*character, 9, panel);

    // Ten survival rows, two fixed rows, eight attributes in four rows, twenty disciplines.
    for (const auto& [caption, y] : {std::pair{"Core Attributes", 325.0f}, std::pair{"Disciplines", 450.0f}}) {
        const auto widgets = find(panel, caption);
        ASSERT_EQ(widgets.size(), 1u) << caption;
        EXPECT_EQ(widgets[0]->getPosition().y, y) << caption;
    }
    float lowest = 0.0f;
    for (const auto& child : panel->getChildren())
        lowest = std::max(lowest, child->getPosition().y);
    // The first discipline row is at 475, and the twentieth at 475 + 19 * 25 = 950, with its text
    // one pixel lower. That is far below the panel's height of 280, so there must be something to
    // scroll.
    EXPECT_EQ(lowest, 951.0f);
    EXPECT_GT(panel->getScrollRange(), 0.0f);
}

} // namespace
