// The creation pages of species and sex, bloodlines and birthplace (steps 0, 1 and 4), driven as a
// player drives them: the species list with its unfinished and replacing species, the sex and the
// age, bloodlines with their constants and statistics, the birthplace feeding the name header and
// the statistics, and the preview's pixels.
#include <gtest/gtest.h>

#include <string>

#include "ZylEngine/IO/FileStream.h"
#include "ZylEngine/Tools/ValueMapJSON.h"
#include "support/CreationPagesFixture.h"

namespace CreationPagesTest {
namespace {

/// A value map's JSON text; anything else is an empty text.
std::string json(const Variant& value)
{
    // Turning the map into text lets two nested maps be compared in one check, and a mismatch is
    // printed readably.
    std::string text;
    if (value.getType() == Variant::ValueType::Map)
        ZylEngine::Tools::writeValueMapToJSON(value.getMap(), text);
    return text;
}

TEST_F(CreationPages, SpeciesPageListsTheSpeciesAndWritesTheSex)
{
    ZylGUI::ImageListWidget* list = window->getSpeciesList();
    ASSERT_NE(list, nullptr);
    const int fixture = entryIndex(list, "fixture");
    // The index is asserted before getEntry uses it, as a row that is not found gives a negative
    // one.
    ASSERT_GE(fixture, 0);
    EXPECT_EQ(list->getEntry(fixture)->getTitle(), "fixture") << "a record without a title is listed by its id";
    ASSERT_FALSE(list->getEntry(fixture)->getLines().empty());
    // The notice has to be the last line of the entry, so details listed before it do not disturb
    // this check.
    EXPECT_EQ(list->getEntry(fixture)->getLines().back()->getText(), "This option is not yet available.");
    EXPECT_EQ(list->getFirstSelected(), entryIndex(list, "veskari"));
    const std::string subtitle = list->getEntry(entryIndex(list, "veskari"))->getSubtitle();
    // The constant holds a backslash and an "n" as two characters. The list must show a real line
    // break, which is what the escape in this literal stands for.
    EXPECT_NE(subtitle.find("valleys.\nPlayable."), std::string::npos) << "backslash-n becomes a line break";
    EXPECT_EQ(window->getSexSelect()->getSelectedEntry()->getID(), "female");

    // "Veskari" in the character still pre-selects "veskari"; an unknown sex writes the first one.
    character->setValueClient("character.species", Variant("Veskari"), nullptr);
    character->setValueClient("compositor.sex", Variant("unknown"), nullptr);
    character->setValueClient("character.sex", Variant("unknown"), nullptr);
    // Entering step 0 again makes the page take up the three values just set. The list is
    // therefore asked for afresh in the next check instead of using the pointer from above.
    window->setStep(0);
    EXPECT_EQ(window->getSpeciesList()->getFirstSelected(), entryIndex(window->getSpeciesList(), "veskari"));
    EXPECT_EQ(value("character.sex"), "female");
    EXPECT_EQ(value("compositor.sex"), "female");

    // The player picks "Male" in the popup and drags the age slider to its end.
    choose(window->getSexSelect(), 1);
    // One choice must reach both places, the character's record and the compositor that draws the
    // figure.
    EXPECT_EQ(value("character.sex"), "male");
    EXPECT_EQ(value("compositor.sex"), "male");
    auto* age = static_cast<ZylGUI::ScrollWidget*>(find(window->getPage(0), "ScrollWidget").at(0));
    dragToEnd(age, true);
    EXPECT_FLOAT_EQ(character->getValue("character.age").getAsFloat(), 1.0f);
    EXPECT_TRUE(errors->lines.empty()) << errors->lines.front();
}

TEST_F(CreationPages, TovviAndMalquoReplaceTheCharacterAndLockTheLaterSteps)
{
    std::vector<ValueMap> raised;
    struct Recorder : ZylEngine::Base::Callback {
        // A local struct cannot capture variables, so the recorder reaches the list through this
        // pointer, which is set before it is registered.
        std::vector<ValueMap>* out;
        void onEvent(const std::string&, const ValueMap& values) override { out->push_back(values); }
    };
    auto* recorder = new Recorder();
    recorder->out = &raised;
    window->addCallback("OnStepChanged", recorder);
    // Going forward first raises the maximum step to 4. Without that, the drop to 0 after choosing
    // a replacing species would prove nothing.
    for (int i = 0; i < 4; ++i)
        click(window->getNextButton());
    ASSERT_EQ(window->getStep(), 4);
    window->setStep(0);
    const ZylGraphics::Image veskari = picture();

    // Emptied before the click, so that back() is an event raised by the click and not one left
    // from the walk.
    raised.clear();
    clickRow(window->getSpeciesList(), entryIndex(window->getSpeciesList(), "tovvi"));
    ASSERT_FALSE(raised.empty());
    // The event is raised although the step itself stays 0, since the maximum step has changed.
    EXPECT_EQ(raised.back().at("step").getAsInteger(), 0);
    EXPECT_EQ(raised.back().at("max-step").getAsInteger(), 0);
    EXPECT_FALSE(window->getNextButton()->getEnabled());
    const ZylGraphics::Image tovvi = picture();
    clickRow(window->getSpeciesList(), entryIndex(window->getSpeciesList(), "malquo"));
    const ZylGraphics::Image malquo = picture();
    // A species other than the three changes nothing.
    clickRow(window->getSpeciesList(), entryIndex(window->getSpeciesList(), "fixture"));
    const ZylGraphics::Image still = picture();
    EXPECT_FALSE(window->getNextButton()->getEnabled());
    // Three rows have been clicked by now, and the stored species is still the one the test began
    // with.
    EXPECT_EQ(value("character.species"), "veskari") << "the species list writes nothing";

    const Difference toTovvi = compare(veskari, tovvi), toMalquo = compare(veskari, malquo),
                     between = compare(tovvi, malquo), unchanged = compare(malquo, still);
    EXPECT_GT(toTovvi.pixels, 2000);
    EXPECT_GT(toMalquo.pixels, 2000);
    EXPECT_GT(between.pixels, 500) << "the two creatures differ";
    // The upper limits of 50 pixels leave room for small differences between two renders of the
    // same scene, far below the 500 and more asked for real changes.
    EXPECT_LT(unchanged.pixels, 50);

    clickRow(window->getSpeciesList(), entryIndex(window->getSpeciesList(), "veskari"));
    EXPECT_TRUE(window->getNextButton()->getEnabled());
    EXPECT_LT(compare(veskari, picture()).pixels, 50) << "the character stands there again";
    raised.clear();
    click(window->getNextButton());
    ASSERT_FALSE(raised.empty());
    EXPECT_EQ(raised.back().at("step").getAsInteger(), 1);
    // The maximum is 1, not the 4 reached at the start: choosing the original species again frees
    // the Next button but does not give back the later steps.
    EXPECT_EQ(raised.back().at("max-step").getAsInteger(), 1);

    const fs::path shots = DemoTest::shotsFolder();
    ZylEngine::IO::FileStream out;
    out.open((shots / "demo-pages-tovvi.png").string(), "wb");
    tovvi.write(out, "png");
}

TEST_F(CreationPages, BloodlinesWriteBothOrTheSecondaryAndCountForTheStatistics)
{
    window->setStep(1);
    ZylGUI::ImageListWidget* primary = window->getPrimaryBloodlineList();
    ASSERT_NE(primary, nullptr);
    EXPECT_EQ(primary->getFirstSelected(), entryIndex(primary, "druna"));
    const int tarvi = entryIndex(primary, "tarvi"), olven = entryIndex(primary, "olven");
    ASSERT_GE(tarvi, 0);
    clickRow(primary, tarvi);
    // A click in the primary list sets the secondary bloodline as well, so one click must write
    // all four values.
    for (const char* name : {"character.primary-bloodline", "character.secondary-bloodline",
                             "compositor.primary-bloodline", "compositor.secondary-bloodline"})
        EXPECT_EQ(value(name), "tarvi") << name;
    const std::string tarviConstants = json(constants().getConstant("species.veskari.bloodlines.tarvi.constants"));
    EXPECT_EQ(json(character->getValue("compositor.primary-constants")), tarviConstants);
    EXPECT_EQ(json(character->getValue("compositor.secondary-constants")), tarviConstants);
    // The index found in the primary list is used for the secondary one, so both lists must hold
    // the bloodlines in the same order.
    EXPECT_EQ(window->getSecondaryBloodlineList()->getFirstSelected(), tarvi);
    EXPECT_TRUE(character->getValue("compositor.skin-color") ==
                constants().getConstant("species.veskari.bloodlines.tarvi.primary-defaults.compositor.skin-color"));

    // Statistics at step 1: the defaults, the species and the primary bloodline only.
    auto attribute = [&](const std::string& id) {
        // The value is read on each call, so the same lambda serves before and after the step
        // changes below.
        return character->getValue("character.core-attributes." + id).getAsFloat();
    };
    auto initial = [&](const std::string& id) {
        // An attribute without a default counts as starting at 0, and the checks state just what
        // is added to it.
        return constants().getConstant("core-attributes." + id + ".default", Variant(0.0f)).getAsFloat();
    };
    EXPECT_FLOAT_EQ(attribute("willpower"), initial("willpower") + 2.0f) << "tarvi";
    // The birthplace belongs to step 4 and must not count at step 1, although the character
    // already has one. Only the species' 3 may be added.
    EXPECT_FLOAT_EQ(attribute("agility"), initial("agility") + 3.0f) << "species; not the birthplace yet";
    EXPECT_FLOAT_EQ(attribute("endurance"), initial("endurance")) << "druna no longer counts";

    // A later secondary choice changes only the secondary values.
    const ZylGUI::Rectangle client = window->getSecondaryBloodlineList()->getClientRectangle();
    const ZylGUI::Rectangle tab = window->getSecondaryBloodlineList()->layoutEntries().at(size_t(olven));
    // The secondary list is clicked by hand at the centre of the entry's width and 10 below the
    // top of the client area. With client.left 50 and an entry from 100 to 160 the click lands at
    // x 180.
    clickAt(Vector2(client.left + (tab.left + tab.right) * 0.5f, client.top + 10.0f));
    EXPECT_EQ(value("character.secondary-bloodline"), "olven");
    EXPECT_EQ(value("compositor.secondary-bloodline"), "olven");
    EXPECT_EQ(value("character.primary-bloodline"), "tarvi");
    EXPECT_EQ(value("compositor.primary-bloodline"), "tarvi");
    // The primary constants must stay at those of "tarvi" while the secondary ones change, the
    // reverse of the primary click, which set both.
    EXPECT_EQ(json(character->getValue("compositor.primary-constants")), tarviConstants);
    EXPECT_EQ(json(character->getValue("compositor.secondary-constants")),
              json(constants().getConstant("species.veskari.bloodlines.olven.constants")));
    EXPECT_FLOAT_EQ(attribute("charisma"), initial("charisma")) << "the secondary bloodline has no effects";

    // Back at step 0 the statistics hold the species alone; the panel shows the attribute rows.
    window->setStep(0);
    // The 2 points from "tarvi" are gone at step 0 although that bloodline is still stored: what
    // counts depends on the current step, not on what the character holds.
    EXPECT_FLOAT_EQ(attribute("willpower"), initial("willpower"));
    EXPECT_NE(findText(window->getStatisticsContainer(), "Willpower"), nullptr);
    EXPECT_NE(findText(window->getStatisticsContainer(), "Core Attributes"), nullptr);
    EXPECT_TRUE(errors->lines.empty()) << errors->lines.front();
}

TEST_F(CreationPages, BirthplaceFeedsTheNameHeaderAndTheStatistics)
{
    // The header already spells the default birthplace's name before its page has been visited.
    EXPECT_EQ(window->getNameText()->getText(), "Unnamed da'Quessan");
    window->setStep(4);
    auto* list = static_cast<ZylGUI::ImageListWidget*>(find(window->getPage(4), "ImageListWidget").at(0));
    EXPECT_EQ(list->getFirstSelected(), entryIndex(list, "ostrel"));
    EXPECT_EQ(list->getEntry(entryIndex(list, "ostrel"))->getLines().front()->getText(), "Survival Statistics: +1 Health");
    const std::string told = list->getEntry(entryIndex(list, "ostrel"))->getSubtitle();
    EXPECT_NE(told.find("Unnamed grew up"), std::string::npos) << told;
    EXPECT_EQ(told.find("[["), std::string::npos) << "the description's tags are filled in";
    // Read with "ostrel" selected, so its 2 points are included. If this is 15, the choice of
    // "varnhold" must give 13.
    const float agility = character->getValue("character.core-attributes.agility").getAsFloat();
    auto glyphTextures = [&] {
        std::vector<ZylGraphics::Texture*> textures;
        // The glyphs are compared by their texture pointers and order, which is enough to see that
        // the column spells something else.
        for (const auto& glyph : window->getNameGlyphs())
            textures.push_back(glyph->getImage());
        return textures;
    };
    const std::vector<ZylGraphics::Texture*> glyphs = glyphTextures();
    clickRow(list, entryIndex(list, "varnhold"));
    EXPECT_EQ(value("character.origin"), "varnhold");
    EXPECT_EQ(window->getNameText()->getText(), "Unnamed da'Varnessi");
    EXPECT_FLOAT_EQ(character->getValue("character.core-attributes.agility").getAsFloat(), agility - 2.0f)
        << "ostrel's +2 agility is gone";
    // Without glyphs both lists would be empty and equal, so the comparison is made only when the
    // column was filled.
    if (!glyphs.empty()) {
        EXPECT_NE(glyphTextures(), glyphs) << "the glyph column spells the new name";
    }
    EXPECT_TRUE(errors->lines.empty()) << errors->lines.front();
}

} // namespace
} // namespace CreationPagesTest
