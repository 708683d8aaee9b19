// Steps 2 and 3 of the creation window: the species' colour options and body options, one
// option-list model with select, colour chooser and slider controls.
#include <algorithm>

#include "CreationConstants.h"
#include "CreationPages.h"
#include "Serkala/SimulationObjectInstance.h"
#include "SerkalaCharacterDemo/CreateCharacterState.h"
#include "ZylEngine/Tools/StringTools.h"

namespace SerkalaCharacterDemo {

using ZylEngine::Math::Color;
using ZylEngine::Math::Vector2;
using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::ValueList;
using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;
using CreationPages::guarded;
using CreationPages::textOf;
using ColorChooser = Serkala::SerkalaColorSelectWidget;

namespace {

// Tells a missing key from one set to false: a missing key gives the fallback, a present one gives
// its own value even when that is false.
bool flagOf(const ValueMap& record, const std::string& key, bool fallback)
{
    auto it = record.find(key);
    return it == record.end() ? fallback : it->second.getAsBool();
}

/// "custom", "palette" and "match" name their modes; any other text is palette mode.
ColorChooser::Mode modeOf(const std::string& text, ColorChooser::Mode fallback)
{
    if (text == "custom")
        return ColorChooser::ModeCustom;
    if (text == "palette")
        return ColorChooser::ModePalette;
    if (text == "match")
        return ColorChooser::ModeMatch;
    // Text that matches none of the three names, empty text included, gives the caller's fallback.
    // That is palette mode only where the caller passes it. The names are compared exactly, so
    // "Custom" is not recognised.
    return fallback;
}

// Reads a text that a control stored in its custom data when it was built. A null element or one
// that is not a widget gives an empty text, which the handlers below take as nothing to store.
std::string customText(ZylGUI::GuiElement* element, const std::string& key)
{
    auto* widget = dynamic_cast<ZylGUI::Widget*>(element);
    return widget ? textOf(widget->getCustomData(), key) : "";
}

} // namespace

// addColorControl appends its choosers to mMatchColorWidgets, so the map is emptied before a
// rebuild. Without this, choosers of the former build would stay registered and still be told of
// colour changes.
void CreateCharacterWindow::buildColorOptionsPage()
{
    mMatchColorWidgets.clear();
    buildOptionsPage(2, "color-options");
}

// Leaves mMatchColorWidgets alone: options of type "color" get a control at step 2 only, so this
// page registers no followers.
void CreateCharacterWindow::buildBodyOptionsPage() { buildOptionsPage(3, "body-options"); }

// The requirements are alternatives: the first one that is met makes the result true. With a
// bloodline and a second key listed, a character of that bloodline passes whatever the second
// value is.
bool CreateCharacterWindow::checkOptionRequirements(const ValueMap& requirements) const
{
    // An empty map counts as not met. It differs from having no "requirements" key at all, which
    // the callers test for first and treat as available.
    if (requirements.empty())
        return false;
    for (const auto& [key, wanted] : requirements) {
        // "bloodline" is not looked up as a single value. It is met by the primary or the
        // secondary bloodline, while other keys are compared with the "compositor." value of the
        // same name.
        if (key == "bloodline") {
            const std::string primary = mCharacter->getValue("compositor.primary-bloodline").getAsString();
            const std::string secondary = mCharacter->getValue("compositor.secondary-bloodline").getAsString();
            auto matches = [&](const Variant& value) {
                const std::string text = value.getAsString();
                return text == primary || text == secondary;
            };
            // The wanted bloodline may be a list, of which one match is enough, or a single value.
            if (wanted.getType() == Variant::ValueType::List) {
                const ValueList& any = wanted.getList();
                if (std::any_of(any.begin(), any.end(), matches))
                    return true;
            } else if (matches(wanted)) {
                return true;
            }
        } else if (mCharacter->getValue("compositor." + key) == wanted) {
            return true;
        }
    }
    return false;
}

// Builds the page in two passes over the species' option list: the first collects the categories,
// the second draws a header for each category and its options beneath. The running y is handed by
// reference to the add...Control methods, which move it past their own control.
void CreateCharacterWindow::buildOptionsPage(int step, const std::string& listName)
{
    ZylGUI::ContainerWidget* page = mPages[step].get();
    // The page is rebuilt from nothing each time, so the old controls go first and are not stacked
    // under the new ones.
    page->clearChildren();
    guarded(step == 2 ? "buildColorOptionsPage" : "buildBodyOptionsPage", [&] {
        auto* container = static_cast<ZylGUI::ScrollingContainerWidget*>(page->createWidget("ScrollingContainerWidget"));
        container->setPosition(0.0f, 0.0f);
        container->setSize(page->getSize());
        const float width = container->getSize().x;
        // The list belongs to the species: for the species id "x" and the list "color-options" the
        // path is "species.x.color-options".
        const ValueList& options =
            CreationConstants::required("species." + speciesID() + "." + listName).getList();
        // An option whose requirements fail hides itself and every option after it.
        auto available = [&](const ValueMap& option) {
            auto it = option.find("requirements");
            return it == option.end() || checkOptionRequirements(it->second.getMap());
        };

        // Categories are kept in the order of their first appearance. Options in the categories A,
        // B, A give the headers A and B. An option without a category gets no header and is not
        // drawn in the second pass.
        ZylEngine::Tools::StringList categories;
        for (const Variant& entry : options) {
            const ValueMap& option = entry.getMap();
            // Ends the whole pass, so the order of the list matters: options that must remain
            // visible have to stand before one whose requirements can fail.
            if (!available(option))
                break;
            const std::string category = textOf(option, "category");
            if (!category.empty() && !ZylEngine::Tools::StringInList(category, categories, false))
                categories.push_back(category);
        }

        float y = 0.0f;
        // The option list is walked once per category. For options 1, 2, 3 in the categories A, B,
        // A the page shows 1 and 3 under A, then 2 under B.
        for (const std::string& category : categories) {
            auto* band = static_cast<ZylGUI::RectangleWidget*>(container->createWidget("RectangleWidget"));
            band->setPosition(0.0f, y);
            band->setSize(width - 30.0f, 20.0f);
            band->setRectangleStyle(1);
            band->setColor(Color(0.0f, 0.0f, 0.0f, 0.25f));
            auto* header = static_cast<ZylGUI::TextWidget*>(container->createWidget("TextWidget"));
            header->setPosition(0.0f, y);
            header->setSize(width - 30.0f, 20.0f);
            header->setText(category);
            header->setHorizontalAlignment(ZylGraphics::TextAlignCenter);
            header->setVerticalAlignment(ZylGraphics::TextAlignCenter);
            header->setFont("Header");
            y += 25.0f;

            for (const Variant& entry : options) {
                const ValueMap& option = entry.getMap();
                // Must stop at the same option as the first pass, or a category collected there
                // could end up with a header and no options.
                if (!available(option))
                    break;
                if (textOf(option, "category") != category)
                    continue;
                auto* title = static_cast<ZylGUI::TextWidget*>(container->createWidget("TextWidget"));
                title->setPosition(5.0f, y);
                title->setSize(width - 80.0f, 15.0f);
                title->setText(textOf(option, "title"));
                y += 20.0f;

                // Image and control stand side by side, so the height of each is noted and the row
                // ends below the lower of the two.
                bool imaged = false;
                float bottom = 0.0f;
                const std::string imagePath = textOf(option, "image");
                if (!imagePath.empty()) {
                    auto* image = static_cast<ZylGUI::ImageWidget*>(container->createWidget("ImageWidget"));
                    image->setImage(imagePath);
                    // An image that yields no texture is given a size of 0 by 0, and the row is
                    // then governed by the control.
                    const ZylGraphics::Texture* texture = image->getImage();
                    const float w = texture ? float(texture->getWidth()) : 0.0f;
                    const float h = texture ? float(texture->getHeight()) : 0.0f;
                    image->setSize(w, h);
                    // Centres the image in a column 80 wide that starts at x = 5, left of the
                    // controls at x = 90. A texture 60 wide is placed at 5 + (80 - 60) * 0.5 = 15.
                    image->setPosition(5.0f + (80.0f - w) * 0.5f, y);
                    image->setBorderVisible(false);
                    // The row's lower edge with a margin of 5, cut to a whole number. An image 64
                    // high at y = 45 gives 114.
                    bottom = float(int(y + h + 5.0f));
                    imaged = true;
                }
                // "enum" is drawn on both pages, "color" at step 2 and "morph" at step 3. Any
                // other combination leaves the title, and the image if there is one, without a
                // control.
                const std::string type = textOf(option, "type");
                if (type == "enum")
                    addEnumControl(container, option, y);
                else if (type == "color" && step == 2)
                    addColorControl(container, option, y);
                else if (type == "morph" && step == 3)
                    addMorphControl(container, option, y);
                // Takes the lower edge of image or control. An enum control moves y from 45 to 75;
                // beside an image ending at 114 the next row starts at 114.
                if (imaged)
                    y = std::max(y, bottom);
            }
        }
        // The scroll range is updated last, once all the controls have been placed in the
        // container.
        container->updateScrollRange();
        setNextButton(false, true);
    });
}

// Adds a select whose entries are the choices open to this character, and moves y on by 30: 25 for
// the select and 5 of space.
void CreateCharacterWindow::addEnumControl(ZylGUI::ScrollingContainerWidget* container, const ValueMap& option, float& y)
{
    const std::string parameter = textOf(option, "parameter");
    auto* select = static_cast<ZylGUI::SelectWidget*>(container->createWidget("SelectWidget"));
    select->setPosition(90.0f, y);
    select->setSize(container->getSize().x - 120.0f, 25.0f);
    // The name is stored without "compositor.", which onEnumOptionSelected adds when it writes the
    // value.
    select->setCustomData(ValueMap{{"parameter", Variant(parameter)}});
    select->setCallback(new ZylGUI::MemberGuiCallback<CreateCharacterWindow>(this, &CreateCharacterWindow::onEnumOptionSelected),
                        "Default");
    y += 30.0f;

    const std::string current = mCharacter->getValue("compositor." + parameter).getAsString();
    // Choices written in the option itself go before "options-source", which names a constant
    // holding them. With neither, choices stays null and the select has no entries.
    const ValueMap* choices = nullptr;
    if (auto it = option.find("options"); it != option.end())
        choices = &it->second.getMap();
    else if (auto source = option.find("options-source"); source != option.end())
        choices = &CreationConstants::required(source->second.getAsString()).getMap();
    // shown counts the entries added, not those of the map. If b is hidden among a, b, c and the
    // current id is c, selected becomes 1 and not 2.
    int shown = 0, selected = 0;
    if (choices)
        for (const auto& [id, value] : *choices) {
            const ValueMap& choice = value.getMap();
            // A choice whose requirements fail is skipped by itself and the ones after it are
            // still tried, unlike in the option list, where the first failure ends the pass.
            if (auto requirements = choice.find("requirements");
                requirements != choice.end() && !checkOptionRequirements(requirements->second.getMap()))
                continue;
            select->addEntry(textOf(choice, "title", id), id, Variant());
            if (id == current)
                selected = shown;
            ++shown;
        }
    // Raised with the callback already attached, so the selected choice is written back to the
    // character. If the current value is missing or hidden, the first shown choice thereby
    // replaces it.
    select->setSelected(selected, true);
}

// Adds a colour chooser with palette, custom and match modes and moves y on by 155, which is its
// height of 145 and 10 of space.
void CreateCharacterWindow::addColorControl(ZylGUI::ScrollingContainerWidget* container, const ValueMap& option, float& y)
{
    const std::string parameter = textOf(option, "parameter");
    const std::string modeParameter = textOf(option, "mode-parameter");
    const std::string matchParameter = textOf(option, "match-mode-parameter");
    const std::string paletteID = textOf(option, "palette-id");

    auto* chooser = static_cast<ColorChooser*>(container->createWidget(ColorChooser::getClassNameStatic()));
    chooser->setPosition(90.0f, y);
    chooser->setSize(container->getSize().x - 120.0f, 145.0f);
    y += 155.0f;
    chooser->setParameterID(parameter);
    // An option that says nothing gets the palette and custom modes but not the match mode, which
    // has to be enabled in its record.
    chooser->setPaletteOptionEnabled(flagOf(option, "palette-mode-enabled", true));
    chooser->setPaletteOptionTitle(textOf(option, "palette-mode-title", "Palette"));
    chooser->setCutomOptionEnabled(flagOf(option, "custom-mode-enabled", true));
    chooser->setCustomOptionTitle(textOf(option, "custom-mode-title", "Custom"));
    chooser->setMatchOptionEnabled(flagOf(option, "match-mode-enabled", false));
    chooser->setMatchOptionTitle(textOf(option, "match-mode-title", "Match"));
    if (!paletteID.empty())
        chooser->setPaletteFromConstant(paletteID);
    // An option without a parameter (or match parameter) has no value to show.
    if (!matchParameter.empty())
        chooser->setMatchColor(mCharacter->getValue("compositor." + matchParameter).getAsColor());
    if (!parameter.empty())
        chooser->setSelectedColor(mCharacter->getValue("compositor." + parameter).getAsColor());
    // Three sources in rising order: palette mode, the option's "default-mode", then the mode
    // stored for the character. With a default of "custom", an empty stored mode gives custom and
    // a stored "match" gives match.
    ColorChooser::Mode mode = modeOf(textOf(option, "default-mode"), ColorChooser::ModePalette);
    if (!modeParameter.empty())
        mode = modeOf(mCharacter->getValue("compositor." + modeParameter).getAsString(), mode);
    chooser->setSelectedMode(mode);
    // Attached after the colours and the mode are set, so that setting up the chooser cannot reach
    // onColorOptionChanged and write to the character.
    chooser->setCallback(new ZylGUI::MemberGuiCallback<CreateCharacterWindow>(this, &CreateCharacterWindow::onColorOptionChanged),
                         "Default");
    chooser->setCustomData(
        ValueMap{{"color-parameter", Variant(parameter)}, {"mode-parameter", Variant(modeParameter)}});
    // Registers the chooser under the parameter whose colour it can follow. Several choosers may
    // follow the same parameter, so the map holds a list for each.
    if (!matchParameter.empty())
        mMatchColorWidgets[matchParameter].emplace_back(chooser);
}

// Adds a slider for one body parameter, with a range of 0 to 1 where the option gives no limits,
// and moves y on by 30.
void CreateCharacterWindow::addMorphControl(ZylGUI::ScrollingContainerWidget* container, const ValueMap& option, float& y)
{
    const std::string parameter = textOf(option, "parameter");
    const float low = ZylEngine::Tools::getValueFromMap(option, "range-min", Variant(0.0f)).getAsFloat();
    const float high = ZylEngine::Tools::getValueFromMap(option, "range-max", Variant(1.0f)).getAsFloat();
    auto* slider = static_cast<ZylGUI::ScrollWidget*>(container->createWidget("ScrollWidget"));
    slider->setPosition(90.0f, y);
    slider->setSize(container->getSize().x - 120.0f, 15.0f);
    // The range is set before the value, so that the value is placed within the option's own
    // limits.
    slider->setRange(Vector2(low, high));
    slider->setCustomData(ValueMap{{"parameter", Variant(parameter)}});
    // An option without a parameter has no stored value to show, so its slider rests at the low
    // end.
    const float value = parameter.empty() ? low : mCharacter->getValue("compositor." + parameter).getAsFloat();
    slider->setValue(value);
    slider->setCallback(new ZylGUI::MemberGuiCallback<CreateCharacterWindow>(this, &CreateCharacterWindow::onMorphOptionChanged),
                        "Default");
    slider->setValue(value);
    y += 30.0f;
}

// The second callback value is the one stored. If the control has no parameter or fewer than two
// values arrive, the character is left unchanged.
void CreateCharacterWindow::onEnumOptionSelected(ZylGUI::GuiElement* element, const ZylGUI::ValueList& values)
{
    const std::string parameter = customText(element, "parameter");
    if (!parameter.empty() && values.size() > 1)
        mCharacter->setValueClient("compositor." + parameter, Variant(values[1].getAsString()), nullptr);
}

// The chooser sends its mode first and its colour second. Both are stored, then the colour is
// passed on to the choosers registered as followers of this parameter.
void CreateCharacterWindow::onColorOptionChanged(ZylGUI::GuiElement* element, const ZylGUI::ValueList& values)
{
    guarded("onColorOptionChanged", [&] {
        const std::string modeParameter = customText(element, "mode-parameter");
        const std::string colorParameter = customText(element, "color-parameter");
        // Without a colour parameter nothing is stored, not even the mode, and no follower is
        // told.
        if (colorParameter.empty() || values.size() < 2)
            return;
        const Color color = values[1].getAsColor();
        if (!modeParameter.empty())
            mCharacter->setValueClient("compositor." + modeParameter, Variant(values[0].getAsString()), nullptr);
        mCharacter->setValueClient("compositor." + colorParameter, Variant(color), nullptr);
        // The key is the changed parameter itself. A chooser built with the "match-mode-parameter"
        // "a" is found here when the colour of "a" changes.
        auto followers = mMatchColorWidgets.find(colorParameter);
        if (followers == mMatchColorWidgets.end())
            return;
        // Walk a copy: the map may change while the followers are told.
        const std::list<RefPointer<ColorChooser>> list = followers->second;
        // All followers learn the new match colour, so it is ready if the player switches mode
        // later. Only those now in match mode have their own parameter overwritten. The loop
        // itself does not look up followers of these followers.
        for (const RefPointer<ColorChooser>& follower : list) {
            follower->setMatchColor(color);
            if (follower->getSelectedMode() == ColorChooser::ModeMatch && !follower->getParameterID().empty())
                mCharacter->setValueClient("compositor." + follower->getParameterID(), Variant(color), nullptr);
        }
    });
}

// Unlike the other two handlers this one needs a single value, which is stored as it arrives,
// without conversion to text.
void CreateCharacterWindow::onMorphOptionChanged(ZylGUI::GuiElement* element, const ZylGUI::ValueList& values)
{
    const std::string parameter = customText(element, "parameter");
    if (!parameter.empty() && !values.empty())
        mCharacter->setValueClient("compositor." + parameter, values[0], nullptr);
}

} // namespace SerkalaCharacterDemo
