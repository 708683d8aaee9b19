// The ninth creation page: the difficulty level, and handicaps that earn bonus points and
// bonuses that cost them. While the points are below zero the player cannot go on.
#include <algorithm>

#include "CreationPageParts.h"
#include "SerkalaCharacterDemo/CharacterTexts.h"
#include "SerkalaCharacterDemo/CreateCharacterState.h"
#include "ZylEngine/Tools/StringTools.h"

namespace SerkalaCharacterDemo {

using ZylEngine::Math::Color;
using ZylEngine::Tools::ValueList;
using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;
using ZylEngine::Tools::getValueFromMap;
using namespace CreationPages;

namespace {

// Zero-based index of the page in mPages, and also the step that updateBonusPoints passes to
// setMaxStep.
constexpr int DifficultyPage = 8;

// A value that is not a list, such as a choice that was never made, gives an empty list, so
// callers need no check of their own.
ZylEngine::Tools::StringList stringsOf(const Variant& value)
{
    ZylEngine::Tools::StringList strings;
    if (value.getType() == Variant::ValueType::List)
        for (const Variant& item : value.getList())
            strings.push_back(item.getAsString());
    return strings;
}

bool contains(const ZylEngine::Tools::StringList& list, const std::string& id)
{
    return std::find(list.begin(), list.end(), id) != list.end();
}

/// The sum of "points" (0 when absent) of the table's records whose ids the list holds.
int pointsOf(const ValueMap& table, const ZylEngine::Tools::StringList& chosen)
{
    // The loop goes over the table and not over the chosen ids, so an id listed twice counts once
    // and an id the table lacks adds nothing. With records a = 2 and b = 3, the list a, a, z gives
    // 2.
    int points = 0;
    for (const auto& [id, record] : table)
        if (contains(chosen, id))
            points += getValueFromMap(record.getMap(), "points", Variant(0)).getAsInteger();
    return points;
}

/// One option per record in id order: title, id, colour, and "+" or "-" with the points (1 when
/// absent) on the right. Ids of the character's list that the table lacks are logged. Gives
/// the first id, or empty.
std::string fillCheckList(ZylGUI::CheckListWidget* list, const ValueMap& table, const std::string& path,
                          const std::string& valueName, const ZylEngine::Tools::StringList& chosen, const char* sign,
                          const Color& rightColor)
{
    for (const auto& [id, value] : table) {
        const ValueMap& record = value.getMap();
        const std::string points = std::to_string(getValueFromMap(record, "points", Variant(1)).getAsInteger());
        list->addCheckOption(getValueFromMap(record, "title", Variant("???")).getAsString(), id,
                             getValueFromMap(record, "color", Variant(Color(0.0f, 0.0f, 0.0f, 0.0f))).getAsColor(), "",
                             3, contains(chosen, id), true, sign + points, rightColor, "");
    }
    // Such an id gets no row and so cannot be unchecked on the page. It stays in the character's
    // list, because toggleListed edits the stored list and does not rebuild it from the rows.
    for (const std::string& id : chosen)
        if (table.find(id) == table.end())
            logUnlisted(valueName, path, id);
    return table.empty() ? std::string() : table.begin()->first;
}

/// Adds the id to, or removes every copy of it from, the character's list of that name.
void toggleListed(Serkala::SimulationObjectInstance& character, const std::string& name, const ValueList& values)
{
    // A check event must carry the id at index 1 and the new checked state at index 2; a shorter
    // one changes nothing.
    if (values.size() < 3)
        return;
    const std::string id = values[1].getAsString();
    ZylEngine::Tools::StringList list = stringsOf(character.getValue(name));
    // Unchecking removes all copies, while checking adds the id only if it is not there yet, so
    // repeated events for one state leave the list as it is. New ids go to the end and the others
    // keep their order.
    if (!values[2].getAsBool())
        ZylEngine::Tools::RemoveStringFromList(id, list, true);
    else if (!contains(list, id))
        list.push_back(id);
    // The character stores a list of Variants, so the strings are wrapped again before they are
    // written back.
    ValueList stored;
    for (const std::string& item : list)
        stored.push_back(Variant(item));
    character.setValueClient(name, Variant(stored), nullptr);
}

/// The pane shows the record's description as it stands; any failure leaves it empty.
void describeOption(Serkala::SimulationObjectInstance& character, ZylGUI::TextLinesWidget* pane,
                    const std::string& tableName, const std::string& id)
{
    if (!pane)
        return;
    // Clearing comes before the lookup, so a failed lookup cannot leave the previous option's text
    // beside the new selection.
    pane->clearLines();
    // This does not go through guarded, so a failed lookup is not logged. The id may well be
    // empty, as fillCheckList returns an empty one for an empty table.
    try {
        const ValueMap& record = getValueFromMap(speciesTable(character, tableName), id).getMap();
        pane->addTextLine(getValueFromMap(record, "description").getAsString(), Color(0.0f, 0.0f, 0.0f, 0.0f), "", 3);
    } catch (const ZylEngine::Exception&) {
    }
}

} // namespace

// Lays out the widgets and fills the lists under guarded, then refreshes the texts that depend on
// the character. The refreshes stand outside the guarded work so that a page that was only partly
// built still shows what it can; each of them returns early when its widget is missing.
void CreateCharacterWindow::buildDifficultyPage()
{
    // If the build below stops early, the members it did not reach stay released, and the update
    // methods skip them instead of writing to widgets of the previous build.
    for (auto* pane : {&mDifficultyDescription, &mHandicapDescription, &mBonusDescription})
        pane->release();
    mBonusPointsText.release();
    ZylGUI::ContainerWidget* page = mPages[DifficultyPage].get();
    page->clearChildren();
    // Declared outside the guarded work because the refreshes after it need them. After a failure
    // the ids may still be empty and the area null.
    std::string firstHandicap, firstBonus;
    ZylGUI::ScrollingContainerWidget* area = nullptr;
    guarded("buildDifficultyPage", [&] {
        const float w = page->getSize().x, h = page->getSize().y;
        using Handler = void (CreateCharacterWindow::*)(ZylGUI::GuiElement*, const ZylGUI::ValueList&);
        auto callback = [&](ZylGUI::Widget* widget, Handler handler, const char* name) {
            widget->setCallback(new ZylGUI::MemberGuiCallback<CreateCharacterWindow>(this, handler), name);
        };
        label(page, 5.0f, 15.0f, w - 25.0f, 15.0f, "Character Difficulty:");
        auto* difficulty = place<ZylGUI::SelectWidget>(page, w - 250.0f, 10.0f, 250.0f, 25.0f);
        callback(difficulty, &CreateCharacterWindow::onDifficultySelected, "Default");
        mDifficultyDescription = place<ZylGUI::TextLinesWidget>(page, 5.0f, 40.0f, w - 10.0f, 120.0f);
        auto* pointsLabel = label(page, 5.0f, 170.0f, w - 75.0f, 35.0f, "Bonus Points Available:");
        pointsLabel->setHorizontalAlignment(ZylGraphics::TextAlignRight);
        pointsLabel->setVerticalAlignment(ZylGraphics::TextAlignCenter);
        auto* box = place<ZylGUI::ContainerWidget>(page, w - 65.0f, 165.0f, 60.0f, 40.0f);
        box->setBorder("Dark");
        auto* points = static_cast<ZylGUI::TextWidget*>(box->createWidget("TextWidget"));
        // The text fills the client rectangle of the bordered box, so it is centred within that
        // and not over the box's full 60 by 40.
        points->setSize(box->getClientRectangle().getWidth(), box->getClientRectangle().getHeight());
        points->setHorizontalAlignment(ZylGraphics::TextAlignCenter);
        points->setVerticalAlignment(ZylGraphics::TextAlignCenter);
        points->setFont("Title");
        mBonusPointsText = points;

        area = place<ZylGUI::ScrollingContainerWidget>(page, 0.0f, 210.0f, w, h - 210.0f);
        const float aw = area->getSize().x;
        // Builds one section downwards from y: header at y, captions at y + 35, list from y + 50
        // to y + 210. For y = 320 the list ends at 530, which is why the bonus description starts
        // at 535 and the handicap description, for y = 0, at 215. The list ends 30 short of the
        // area's width, level with the header band.
        auto listSection = [&](float y, const char* title, const char* chosenLabel, const char* valueLabel) {
            sectionHeader(area, y, title);
            label(area, 5.0f, y + 35.0f, aw - 80.0f, 15.0f, chosenLabel);
            // Both captions share one line: the first keeps its default alignment, this one is
            // aligned right towards the column of points.
            label(area, 5.0f, y + 35.0f, aw - 60.0f, 15.0f, valueLabel)->setHorizontalAlignment(ZylGraphics::TextAlignRight);
            auto* list = place<ZylGUI::CheckListWidget>(area, 5.0f, y + 50.0f, aw - 35.0f, 160.0f);
            list->setRightTextWidth(30.0f);
            return list;
        };
        auto* handicaps = listSection(0.0f, "Handicaps", "Selected Handicaps", "Bonus Point Value");
        // The two events do different work: "Default" only shows the description of the selected
        // row, while "onChecked" changes the character's list and the points.
        callback(handicaps, &CreateCharacterWindow::onHandicapSelected, "Default");
        callback(handicaps, &CreateCharacterWindow::onHandicapChecked, "onChecked");
        mHandicapDescription = place<ZylGUI::TextLinesWidget>(area, 5.0f, 215.0f, aw - 35.0f, 100.0f);
        auto* bonuses = listSection(320.0f, "Bonuses", "Selected Bonuses", "Bonus Point Cost");
        callback(bonuses, &CreateCharacterWindow::onBonusSelected, "Default");
        callback(bonuses, &CreateCharacterWindow::onBonusChecked, "onChecked");
        mBonusDescription = place<ZylGUI::TextLinesWidget>(area, 5.0f, 535.0f, aw - 35.0f, 100.0f);

        const ValueMap& levels = CreationConstants::required("difficulty-levels").getMap();
        const std::string level = mCharacter->getValue("character.difficulty").getAsString();
        // An unknown level is logged but does not stop the build, so the select is still filled
        // and the player can pick another level.
        if (!level.empty() && levels.find(level) == levels.end())
            logUnlisted("character.difficulty", "difficulty-levels", level);
        CharacterTexts::fillSelectFromConstants(difficulty, levels, level, true);
        firstHandicap = fillCheckList(handicaps, speciesTable(*mCharacter, "handicaps"),
                                      speciesTablePath(*mCharacter, "handicaps"), "character.handicaps",
                                      stringsOf(mCharacter->getValue("character.handicaps")), "+",
                                      Color(0.5f, 1.0f, 0.5f, 1.0f));
        firstBonus = fillCheckList(bonuses, speciesTable(*mCharacter, "bonuses"), speciesTablePath(*mCharacter, "bonuses"),
                                   "character.bonuses", stringsOf(mCharacter->getValue("character.bonuses")), "-",
                                   Color(1.0f, 0.5f, 0.5f, 1.0f));
    });
    // These read the choices from the character and not from the widgets. The two panes start with
    // the first option of their tables, whether or not it is checked.
    updateDifficultyDescription();
    updateBonusPoints();
    updateBonusDescription(firstBonus);
    updateHandicapDescription(firstHandicap);
    // The sections are taller than most fixed heights would show, reaching down to 635, so the
    // range is updated once the content is in place. The area is null when the build failed before
    // making it.
    if (area)
        area->updateScrollRange();
    // Coming back from the description page, the shared button would otherwise still read "Save".
    // Whether it is enabled was already decided by updateBonusPoints.
    mNextButton->setText("Next");
}

void CreateCharacterWindow::onDifficultySelected(ZylGUI::GuiElement*, const ZylGUI::ValueList& values)
{
    if (values.size() > 1)
        mCharacter->setValue("character.difficulty", Variant(values[1].getAsString()));
    // The level determines both the description and the starting points, so both are refreshed,
    // and only after the new level is stored.
    updateDifficultyDescription();
    updateBonusPoints();
}

void CreateCharacterWindow::updateDifficultyDescription()
{
    if (!mDifficultyDescription)
        return;
    mDifficultyDescription->clearLines();
    guarded("updateDifficultyDescription", [&] {
        const std::string level = mCharacter->getValue("character.difficulty").getAsString();
        // Without a level the pane simply stays cleared. The return leaves only the lambda, so
        // guarded treats it as finished work and logs nothing.
        if (level.empty())
            return;
        const ValueMap& record =
            recordOf(CreationConstants::required("difficulty-levels").getMap(), "difficulty-levels", level);
        Serkala::TagMap tags;
        CharacterTexts::fillTextTemplateTags(*mCharacter, tags);
        Serkala::TextTemplate description;
        description.setData(getValueFromMap(record, "description").getAsString());
        std::string text;
        description.parse(tags, text);
        // Everything is read from the record before the first line is added, so a value of the
        // wrong kind leaves the pane empty and not half filled. Absent values fall back to a cap
        // of 50, a multiplier of 1 and 1 bonus point.
        const std::string cap = std::to_string(getValueFromMap(record, "core-attribute-cap", Variant(50)).getAsInteger());
        const float multiplier = getValueFromMap(record, "experience-multiplier", Variant(1.0f)).getAsFloat();
        const std::string bonus = std::to_string(getValueFromMap(record, "bonus-points", Variant(1)).getAsInteger());
        mDifficultyDescription->addTextLine(text, Color(0.0f, 0.0f, 0.0f, 0.0f), "", 3);
        mDifficultyDescription->addTextLine("Core Attribute Cap (Maximum): " + cap, Color(0.0f, 0.7f, 1.0f, 1.0f), "", 3);
        mDifficultyDescription->addTextLine("Experience Multiplier: " + ZylEngine::Tools::FloatToString(multiplier, 2),
                                            Color(0.3f, 1.0f, 0.3f, 1.0f), "", 3);
        mDifficultyDescription->addTextLine("Initial Bonus Points: " + bonus, Color(1.0f, 1.0f, 1.0f, 1.0f), "", 3);
    });
}

// The total is the level's points plus the handicaps minus the bonuses, recomputed from the
// character each time so that no running sum can drift. A level giving 5, handicaps worth 3 and 2
// and bonuses costing 12 make -2, which blocks the next step.
void CreateCharacterWindow::updateBonusPoints()
{
    if (!mBonusPointsText)
        return;
    guarded("updateBonusPoints", [&] {
        int points = 0;
        const std::string level = mCharacter->getValue("character.difficulty").getAsString();
        if (!level.empty()) {
            const ValueMap& record = recordOf(CreationConstants::required("difficulty-levels").getMap(),
                                              "difficulty-levels", level);
            // The fallback of 1 must match the one in updateDifficultyDescription, or the pane and
            // the total would disagree.
            points = getValueFromMap(record, "bonus-points", Variant(1)).getAsInteger();
        }
        points += pointsOf(speciesTable(*mCharacter, "handicaps"), stringsOf(mCharacter->getValue("character.handicaps")));
        points -= pointsOf(speciesTable(*mCharacter, "bonuses"), stringsOf(mCharacter->getValue("character.bonuses")));
        mBonusPointsText->setText(std::to_string(points));
        // Exactly 0 is allowed. Below it, disabling the button is paired with limiting the
        // furthest step to this page. Text, colour and button are touched only after all lookups,
        // so a failed one leaves them as they were.
        if (points < 0) {
            mBonusPointsText->setColor(Color(1.0f, 0.5f, 0.5f, 1.0f));
            mNextButton->setEnabled(false);
            setMaxStep(DifficultyPage);
        } else {
            mBonusPointsText->setColor(Color(1.0f, 1.0f, 1.0f, 1.0f));
            mNextButton->setEnabled(true);
        }
    });
}

void CreateCharacterWindow::onHandicapSelected(ZylGUI::GuiElement*, const ZylGUI::ValueList& values)
{
    if (values.size() > 1)
        updateHandicapDescription(values[1].getAsString());
}

void CreateCharacterWindow::onBonusSelected(ZylGUI::GuiElement*, const ZylGUI::ValueList& values)
{
    if (values.size() > 1)
        updateBonusDescription(values[1].getAsString());
}

// The list is stored first because updateBonusPoints reads it back from the character; in the
// other order the total would lag one click behind.
void CreateCharacterWindow::onHandicapChecked(ZylGUI::GuiElement*, const ZylGUI::ValueList& values)
{
    toggleListed(*mCharacter, "character.handicaps", values);
    updateBonusPoints();
}

void CreateCharacterWindow::onBonusChecked(ZylGUI::GuiElement*, const ZylGUI::ValueList& values)
{
    toggleListed(*mCharacter, "character.bonuses", values);
    updateBonusPoints();
}

void CreateCharacterWindow::updateHandicapDescription(const std::string& id)
{
    describeOption(*mCharacter, mHandicapDescription.get(), "handicaps", id);
}

void CreateCharacterWindow::updateBonusDescription(const std::string& id)
{
    describeOption(*mCharacter, mBonusDescription.get(), "bonuses", id);
}

} // namespace SerkalaCharacterDemo
