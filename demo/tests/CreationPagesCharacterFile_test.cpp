// The creation pages and the character file: a loaded character naming ids the data lack is logged
// and every page still builds, and the choices of every later page land in the saved file.
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <string>

#include "SerkalaCharacterDemo/CharacterFile.h"
#include "support/CreationPagesFixture.h"

namespace CreationPagesTest {
namespace {

// Drives the creation window through the shared CreationPages fixture, first with characters it
// cannot fully serve and then through to a saved file. The first two tests clone a base character,
// change a value to one the data cannot answer, hand the clone over and step to the page that
// needs it; the log must name the missing path and the page must stay in place. The third makes
// choices on the pages from step 5 on, saves, and compares the file read back with what was
// entered.
TEST_F(CreationPages, ALoadedCharacterNamingIdsTheDataLackIsLoggedAndThePageGoesOn)
{
    const struct {
        int step;
        const char* name;
        const char* value;
        const char* logged;
    } cases[] = {
        {0, "character.species", "dragon", "species.dragon.sexes"},
        {1, "character.species", "dragon", "species.dragon.bloodlines"},
        {2, "character.species", "dragon", "species.dragon.color-options"},
        {3, "character.species", "dragon", "species.dragon.body-options"},
        {4, "character.origin", "atlantis", "species.veskari.origins.atlantis"},
    };
    // Each case clones this copy and not the character of the case before, so the "dragon" of one
    // case cannot carry over into the next.
    const RefPointer<Serkala::SimulationObjectInstance> base(character->clone());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        RefPointer<Serkala::SimulationObjectInstance> loaded(base->clone());
        loaded->setValue(c.name, Variant(c.value));
        state->setCharacter(loaded.get());
        // The fixture's pointer is taken again from the state, so that it refers to the character
        // now in use and not the one replaced.
        character = state->getCharacter();
        // Cleared after the character is set and before the step, so only lines logged after this
        // point can satisfy the check.
        errors->lines.clear();
        const std::string header = window->getNameText()->getText();
        EXPECT_NO_THROW(window->setStep(c.step));
        EXPECT_EQ(window->getStep(), c.step);
        EXPECT_TRUE(window->getPage(c.step)->getVisible());
        bool named = false;
        // Both parts must be in the same line: the prefix at its very start, the missing path
        // anywhere.
        for (const std::string& line : errors->lines)
            named = named || (line.find("Exception encountered in CreateCharacterWindow::") == 0 &&
                              line.find(c.logged) != std::string::npos);
        EXPECT_TRUE(named) << (errors->lines.empty() ? std::string("nothing logged") : errors->lines.front());
        if (c.step == 4) {
            EXPECT_EQ(header, "Unnamed da'Quessan") << "the header of the loaded character";
            auto* list = static_cast<ZylGUI::ImageListWidget*>(find(window->getPage(4), "ImageListWidget").at(0));
            EXPECT_EQ(list->getFirstSelected(), -1) << "an unknown origin selects nothing";
            EXPECT_GT(list->getEntryCount(), 0u) << "the page keeps what it built";
        }
        frames(2);
    }
}

TEST_F(CreationPages, ALoadedCharacterNamingDataTheLaterPagesLackIsLoggedAndThePageStillBuilds)
{
    const struct {
        int step;
        const char* name;
        // A Variant rather than plain text, because handicaps are a list while the other rows hold
        // a string.
        Variant value;
        const char* logged;
    } rows[] = {
        {5, "character.fathers-occupation", Variant("lamplighter"), "species.veskari.parent-occupations.lamplighter"},
        {6, "character.school", Variant("sky-school"), "species.veskari.schools.sky-school"},
        {7, "character.personality.positive-experience", Variant("moon-walk"),
         "species.veskari.positive-experiences.moon-walk"},
        {8, "character.handicaps", Variant(ValueList{Variant("no-nose")}), "species.veskari.handicaps.no-nose"},
        {9, "character.species", Variant("tovvi"), "species.tovvi.brief-flavor-text"},
    };
    const RefPointer<Serkala::SimulationObjectInstance> base(character->clone());
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        RefPointer<Serkala::SimulationObjectInstance> loaded(base->clone());
        loaded->setValue("character.name", Variant("Orla"));
        loaded->setValue(row.name, row.value);
        load(loaded.get());
        errors->lines.clear();
        EXPECT_NO_THROW(window->setStep(row.step));
        EXPECT_EQ(window->getStep(), row.step);
        EXPECT_FALSE(window->getPage(row.step)->getChildren().empty()) << "the page keeps what it built";
        EXPECT_TRUE(logged(row.logged)) << (errors->lines.empty() ? std::string("nothing logged") : errors->lines.front());
        frames(2);
    }
}

