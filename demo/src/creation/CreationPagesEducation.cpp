// The seventh creation page: the childhood school and the academy or apprenticeship of the
// character's species, each with its description and the lines of its effects.
#include <algorithm>

#include "CreationPageParts.h"
#include "SerkalaCharacterDemo/CharacterTexts.h"
#include "SerkalaCharacterDemo/CreateCharacterState.h"

namespace SerkalaCharacterDemo {

using ZylEngine::Math::Color;
using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;
using namespace CreationPages;

namespace {

// Zero-based index of this page in mPages, so the seventh page is 6. The select handlers pass the
// same number to refreshStatistics.
constexpr int EducationPage = 6;

/// Fills the select from the table in id order and selects the current id (the first entry
/// when the table lacks it), raising the select's callback as a choice by the player would.
void fillInIdOrder(ZylGUI::SelectWidget* select, const ValueMap& table, const std::string& path,
                   const std::string& valueName, const std::string& current)
{
    // selected stays -1 until an id matches, which keeps "not in the table" apart from a match at
    // position 0. With ids a, b, c and the current id b it ends as 1; with x it stays -1.
    int index = 0, selected = -1;
    for (const auto& [id, record] : table) {
        select->addEntry(ZylEngine::Tools::getValueFromMap(record.getMap(), "title").getString(), id, Variant());
        if (id == current)
            selected = index;
        ++index;
    }
    // An empty current id means that nothing has been chosen yet, so it is not logged. A non-empty
    // id that matched no entry is.
    if (selected < 0 && !current.empty())
        logUnlisted(valueName, path, current);
    // The raised callback reaches onSchoolSelected or onAcademySelected, which write to the
    // character. Building the page can therefore change the stored choice, for example from empty
    // to the first id of the table.
    select->setSelected(std::max(selected, 0), true);
}

/// Refills the pane with the description of the character's choice in the species' table,
/// expanded with the character's tags, and the choice's effect lines.
void describeChoice(Serkala::SimulationObjectInstance& character, ZylGUI::TextLinesWidget* pane,
                    const std::string& tableName, const std::string& valueName)
{
    // The pane is null from the release at the start of a build until the new one is placed, and
    // the select's callback can be raised in between.
    if (!pane)
        return;
    const ValueMap& table = speciesTable(character, tableName);
    // Cleared before the id is tested, so that an empty choice leaves a blank pane and not the
    // text of the choice before it.
    pane->clearLines();
    const std::string id = character.getValue(valueName).getAsString();
    if (id.empty())
        return;
    const ValueMap& record = recordOf(table, speciesTablePath(character, tableName), id);
    // The tags are filled anew on each call because they come from the character, whose values may
    // have changed since the last one.
    Serkala::TagMap tags;
    CharacterTexts::fillTextTemplateTags(character, tags);
    Serkala::TextTemplate description;
    description.setData(ZylEngine::Tools::getValueFromMap(record, "description").getString());
    std::string text;
    description.parse(tags, text);
    pane->addTextLine(text, Color(0.0f, 0.0f, 0.0f, 0.0f), "", 3);
    TextLineList lines;
    CharacterTexts::buildEffectLines(record, lines);
    pane->addTextLines(lines);
}

} // namespace

// Places two blocks from top to bottom, each a header, a select and a description pane, and fills
// the panes at the end. The handlers run during the build, because fillInIdOrder raises them.
void CreateCharacterWindow::buildEducationPage()
{
    // Both panes are let go before any select is filled. Otherwise a handler raised during the
    // build would write into a pane of the previous build.
    mSchoolDescription.release();
    mAcademyDescription.release();
    ZylGUI::ScrollingContainerWidget* page = scrollingPage(mPages[EducationPage].get());
    guarded("buildEducationPage", [&] {
        // Copies of both ids are taken before the selects are filled, since the raised handlers
        // write to the character.
        const std::string school = mCharacter->getValue("character.school").getAsString();
        const std::string academy = mCharacter->getValue("character.academy").getAsString();
        const float w = page->getSize().x, h = page->getSize().y;
        // The two panes share what the fixed rows leave over. A page 600 high gives (600 - 160) *
        // 0.5 = 220 for each; one 100 high would give -30, which is held at 0.
        const float paneHeight = float(std::max(0, int((h - 160.0f) * 0.5f)));
        auto select = [&](float y, void (CreateCharacterWindow::*handler)(ZylGUI::GuiElement*, const ZylGUI::ValueList&)) {
            auto* widget = place<ZylGUI::SelectWidget>(page, w - 260.0f, y, 230.0f, 25.0f);
            widget->setCallback(new ZylGUI::MemberGuiCallback<CreateCharacterWindow>(this, handler), "Default");
            return widget;
        };

        sectionHeader(page, 5.0f, "Childhood Education & Expereince");
        label(page, 5.0f, 40.0f, w - 80.0f, 15.0f, "Childhood Education:");
        // The school pane does not exist yet when this raises onSchoolSelected, so the handler
        // stores the id but describes nothing. The update calls after the block fill the pane.
        fillInIdOrder(select(35.0f, &CreateCharacterWindow::onSchoolSelected), speciesTable(*mCharacter, "schools"),
                      speciesTablePath(*mCharacter, "schools"), "character.school", school);
        mSchoolDescription = place<ZylGUI::TextLinesWidget>(page, 5.0f, 65.0f, w - 35.0f, paneHeight);

        // The second block starts 5 below the first pane. With a pane height of 220 its header is
        // at 290, its select at 320 and its pane at 350.
        float y = (paneHeight + 5.0f) + 65.0f;
        sectionHeader(page, y, "Adult Education & Experience");
        y += 30.0f;
        label(page, 5.0f, y + 5.0f, w - 80.0f, 15.0f, "Academy or Apprenticeship:");
        fillInIdOrder(select(y, &CreateCharacterWindow::onAcademySelected), speciesTable(*mCharacter, "academies"),
                      speciesTablePath(*mCharacter, "academies"), "character.academy", academy);
        y += 30.0f;
        mAcademyDescription = place<ZylGUI::TextLinesWidget>(page, 5.0f, y, w - 35.0f, paneHeight);
    });
    page->updateScrollRange();
    // The handlers raised during the build found no pane of their own, so the descriptions are
    // written here, once the panes are in place.
    updateSchoolDescription();
    updateAcademyDescription();
    mNextButton->setEnabled(true);
    mNextButton->setText("Next");
}

// The callback's second value becomes the stored school. With fewer than two values the character
// stays as it is, but the description and the statistics are still refreshed.
void CreateCharacterWindow::onSchoolSelected(ZylGUI::GuiElement*, const ZylGUI::ValueList& values)
{
    if (values.size() > 1)
        mCharacter->setValue("character.school", Variant(values[1].getAsString()));
    updateSchoolDescription();
    refreshStatistics(EducationPage);
}

// Works as onSchoolSelected does. The id is stored before the two refreshes, because the
// description reads it back from the character.
void CreateCharacterWindow::onAcademySelected(ZylGUI::GuiElement*, const ZylGUI::ValueList& values)
{
    if (values.size() > 1)
        mCharacter->setValue("character.academy", Variant(values[1].getAsString()));
    updateAcademyDescription();
    refreshStatistics(EducationPage);
}

// The pane may be null here; describeChoice checks for that and returns.
void CreateCharacterWindow::updateSchoolDescription()
{
    guarded("updateSchoolDescription", [&] { describeChoice(*mCharacter, mSchoolDescription.get(), "schools", "character.school"); });
}

void CreateCharacterWindow::updateAcademyDescription()
{
    guarded("updateAcademyDescription", [&] { describeChoice(*mCharacter, mAcademyDescription.get(), "academies", "character.academy"); });
}

} // namespace SerkalaCharacterDemo
