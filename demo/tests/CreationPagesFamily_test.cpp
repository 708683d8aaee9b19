// The creation pages of name and family and of education (steps 5 and 6): the names that hold the
// player until the character and both parents are named, random given names, the parents'
// occupations, and the schools with the panes that share the page's height.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <string>
#include <vector>

#include "support/CreationPagesFixture.h"

namespace CreationPagesTest {
namespace {

/// Two to twelve letters, only the first upper-case.
bool isGivenName(const std::string& name)
{
    if (name.size() < 2 || name.size() > 12 || !std::isupper(static_cast<unsigned char>(name[0])))
        return false;
    return std::all_of(name.begin() + 1, name.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

TEST_F(CreationPages, NameAndFamilyPageHoldsThePlayerUntilTheCharacterAndBothParentsAreNamed)
{
    CreateCharacterProgressWindow* strip = state->getProgressWindow();
    while (window->getStep() < 5)
        next();
    EXPECT_FALSE(window->getNextButton()->getEnabled()) << "a new character is Unnamed";
    EXPECT_EQ(window->getMaxStep(), 5);
    for (int i = 6; i < 10; ++i)
        EXPECT_FALSE(strip->getLabel(i)->getEnabled()) << "item " << i;

    // Letters only, at most 16, the first one upper-cased; every change is stored at once.
    ZylGUI::TextEntryWidget* name = window->getCharacterNameEntry();
    clear(name);
    type(name, "ilsa 7-x'");
    EXPECT_EQ(value("character.name"), "Ilsax");
    EXPECT_EQ(window->getNameText()->getText(), "Ilsax da'Quessan");
    clear(name);
    type(name, "abcdefghijklmnopq");
    EXPECT_EQ(value("character.name"), "Abcdefghijklmnop");
    clear(name);
    type(name, "Unnamed");
    type(window->getFathersNameEntry(), "garan");
    type(window->getMothersNameEntry(), "mira");
    EXPECT_EQ(value("character.fathers-name"), "Garan");
    EXPECT_FALSE(window->getNextButton()->getEnabled()) << "\"Unnamed\" counts as no name";
    clear(name);
    type(name, "ilsa");
    EXPECT_TRUE(window->getNextButton()->getEnabled());

    // Reaching step 7, then coming back and clearing a parent's name, drops the reachable steps.
    next();
    next();
    click(strip->getLabel(5));
    ASSERT_EQ(window->getStep(), 5);
    EXPECT_EQ(window->getMaxStep(), 7);
    EXPECT_TRUE(window->getNextButton()->getEnabled());
    clear(window->getFathersNameEntry());
    EXPECT_FALSE(window->getNextButton()->getEnabled());
    EXPECT_EQ(window->getMaxStep(), 5);
    for (int i = 6; i < 10; ++i)
        EXPECT_FALSE(strip->getLabel(i)->getEnabled()) << "item " << i;

    // The father's "G" draws a name into the entry, which stores it.
    std::vector<ZylGUI::Widget*> random;
    for (ZylGUI::Widget* button : find(window->getPage(5), "ButtonWidget"))
        if (button->getText() == "G")
            random.push_back(button);
    ASSERT_EQ(random.size(), 3u);
    click(random[1]);
    EXPECT_TRUE(isGivenName(value("character.fathers-name"))) << value("character.fathers-name");
    EXPECT_EQ(window->getFathersNameEntry()->getText(), value("character.fathers-name"));
    EXPECT_TRUE(window->getNextButton()->getEnabled());

    // The build stored the first occupation for both; a choice names the father in its pane.
    const ValueMap& occupations = constants().getConstant("species.veskari.parent-occupations").getMap();
    EXPECT_EQ(value("character.fathers-occupation"), occupations.begin()->first);
    EXPECT_EQ(value("character.mothers-occupation"), occupations.begin()->first);
    const std::string second = std::next(occupations.begin())->first;
    choose(window->getFathersOccupationSelect(), second);
    EXPECT_EQ(value("character.fathers-occupation"), second);
    EXPECT_GE(window->getFathersOccupationDescription()->getLineCount(), 1u);
}

TEST_F(CreationPages, ANamedCharacterWithoutParentsMayGoOnUntilTheFirstEdit)
{
    RefPointer<Serkala::SimulationObjectInstance> loaded(character->clone());
    loaded->setValue("character.name", Variant("Orla"));
    load(loaded.get());
    while (window->getStep() < 5)
        next();
    EXPECT_TRUE(window->getNextButton()->getEnabled());
    type(window->getMothersNameEntry(), "m");
    EXPECT_FALSE(window->getNextButton()->getEnabled()) << "the father is still unnamed";
    for (ZylGUI::Widget* button : find(window->getPage(5), "ButtonWidget"))
        if (button->getText() == "G" && button->getPosition().y == 95.0f)
            click(button);
    EXPECT_TRUE(window->getNextButton()->getEnabled());
}

TEST_F(CreationPages, EducationStoresTheFirstSchoolAndAcademyAndSplitsTheHeightBetweenItsPanes)
{
    walkTo(6);
    const ValueMap& schools = constants().getConstant("species.veskari.schools").getMap();
    const ValueMap& academies = constants().getConstant("species.veskari.academies").getMap();
    EXPECT_EQ(value("character.school"), schools.begin()->first);
    EXPECT_EQ(value("character.academy"), academies.begin()->first);
    EXPECT_GE(window->getSchoolDescription()->getLineCount(), 2u) << "the description and its effects";
    EXPECT_GE(window->getAcademyDescription()->getLineCount(), 2u);

    std::vector<ZylGUI::Widget*> selects = find(window->getPage(6), "SelectWidget");
    ASSERT_EQ(selects.size(), 2u);
    const size_t academyLines = window->getAcademyDescription()->getLineCount();
    choose(static_cast<ZylGUI::SelectWidget*>(selects[0]), "temple-school");
    EXPECT_EQ(value("character.school"), "temple-school");
    EXPECT_EQ(window->getAcademyDescription()->getLineCount(), academyLines) << "the academy pane stays";
    choose(static_cast<ZylGUI::SelectWidget*>(selects[1]), "smiths-hall");
    EXPECT_EQ(value("character.academy"), "smiths-hall");

    // A page 400 high: panes of 120, the second header at 190, its select at 220, its pane at 250.
    ZylGUI::ContainerWidget* page = window->getPage(6);
    const ZylGUI::Vector2 size = page->getSize();
    page->setSize(size.x, 400.0f);
    window->buildEducationPage();
    EXPECT_EQ(value("character.school"), "temple-school") << "a rebuild keeps the choice";
    EXPECT_FLOAT_EQ(window->getSchoolDescription()->getSize().y, 120.0f);
    EXPECT_FLOAT_EQ(window->getAcademyDescription()->getSize().y, 120.0f);
    EXPECT_FLOAT_EQ(window->getAcademyDescription()->getPosition().y, 250.0f);
    ZylGUI::Widget* header = findText(page, "Adult Education & Experience");
    ASSERT_NE(header, nullptr);
    EXPECT_FLOAT_EQ(header->getPosition().y, 190.0f);
    selects = find(page, "SelectWidget");
    ASSERT_EQ(selects.size(), 2u);
    EXPECT_FLOAT_EQ(selects[1]->getPosition().y, 220.0f);
    page->setSize(size.x, size.y);
}

} // namespace
} // namespace CreationPagesTest
