// Steps 0 and 1 of the creation window: species, sex and age; primary and secondary bloodline.
#include "CreationConstants.h"
#include "CreationPages.h"
#include "Serkala/SimulationObjectInstance.h"
#include "SerkalaCharacterDemo/CharacterTexts.h"
#include "SerkalaCharacterDemo/CreateCharacterState.h"
#include "ZylEngine/Tools/StringTools.h"

namespace SerkalaCharacterDemo {

using ZylEngine::Math::Color;
using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;
using CreationPages::guarded;
using CreationPages::textOf;

namespace {

using Handler = void (CreateCharacterWindow::*)(ZylGUI::GuiElement*, const ZylGUI::ValueList&);

// Wraps a window method as a widget callback object. Each page builder passes the new object
// straight to setCallback and keeps no pointer of its own.
ZylGUI::MemberGuiCallback<CreateCharacterWindow>* callback(CreateCharacterWindow* window, Handler handler)
{
    return new ZylGUI::MemberGuiCallback<CreateCharacterWindow>(window, handler);
}

// Places one label in page coordinates and returns it, so that the caller can still change its
// colour, font or alignment.
ZylGUI::TextWidget* addText(ZylGUI::ContainerWidget* page, float x, float y, float w, float h, const std::string& text)
{
    // The widget is made from a class name given as text and cast without a check, so the name
    // must match the type in the cast. The other createWidget calls on these pages follow the same
    // rule.
    auto* widget = static_cast<ZylGUI::TextWidget*>(page->createWidget("TextWidget"));
    widget->setPosition(x, y);
    widget->setSize(w, h);
    widget->setText(text);
    return widget;
}

/// An image-list entry with the record's effect lines under its description.
RefPointer<ZylGUI::ImageListWidgetEntry> effectEntry(const std::string& title, const std::string& description,
                                                      const std::string& image, const std::string& id, bool selected,
                                                      const ValueMap& record)
{
    // The id is stored as the entry's value. selectedValue reads it back when a bloodline is
    // chosen, so it must be the key of the record in the constants and not its title.
    RefPointer<ZylGUI::ImageListWidgetEntry> entry(
        new ZylGUI::ImageListWidgetEntry(title, description, image, Variant(id), selected, false));
    // CharacterTexts turns the record into coloured lines. Each one becomes a line of the entry,
    // left-aligned and in the colour it came with.
    TextLineList lines;
    CharacterTexts::buildEffectLines(record, lines);
    for (const auto& line : lines)
        entry->addLine(new ZylGUI::ImageListEntryLine(line->getText(), "", line->getColor(), ZylGraphics::TextAlignLeft));
    // The RefPointer holds the entry until the caller has passed it to its list.
    return entry;
}

/// The value of the first selected entry of a list, as text; empty when none is selected.
template <class List>
std::string selectedValue(List* list)
{
    // A list that has not been built gives the same empty text as a list with nothing selected, so
    // callers cannot tell the two cases apart.
    if (!list)
        return "";
    const auto* entry = list->getEntry(list->getFirstSelected());
    return entry ? entry->getValue().getAsString() : "";
}

/// The bloodline's constants go to the composite mesh whole: they must be a value map.
void requireMap(const Variant& constants, const std::string& species, const std::string& bloodline)
{
    // Throwing here stops the calling handler before it writes any constants. Both callers run
    // this inside guarded.
    if (constants.getType() != Variant::ValueType::Map)
        throw ZylEngine::Exception("The constant species." + species + ".bloodlines." + bloodline +
                                   ".constants is not a value map");
}

} // namespace

std::string CreateCharacterWindow::unescapeLineBreaks(const std::string& text)
{
    // The search text is two characters, a backslash and the letter n, as descriptions in the
    // constants may hold them. The replacement is one real line break, so a description with one
    // such pair is shown on two lines.
    return ZylEngine::Tools::StringSearchAndReplace(text, "\\n", "\n");
}

// The id is lower-cased because it is compared with the keys of the species map and built into
// constant paths, both of which depend on case. A stored "Veskari" becomes "veskari". A character
// without a species gives an empty text, which the species page handles on its own.
std::string CreateCharacterWindow::speciesID() const
{
    return ZylEngine::Tools::LowerString(mCharacter->getValue("character.species").getAsString());
}

// --- Species and sex (step 0) ----------------------------------------------------------------

void CreateCharacterWindow::buildSpeciesAndSexPage()
{
    ZylGUI::ContainerWidget* page = mPages[0].get();
    page->clearChildren();
    // The window keeps its own references to these widgets, so clearing the page is not enough.
    // They are dropped before the rebuild so that none points to a widget of the old page if the
    // build ends early. refreshSexOptions takes a null select as "not built".
    mSexSelect.release();
    mSpeciesList.release();
    // Mended: a rebuild shows the character's own species selected, so the preview shows the
    // character again; a creature left from an earlier choice stood there with Next enabled.
    if (CreateCharacterState* state = mState.get()) {
        state->setMalquoVisible(false);
        state->setTovviVisible(false);
        state->setCharacterVisible(true);
    }
    guarded("buildSpeciesAndSexPage", [&] {
        const ZylGUI::Rectangle client = page->getClientRectangle();
        // Cut to a whole number, so that a width of 640.7 counts as 640. Widgets placed 20 from
        // the left with a width of wi - 40 then keep an equal margin on both sides, here from 20
        // to 620.
        const float wi = float(int(client.getWidth()));
        const float hc = float(int(client.getHeight()));
        // The species list below uses the window's client width and not the page's, while its
        // height comes from the page.
        const float wm = mWindow->getClientRectangle().getWidth();

        ZylGUI::TextWidget* note = addText(page, 5.0f, 20.0f, page->getSize().x - 30.0f, 15.0f,
                                           "Not all features presented on this page are available in this demo.");
        note->setColor(Color(1.0f, 0.8f, 0.3f, 1.0f));
        note->setFont("Italics");
        note->setHorizontalAlignment(ZylGraphics::TextAlignCenter);
        addText(page, 0.0f, 45.0f, 400.0f, 15.0f, "Please select your character's sex:");

        auto* sex = static_cast<ZylGUI::SelectWidget*>(page->createWidget("SelectWidget"));
        sex->setPosition(20.0f, 65.0f);
        sex->setSize(wi - 40.0f, 25.0f);
        sex->setCallback(callback(this, &CreateCharacterWindow::onSexSelected), "Default");
        // Must be set before the next call, because refreshSexOptions returns at once while
        // mSexSelect is null and the select would stay empty.
        mSexSelect = sex;
        refreshSexOptions();

        addText(page, 0.0f, 105.0f, 400.0f, 15.0f, "Please select your character's age:");
        // The three labels get the same rectangle and differ only in alignment, which puts them
        // over the left end, the middle and the right end of the slider below.
        const std::pair<const char*, ZylGraphics::TextAlignmentMode> ages[] = {
            {"Young Adult", ZylGraphics::TextAlignLeft},
            {"Middle Age", ZylGraphics::TextAlignCenter},
            {"Elder", ZylGraphics::TextAlignRight}};
        for (const auto& [label, alignment] : ages)
            addText(page, 20.0f, 125.0f, wi - 40.0f, 15.0f, label)->setHorizontalAlignment(alignment);
        const float age = mCharacter->getValue("character.age").getAsFloat();
        auto* slider = static_cast<ZylGUI::ScrollWidget*>(page->createWidget("ScrollWidget"));
        slider->setPosition(20.0f, 140.0f);
        slider->setSize(wi - 40.0f, 15.0f);
        // Set before the callback is attached, so building the page does not run onAgeChanged. The
        // value goes from the character to the slider and back without scaling, so both use the
        // same range.
        slider->setValue(age);
        slider->setCallback(callback(this, &CreateCharacterWindow::onAgeChanged), "Default");

        addText(page, 0.0f, 170.0f, 400.0f, 15.0f, "Please select a species for your character:");
        const std::string current = speciesID();
        auto* list = static_cast<ZylGUI::ImageListWidget*>(page->createWidget("ImageListWidget"));
        list->setPosition(0.0f, 190.0f);
        // The list takes what is left below its top edge at 190. A page 600 high gives it 410.
        list->setSize(wm, hc - 190.0f);
        list->setCallback(callback(this, &CreateCharacterWindow::onSpeciesSelected), "Default");
        mSpeciesList = list;

        bool first = true;
        for (const auto& [id, value] : CreationConstants::required("species").getMap()) {
            const ValueMap& record = value.getMap();
            // The first key in map order is preselected only when the character has no species
            // yet. With "tovvi" stored, only that entry is selected. With an id that the map
            // lacks, no entry is.
            const bool selected = id == current || (current.empty() && first);
            first = false;
            RefPointer<ZylGUI::ImageListWidgetEntry> entry =
                effectEntry(textOf(record, "title", id), unescapeLineBreaks(textOf(record, "description")),
                            textOf(record, "image"), id, selected, record);
            // A record without an "enabled" value counts as enabled, so only an explicit false
            // adds the notice. The notice does not lock the entry: it can still be picked, and
            // onSpeciesSelected decides by id whether Next may be used.
            if (!ZylEngine::Tools::getValueFromMap(record, "enabled", Variant(true)).getAsBool())
                entry->addLine(new ZylGUI::ImageListEntryLine("This option is not yet available.", "Italics",
                                                              Color(1.0f, 0.7f, 0.0f, 1.0f), ZylGraphics::TextAlignCenter));
            list->addEntry(entry.get());
        }
        setNextButton(false, true);
    });
}

// Fills the sex select again from the constants of the character's species. It reads the species
// afresh on each call, so it can be run whenever the species value has changed.
void CreateCharacterWindow::refreshSexOptions()
{
    if (!mSexSelect)
        return;
    // Read from the compositor's value. onSexSelected writes the same sex to the character's and
    // the compositor's value, and that keeps the selection shown here in step with both.
    const std::string current = mCharacter->getValue("compositor.sex").getAsString();
    mSexSelect->clearEntries();
    const ValueMap& sexes = CreationConstants::required("species." + speciesID() + ".sexes").getMap();
    // The select is set by index, so the loop counts entries in map order and remembers the place
    // of the current sex. Without a match the index stays 0 and the first entry is chosen.
    int position = 0, selected = 0;
    for (const auto& [id, record] : sexes) {
        mSexSelect->addEntry(textOf(record.getMap(), "title", id), id, Variant());
        if (id == current)
            selected = position;
        ++position;
    }
    // Comes after the loop, because the index refers to the entries just added.
    mSexSelect->setSelected(selected, true);
}

void CreateCharacterWindow::onSexSelected(ZylGUI::GuiElement*, const ZylGUI::ValueList& values)
{
    // The id is the second value of the callback, so a shorter list carries no choice and is
    // ignored.
    if (values.size() < 2)
        return;
    const Variant sex(values[1].getAsString());
    // Both names must change together: refreshSexOptions reads only the compositor's one, and a
    // difference would show a sex other than the character's.
    mCharacter->setValueClient("character.sex", sex, nullptr);
    mCharacter->setValueClient("compositor.sex", sex, nullptr);
}

void CreateCharacterWindow::onAgeChanged(ZylGUI::GuiElement*, const ZylGUI::ValueList& values)
{
    // The slider's value is stored as it comes, in the same scale in which the page reads it back.
    if (!values.empty())
        mCharacter->setValueClient("character.age", values[0], nullptr);
}

// Switches the preview and the Next button to the picked species. It does not write
// "character.species", so speciesID and the pages built from it still follow the stored value.
void CreateCharacterWindow::onSpeciesSelected(ZylGUI::GuiElement*, const ZylGUI::ValueList& values)
{
    // A callback without an id gives an empty text, which matches neither branch below and changes
    // nothing.
    const std::string id = values.size() > 1 ? values[1].getAsString() : "";
    CreateCharacterState* state = mState.get();
    if (!state)
        return;
    // The character itself stands for this species, so both creatures are hidden and the player
    // may go on.
    if (id == "veskari") {
        state->setCharacterVisible(true);
        state->setMalquoVisible(false);
        state->setTovviVisible(false);
        mNextButton->setEnabled(true);
    } else if (id == "tovvi" || id == "malquo") {
        // These two species are shown as creatures in place of the character. Exactly one of them
        // is visible, because both calls test the same id.
        state->setCharacterVisible(false);
        state->setMalquoVisible(id == "malquo");
        state->setTovviVisible(id == "tovvi");
        mNextButton->setEnabled(false);
        // Disabling Next is not enough when later steps were already reached, so the highest step
        // goes back to this page as well.
        setMaxStep(0);
    }
}

// --- Bloodlines (step 1) ---------------------------------------------------------------------

void CreateCharacterWindow::buildBloodlinesPage()
{
    ZylGUI::ContainerWidget* page = mPages[1].get();
    page->clearChildren();
    // Dropped with the page's widgets, so that selectedValue finds null and not a list of the old
    // page if the build stops early.
    mPrimaryBloodlineList.release();
    mSecondaryBloodlineList.release();
    guarded("buildBloodlinesPage", [&] {
        const std::string primary = mCharacter->getValue("character.primary-bloodline").getAsString();
        const std::string secondary = mCharacter->getValue("character.secondary-bloodline").getAsString();
        const float wc = page->getSize().x, hc = page->getSize().y;
        const ZylGUI::Rectangle main = mWindow->getClientRectangle();

        addText(page, 0.0f, 5.0f, wc - 10.0f, 15.0f, "Select a primary bloodline for your character:");
        auto* primaryList = static_cast<ZylGUI::ImageListWidget*>(page->createWidget("ImageListWidget"));
        primaryList->setPosition(0.0f, 25.0f);
        primaryList->setSize(main.getWidth(), main.getHeight() - 125.0f);
        primaryList->setCallback(callback(this, &CreateCharacterWindow::onPrimaryBloodlineSelected), "Default");
        mPrimaryBloodlineList = primaryList;
        addText(page, 0.0f, hc - 65.0f, wc - 10.0f, 15.0f, "Select a secondary bloodline for your character:");
        auto* secondaryList = static_cast<ZylGUI::HorizontalListWidget*>(page->createWidget("HorizontalListWidget"));
        // The lower part is measured from the page's bottom edge. With a height of 600 the label
        // stands at 535 and the list fills 550 to 600.
        secondaryList->setPosition(0.0f, hc - 50.0f);
        secondaryList->setSize(wc, 50.0f);
        secondaryList->setCallback(callback(this, &CreateCharacterWindow::onSecondaryBloodlineSelected), "Default");
        mSecondaryBloodlineList = secondaryList;

        const ValueMap& bloodlines =
            CreationConstants::required("species." + speciesID() + ".bloodlines").getMap();
        bool first = true;
        // Both lists are filled in one pass, so an index means the same bloodline in each.
        // onPrimaryBloodlineSelected relies on this when it passes an index from one list to the
        // other.
        for (const auto& [id, value] : bloodlines) {
            const ValueMap& record = value.getMap();
            const std::string title = textOf(record, "title", id);
            RefPointer<ZylGUI::ImageListWidgetEntry> entry =
                effectEntry(title, unescapeLineBreaks(textOf(record, "description")), textOf(record, "image"), id,
                            id == primary || (primary.empty() && first), record);
            primaryList->addEntry(entry.get());
            secondaryList->addEntry(
                new ZylGUI::HorizontalListEntry(title, "", Variant(id), id == secondary || (secondary.empty() && first)));
            // Cleared only after both entries are made, because each list uses it to preselect the
            // first bloodline when the character has none.
            first = false;
        }
        setNextButton(false, true);
    });
}

// Writes every pair of the chosen defaults map to the character, with the key as the value's name.
// The argument which is the last part of the constant's path and is either "primary-defaults" or
// "secondary-defaults".
void CreateCharacterWindow::applyBloodlineDefaults(const std::string& species, const std::string& bloodline,
                                                   const std::string& which)
{
    // The defaults are optional: a missing or unusable map ends this step and nothing else.
    try {
        const ValueMap& defaults =
            CreationConstants::service().getConstant("species." + species + ".bloodlines." + bloodline + "." + which).getMap();
        // Values are written one by one. If one write throws, those before it stay and the rest
        // are left out.
        for (const auto& [name, value] : defaults)
            mCharacter->setValueClient(name, value, nullptr);
    } catch (...) {
    }
}

// Mended: both callbacks took the species from the species list's selection, while the page lists
// the bloodlines of "character.species"; a species picked there that changes nothing else made
// the lookups fail or read another species' constants.
void CreateCharacterWindow::onPrimaryBloodlineSelected(ZylGUI::GuiElement*, const ZylGUI::ValueList& values)
{
    // A new primary bloodline resets the secondary one to the same choice, so the player picks the
    // primary first and may then change the secondary.
    guarded("onPrimaryBloodlineSelected", [&] {
        const std::string species = speciesID();
        // The id comes from the list's selection. The callback's own values are used further down,
        // and only for the index.
        const Variant bloodline(selectedValue(mPrimaryBloodlineList.get()));
        for (const char* name : {"character.primary-bloodline", "character.secondary-bloodline",
                                 "compositor.primary-bloodline", "compositor.secondary-bloodline"})
            mCharacter->setValueClient(name, bloodline, nullptr);
        const Variant constants =
            CreationConstants::required("species." + species + ".bloodlines." + bloodline.getAsString() + ".constants");
        // Checked before either constants value is written, so a wrong type leaves the constants
        // that were there.
        requireMap(constants, species, bloodline.getAsString());
        mCharacter->setValueClient("compositor.primary-constants", constants, nullptr);
        mCharacter->setValueClient("compositor.secondary-constants", constants, nullptr);
        // Moves the lower list to the same bloodline by index, which works because both lists were
        // filled in the same order.
        if (mSecondaryBloodlineList && !values.empty())
            mSecondaryBloodlineList->setSelected(values[0].getAsInteger(), true, true);
        // Follows the writes above, so a default with the same name as one of those values
        // replaces it.
        applyBloodlineDefaults(species, bloodline.getAsString(), "primary-defaults");
        // Runs after the writes, when names, constants and defaults all belong to the new
        // bloodline.
        refreshStatistics(1);
    });
}

// Changes only the secondary half of the blend: the primary names and constants stay as
// onPrimaryBloodlineSelected left them.
void CreateCharacterWindow::onSecondaryBloodlineSelected(ZylGUI::GuiElement*, const ZylGUI::ValueList&)
{
    guarded("onSecondaryBloodlineSelected", [&] {
        const std::string species = speciesID();
        const Variant bloodline(selectedValue(mSecondaryBloodlineList.get()));
        mCharacter->setValueClient("character.secondary-bloodline", bloodline, nullptr);
        mCharacter->setValueClient("compositor.secondary-bloodline", bloodline, nullptr);
        const Variant constants =
            CreationConstants::required("species." + species + ".bloodlines." + bloodline.getAsString() + ".constants");
        // As for the primary bloodline, the type is checked before the constants reach the
        // compositor.
        requireMap(constants, species, bloodline.getAsString());
        mCharacter->setValueClient("compositor.secondary-constants", constants, nullptr);
        applyBloodlineDefaults(species, bloodline.getAsString(), "secondary-defaults");
        refreshStatistics(1);
    });
}

} // namespace SerkalaCharacterDemo
