// The sixth creation page: the character's and the parents' names, with random names, and the
// parents' occupations with their descriptions. It holds the player here until the character
// and both parents are named.
#include <algorithm>

#include "CreationPageParts.h"
#include "SerkalaCharacterDemo/CharacterTexts.h"
#include "SerkalaCharacterDemo/CreateCharacterState.h"
#include "SerkalaCharacterDemo/RandomNameGenerator.h"

namespace SerkalaCharacterDemo {

using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;
using namespace CreationPages;

namespace {

// Zero-based index of this page in mPages. It is also the step given to setMaxStep while a needed
// name is missing.
constexpr int NamePage = 5;
// Holds the 26 English letters in both cases and nothing else, so spaces, digits, hyphens and
// accented letters are not in the allowed set.
const char* const NameCharacters = "abcdefghijklmonpqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";

// The three name entries share these limits: letters only, at most 16 characters, on a single
// line. The build applies them before it puts the stored name into the entry.
void setUpNameEntry(ZylGUI::TextEntryWidget* entry)
{
    entry->setAllowedCharacters(NameCharacters);
    entry->setMaxCharacters(16);
    entry->setAutoCapitalize(true);
    entry->setEnableReturn(false);
    entry->setMultiLine(false);
}

// The placeholder "Unnamed" counts as no name. The comparison is exact, so "unnamed" in small
// letters passes as a name.
bool isNamed(const std::string& name) { return !name.empty() && name != "Unnamed"; }

} // namespace

// Lays out the name, father and mother sections, then fills both occupation selects in one pass
// over the species' table. The members for the selects stay null until that pass is done, which
// keeps the description updates idle in the meantime.
void CreateCharacterWindow::buildNameAndFamilyPage()
{
    // The previous build's widgets take no part in this one's raised callbacks.
    for (auto* pane : {&mFathersOccupationDescription, &mMothersOccupationDescription})
        pane->release();
    for (auto* select : {&mFathersOccupationSelect, &mMothersOccupationSelect})
        select->release();
    ZylGUI::ScrollingContainerWidget* page = scrollingPage(mPages[NamePage].get());
    guarded("buildNameAndFamilyPage", [&] {
        auto text = [&](const char* name) { return mCharacter->getValue(name).getAsString(); };
        const std::string name = text("character.name"), fathersName = text("character.fathers-name"),
                          mothersName = text("character.mothers-name");
        // Unlike the names, the occupations are not const: an empty one is replaced below by the
        // first id of the table.
        std::string fathersOccupation = text("character.fathers-occupation");
        std::string mothersOccupation = text("character.mothers-occupation");
        const float w = page->getSize().x, h = page->getSize().y;
        // The two description panes share the height left by the fixed rows. A page 700 high gives
        // (700 - 300) * 0.5 = 200 for each, and a page under 300 high gives 0 instead of a
        // negative height.
        const float paneHeight = float(std::max(0, int((h - 300.0f) * 0.5f)));
        using Handler = void (CreateCharacterWindow::*)(ZylGUI::GuiElement*, const ZylGUI::ValueList&);
        auto callback = [&](ZylGUI::Widget* widget, Handler handler) {
            widget->setCallback(new ZylGUI::MemberGuiCallback<CreateCharacterWindow>(this, handler), "Default");
        };
        // The button fits beside a name entry: the entry spans from w - 260 to w - 60, and the
        // button starts 5 further on at w - 55.
        auto randomButton = [&](float y, Handler handler) {
            auto* button = place<ZylGUI::ButtonWidget>(page, w - 55.0f, y, 25.0f, 25.0f);
            button->setText("G");
            callback(button, handler);
        };
        // Both parents' selects use the same handler. The full parameter name in the custom data
        // tells onParentOccupationSelected which parent's value to write.
        auto occupationSelect = [&](float y, const char* parameter) {
            auto* select = place<ZylGUI::SelectWidget>(page, w - 260.0f, y, 230.0f, 25.0f);
            ValueMap data;
            data["parameter"] = Variant(parameter);
            select->setCustomData(data);
            callback(select, &CreateCharacterWindow::onParentOccupationSelected);
            return select;
        };

        sectionHeader(page, 5.0f, "Name");
        label(page, 5.0f, 40.0f, w - 80.0f, 15.0f, "Character Name:");
        // The change handler reads the text through this member, so the member must refer to the
        // new entry before the callback is attached and the text is set.
        mCharacterNameEntry = place<ZylGUI::TextEntryWidget>(page, w - 260.0f, 35.0f, 200.0f, 25.0f);
        callback(mCharacterNameEntry.get(), &CreateCharacterWindow::onCharacterNameChanged);
        setUpNameEntry(mCharacterNameEntry.get());
        mCharacterNameEntry->setText(name);
        randomButton(35.0f, &CreateCharacterWindow::onRandomCharacterName);

        sectionHeader(page, 65.0f, "Father");
        label(page, 5.0f, 100.0f, w - 80.0f, 15.0f, "Father's Name:");
        mFathersNameEntry = place<ZylGUI::TextEntryWidget>(page, w - 260.0f, 95.0f, 200.0f, 25.0f);
        setUpNameEntry(mFathersNameEntry.get());
        callback(mFathersNameEntry.get(), &CreateCharacterWindow::onFathersNameChanged);
        mFathersNameEntry->setText(fathersName);
        randomButton(95.0f, &CreateCharacterWindow::onRandomFathersName);
        label(page, 5.0f, 130.0f, w - 80.0f, 15.0f, "Father's Occupation:");
        ZylGUI::SelectWidget* fathers = occupationSelect(125.0f, "character.fathers-occupation");
        // The pane's member is set here, but the father's description stays untouched until the
        // select's member is set too, as updateFathersOccupationDescription needs both.
        mFathersOccupationDescription = place<ZylGUI::TextLinesWidget>(page, 5.0f, 155.0f, w - 35.0f, paneHeight);

        // The mother's section starts 5 below the father's pane, which begins at 155. With a pane
        // height of 200, y is 360 and the mother's pane is at 450.
        const float y = paneHeight + 160.0f;
        sectionHeader(page, y, "Mother");
        label(page, 5.0f, y + 35.0f, w - 80.0f, 15.0f, "Mother's Name:");
        mMothersNameEntry = place<ZylGUI::TextEntryWidget>(page, w - 260.0f, y + 30.0f, 200.0f, 25.0f);
        setUpNameEntry(mMothersNameEntry.get());
        callback(mMothersNameEntry.get(), &CreateCharacterWindow::onMothersNameChanged);
        mMothersNameEntry->setText(mothersName);
        randomButton(y + 30.0f, &CreateCharacterWindow::onRandomMothersName);
        label(page, 5.0f, y + 65.0f, w - 80.0f, 15.0f, "Mother's Occupation:");
        ZylGUI::SelectWidget* mothers = occupationSelect(y + 60.0f, "character.mothers-occupation");
        mMothersOccupationDescription = place<ZylGUI::TextLinesWidget>(page, 5.0f, y + 90.0f, w - 35.0f, paneHeight);

        // The selects are kept only once filled, so that the descriptions never read half a list.
        const std::string path = speciesTablePath(*mCharacter, "parent-occupations");
        const ValueMap& occupations = speciesTable(*mCharacter, "parent-occupations");
        // begin() may only be read when the table has an entry. The default goes into the local
        // copies; the character itself is written by the handler when the select raises its
        // callback.
        if (!occupations.empty()) {
            if (fathersOccupation.empty())
                fathersOccupation = occupations.begin()->first;
            if (mothersOccupation.empty())
                mothersOccupation = occupations.begin()->first;
        }
        // An index of -1 marks an occupation that the table does not hold. It is passed on to
        // setSelected unchanged, whereas the education page replaces it with 0.
        int fathersIndex = -1, mothersIndex = -1, index = 0;
        for (const auto& [id, record] : occupations) {
            const std::string title = ZylEngine::Tools::getValueFromMap(record.getMap(), "title").getAsString();
            ZylEngine::Tools::getValueFromMap(record.getMap(), "description");
            // Both selects receive the same entries in the same order, so one running index serves
            // for both. The father's and the mother's matches are kept apart because their ids can
            // differ.
            fathers->addEntry(title, id, Variant());
            mothers->addEntry(title, id, Variant());
            if (id == fathersOccupation)
                fathersIndex = index;
            if (id == mothersOccupation)
                mothersIndex = index;
            ++index;
        }
        // An occupation can still be empty here when the table has no entries; that is not logged
        // as an unlisted id.
        if (fathersIndex < 0 && !fathersOccupation.empty())
            logUnlisted("character.fathers-occupation", path, fathersOccupation);
        if (mothersIndex < 0 && !mothersOccupation.empty())
            logUnlisted("character.mothers-occupation", path, mothersOccupation);
        // Both members are set before the first setSelected below. The handler it raises refreshes
        // the descriptions of both parents, and each refresh is skipped while its select is null.
        mFathersOccupationSelect = fathers;
        mMothersOccupationSelect = mothers;
        fathers->setSelected(fathersIndex, true);
        mothers->setSelected(mothersIndex, true);
    });
    page->updateScrollRange();
    // The name is read from the character again, because the copy made for the entry exists only
    // inside the block above.
    const bool named = isNamed(mCharacter->getValue("character.name").getAsString());
    mNextButton->setText("Next");
    mNextButton->setEnabled(named);
    if (!named)
        setMaxStep(NamePage);
}

// Enables Next when the character is named and neither parent's name is empty; otherwise disables
// it and limits the step to this page. The placeholder "Unnamed" is refused for the character
// alone, as the parents' names are tested only for being empty.
void CreateCharacterWindow::updateNameNavigation()
{
    auto text = [&](const char* name) { return mCharacter->getValue(name).getAsString(); };
    if (isNamed(text("character.name")) && !text("character.fathers-name").empty() &&
        !text("character.mothers-name").empty()) {
        // Only the button changes on success; the limit set earlier by setMaxStep is not touched
        // here.
        mNextButton->setEnabled(true);
        return;
    }
    mNextButton->setEnabled(false);
    setMaxStep(NamePage);
}

// The text is stored before the other calls, because updateNameNavigation and the occupation
// descriptions read the character and not the entry. A new name must reach the character first or
// they would work with the old one.
void CreateCharacterWindow::onCharacterNameChanged(ZylGUI::GuiElement*, const ZylGUI::ValueList&)
{
    if (!mCharacterNameEntry)
        return;
    mCharacter->setValue("character.name", Variant(mCharacterNameEntry->getText()));
    updateNameNavigation();
    updateNameText();
    updateFathersOccupationDescription();
    updateMothersOccupationDescription();
}

// Stores the father's name, then brings the navigation and both descriptions up to date. The
// mother's description is refreshed too, since both are made from the same character.
void CreateCharacterWindow::onFathersNameChanged(ZylGUI::GuiElement*, const ZylGUI::ValueList&)
{
    if (!mFathersNameEntry)
        return;
    mCharacter->setValue("character.fathers-name", Variant(mFathersNameEntry->getText()));
    updateNameNavigation();
    updateFathersOccupationDescription();
    updateMothersOccupationDescription();
}

// The counterpart for the mother's name, with the same order: store first, then refresh what is
// read from the character.
void CreateCharacterWindow::onMothersNameChanged(ZylGUI::GuiElement*, const ZylGUI::ValueList&)
{
    if (!mMothersNameEntry)
        return;
    mCharacter->setValue("character.mothers-name", Variant(mMothersNameEntry->getText()));
    updateNameNavigation();
    updateFathersOccupationDescription();
    updateMothersOccupationDescription();
}

void CreateCharacterWindow::onRandomCharacterName(ZylGUI::GuiElement*, const ZylGUI::ValueList&)
{
    if (!mCharacterNameEntry)
        return;
    // Only the exact text "male" asks for a male name. Any other value, an empty one included,
    // passes false to the generator.
    const bool male = mCharacter->getValue("compositor.sex").getAsString() == "male";
    // The name goes into the entry and not directly to the character. Storing it is the work of
    // onCharacterNameChanged, the entry's callback.
    mCharacterNameEntry->setText(RandomNameGenerator::generateRandomName(male));
    updateNameText();
}

// Passes true whatever the character's sex, since the name is for the father. The navigation is
// then checked against the names held by the character.
void CreateCharacterWindow::onRandomFathersName(ZylGUI::GuiElement*, const ZylGUI::ValueList&)
{
    if (!mFathersNameEntry)
        return;
    mFathersNameEntry->setText(RandomNameGenerator::generateRandomName(true));
    updateNameNavigation();
}

// Passes false, the value that onRandomCharacterName uses for a character who is not male.
void CreateCharacterWindow::onRandomMothersName(ZylGUI::GuiElement*, const ZylGUI::ValueList&)
{
    if (!mMothersNameEntry)
        return;
    mMothersNameEntry->setText(RandomNameGenerator::generateRandomName(false));
    updateNameNavigation();
}

// Serves the selects of both parents and finds the value to write from the custom data that the
// build attached to the select.
void CreateCharacterWindow::onParentOccupationSelected(ZylGUI::GuiElement* element, const ZylGUI::ValueList& values)
{
    // The cast gives null for a null element or one that is not a widget. The parameter is then
    // empty and nothing is stored, though the descriptions and statistics are still refreshed.
    auto* select = dynamic_cast<ZylGUI::Widget*>(element);
    const std::string parameter =
        select ? ZylEngine::Tools::getValueFromMap(select->getCustomData(), "parameter", Variant("")).getAsString() : "";
    // The parameter already carries its "character." prefix, such as
    // "character.fathers-occupation", so it is used as it stands.
    if (!parameter.empty() && values.size() > 1)
        mCharacter->setValueClient(parameter, Variant(values[1].getAsString()), nullptr);
    updateFathersOccupationDescription();
    updateMothersOccupationDescription();
    refreshStatistics(NamePage);
}

// Needs both the pane and the select. One of them is null during most of a page build, and the
// call then does nothing, so handlers may call it at any time.
void CreateCharacterWindow::updateFathersOccupationDescription()
{
    if (mFathersOccupationDescription && mFathersOccupationSelect)
        guarded("updateFathersOccupationDescription", [&] {
            CharacterTexts::fillOccupationDescription(*mCharacter, CharacterTexts::Parent::Father,
                                                      mFathersOccupationSelect.get(), mFathersOccupationDescription.get());
        });
}

// The same guard for the mother. The two selects and panes are separate, so one parent can be
// refreshed while the other's widgets are still missing.
void CreateCharacterWindow::updateMothersOccupationDescription()
{
    if (mMothersOccupationDescription && mMothersOccupationSelect)
        guarded("updateMothersOccupationDescription", [&] {
            CharacterTexts::fillOccupationDescription(*mCharacter, CharacterTexts::Parent::Mother,
                                                      mMothersOccupationSelect.get(), mMothersOccupationDescription.get());
        });
}

} // namespace SerkalaCharacterDemo