// Last: saving leaves creation for the view of the character.
TEST_F(CreationPages, TheChoicesOfEveryLaterPageLandInTheSavedFile)
{
    const fs::path file = fs::path(app->getSaveGameDataLocation()) / "characters" / "v1" / "Ilsa.character.json";
    // A file left by an earlier run would satisfy the exists check after saving. The name typed as
    // "ilsa" is stored as "Ilsa", which is the name the file is expected under.
    fs::remove(file);
    walkTo(5);
    clear(window->getCharacterNameEntry());
    type(window->getCharacterNameEntry(), "ilsa");
    type(window->getFathersNameEntry(), "garan");
    type(window->getMothersNameEntry(), "mira");
    // Takes the last occupation in the table, because the page stores the first one by itself; a
    // choice that was lost could otherwise look saved.
    choose(window->getMothersOccupationSelect(),
           std::prev(constants().getConstant("species.veskari.parent-occupations").getMap().end())->first);
    const std::string mothersOccupation = value("character.mothers-occupation");
    next();
    choose(static_cast<ZylGUI::SelectWidget*>(find(window->getPage(6), "SelectWidget").at(1)), "hunters-lodge");
    next();
    for (ZylGUI::Widget* widget : find(window->getPage(7), "SelectWidget")) {
        // The selects are told apart by the stat id in their custom data, not by position; one
        // without an id yields an empty string and is passed over.
        const std::string stat =
            ZylEngine::Tools::getValueFromMap(widget->getCustomData(), "personality-stat-id", Variant("")).getAsString();
        if (stat == "personality.negative-experience")
            choose(static_cast<ZylGUI::SelectWidget*>(widget), "great-flood");
        if (stat == "personality.favorite-season")
            choose(static_cast<ZylGUI::SelectWidget*>(widget), "winter");
    }
    // Picked by position: index 6 is the seventh scroll widget found on the page, so this depends
    // on the order in which they are found. The static_cast checks nothing at run time.
    auto* gods = static_cast<ZylGUI::ScrollWidget*>(find(window->getPage(7), "ScrollWidget").at(6));
    dragToEnd(gods, false);
    EXPECT_FLOAT_EQ(gods->getValue(), 0.0f);
    next();
    choose(static_cast<ZylGUI::SelectWidget*>(find(window->getPage(8), "SelectWidget").at(0)), "easy");
    check(static_cast<ZylGUI::CheckListWidget*>(find(window->getPage(8), "CheckListWidget").at(1)),
          tableRow(constants().getConstant("species.veskari.bonuses").getMap(), "family-heirloom"));
    next();
    type(window->getQuoteEntry(), "The river remembers.");
    // Read before the click, because saving leaves creation; the text is compared with the file
    // afterwards.
    const std::string description = value("character.description");
    click(window->getNextButton()); // Save
    ASSERT_TRUE(fs::exists(file));
    RefPointer<Serkala::SimulationObjectInstance> saved(CharacterFile::read(file.string()));
    auto text = [&](const char* name) { return saved->getValue(name).getAsString(); };
    EXPECT_EQ(text("character.name"), "Ilsa");
    EXPECT_EQ(text("character.fathers-name"), "Garan");
    EXPECT_EQ(text("character.mothers-name"), "Mira");
    EXPECT_EQ(text("character.mothers-occupation"), mothersOccupation);
    EXPECT_EQ(text("character.academy"), "hunters-lodge");
    EXPECT_EQ(text("character.personality.negative-experience"), "great-flood");
    EXPECT_EQ(text("character.personality.favorite-season"), "winter");
    EXPECT_FLOAT_EQ(saved->getValue("character.disposition.gods").getAsFloat(), 0.0f);
    EXPECT_EQ(text("character.difficulty"), "easy");
    // Type and size are asserted first, because reading element 0 makes sense only for a list that
    // holds something.
    ASSERT_EQ(saved->getValue("character.bonuses").getType(), Variant::ValueType::List);
    ASSERT_EQ(saved->getValue("character.bonuses").getList().size(), 1u);
    EXPECT_EQ(saved->getValue("character.bonuses").getList()[0].getAsString(), "family-heirloom");
    EXPECT_EQ(text("character.quote"), "The river remembers.");
    EXPECT_EQ(text("character.description"), description);
    frames(1);
}

} // namespace
} // namespace CreationPagesTest
