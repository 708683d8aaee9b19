/*
 * Turns the choices made during character creation into core attribute and discipline values,
 * stores them on the character and draws them as a panel of names, bars and numbers.
 * computeStatistics starts from the defaults in the constant tables, adds the effects of the
 * choices that count at the given step, clamps the sums and writes them to the character.
 * buildStatisticsPanel reads those values back from the character, so it shows the result of the
 * last computation; refreshStatistics runs the two in that order.
 */
#include "SerkalaCharacterDemo/CharacterStatistics.h"

#include <algorithm>
#include <utility>

#include "CreationConstants.h"
#include "Serkala/SimulationObjectInstance.h"
#include "ZylEngine/Tools/StringTools.h"
#include "ZylGUI/Theme.h"
#include "ZylGraphics/Text/Font.h"

using ZylEngine::Math::Color;
using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;

namespace SerkalaCharacterDemo::CharacterStatistics {

namespace {

// Returns a reference in both cases, so the fallback has to be a static map that outlives the
// call. A definition that is not a map then reads like an empty record, and the callers' own
// defaults apply.
const ValueMap& recordOf(const Variant& value)
{
    static const ValueMap empty;
    return value.getType() == Variant::ValueType::Map ? value.getMap() : empty;
}

// Every definition gets an entry, at 0 when it has no default, so computeStatistics also writes
// the statistics no choice touches.
Sums defaults(const ValueMap& definitions)
{
    Sums sums;
    for (const auto& [id, definition] : definitions)
        sums[id] = ZylEngine::Tools::getValueFromMap(recordOf(definition), "default", Variant(0)).getAsFloat();
    return sums;
}

/// The record the character names in a choice map of its species; the id must exist, and a
/// missing one is reported with its whole constant path.
const ValueMap& choice(const std::string& species, const std::string& table, const std::string& id)
{
    const std::string path = "species." + species + "." + table;
    const ValueMap& choices = CreationConstants::required(path).getMap();
    // An empty id is looked up like any other, so callers that allow an unset choice must test for
    // it first, as computeStatistics does for occupations and schools.
    auto it = choices.find(id);
    if (it == choices.end())
        throw ZylEngine::Exception("The constant " + path + "." + id + " does not exist");
    return it->second.getMap();
}

struct Definition {
    std::string title;
    std::string description;
    Color color;
};

// The id must be a key of the same table, because at() throws otherwise; displayOrder supplies
// such ids. Missing fields fall back to "Unnamed", an empty description and white.
Definition definitionOf(const ValueMap& definitions, const std::string& id)
{
    const ValueMap& record = recordOf(definitions.at(id));
    using ZylEngine::Tools::getValueFromMap;
    return {getValueFromMap(record, "title", Variant("Unnamed")).getAsString(),
            getValueFromMap(record, "description", Variant("")).getAsString(),
            getValueFromMap(record, "color", Variant(Color(1.0f, 1.0f, 1.0f, 1.0f))).getAsColor()};
}

ZylGUI::TextWidget* text(ZylGUI::ContainerWidget* container, float x, float y, float w, const std::string& caption,
                         ZylGraphics::TextAlignmentMode horizontal)
{
    auto* widget = dynamic_cast<ZylGUI::TextWidget*>(container->createWidget("TextWidget"));
    widget->setPosition(x, y);
    widget->setSize(w, 20.0f);
    widget->setText(caption);
    widget->setHorizontalAlignment(horizontal);
    widget->setVerticalAlignment(ZylGraphics::TextAlignCenter);
    return widget;
}

// The value is a fraction, not the statistic itself: callers divide by the amount that should
// count as a full bar.
ZylGUI::ProgressWidget* bar(ZylGUI::ContainerWidget* container, float x, float y, float w, float value,
                            const Color& color)
{
    auto* widget = dynamic_cast<ZylGUI::ProgressWidget*>(container->createWidget("ProgressWidget"));
    widget->setPosition(x, y);
    widget->setSize(w, 20.0f);
    widget->setValue(value);
    widget->setProgressColor(color);
    return widget;
}

// Builds a separate tooltip tree on each call, so a row's name, bar and number do not share one
// widget.
void tooltip(ZylGUI::Widget* widget, const Definition& definition)
{
    widget->setTooltip(buildStatisticTooltip(definition.title, definition.description));
}

// The band is 20 high and callers move on by 25, which leaves a gap of 5 before the first row.
// Band and caption share one rectangle, 30 narrower than the container.
void header(ZylGUI::ContainerWidget* container, float y, const std::string& title)
{
    const float width = container->getSize().x - 30.0f;
    auto* band = dynamic_cast<ZylGUI::RectangleWidget*>(container->createWidget("RectangleWidget"));
    band->setPosition(0.0f, y);
    band->setSize(width, 20.0f);
    band->setRectangleStyle(1);
    band->setColor(Color(0.0f, 0.0f, 0.0f, 0.25f));
    ZylGUI::TextWidget* caption = text(container, 0.0f, y, width, title, ZylGraphics::TextAlignCenter);
    caption->setFont("Header");
}

Color themeText(ZylGUI::Widget* widget)
{
    ZylGUI::Theme* theme = widget->getRenderTheme();
    return theme ? theme->getColor("Text", Color::White, widget->getWindow()) : Color::White;
}

// Cuts toward zero instead of rounding, so 12.9 is shown as "12" while the bar beside it still
// uses 12.9.
std::string truncated(float value) { return std::to_string(static_cast<long long>(value)); }

} // namespace

// Adds to what the sums already hold, so it must run once for each choice that counts. A default
// of 10 with effects of +5 and -3 from two records ends at 12.
void applyChoiceEffects(const ValueMap& record, Sums& core, Sums& disciplines)
{
    // The pairs carry pointers so that the loop changes the caller's sums and not copies of them.
    for (auto [key, sums] : {std::pair<const char*, Sums*>{"core-attribute-effects", &core},
                             std::pair<const char*, Sums*>{"discipline-effects", &disciplines}})
        for (const auto& [id, value] : CreationConstants::mapOf(record, key)) {
            const float effect = value.getAsFloat();
            // A zero effect is skipped, so it cannot create an entry for an id the definitions
            // lack; a non-zero one does create it.
            if (effect != 0.0f)
                (*sums)[id] += effect;
        }
}

// Starts again from the defaults on each call instead of adjusting stored values, so repeating a
// call does not add effects twice, and a lower step drops the effects of later choices. The
// thresholds match the zero-based positions of the progress window's step names: 4 is Birthplace,
// for example.
void computeStatistics(Serkala::SimulationObjectInstance& character, int step)
{
    const ZylEngine::Services::ConstantsService& constants = CreationConstants::service();
    // The species in lower case, as the pages look its constants up.
    const std::string species = ZylEngine::Tools::LowerString(character.getValue("character.species").getAsString());
    Sums core = defaults(constants.getConstant("core-attributes").getMap());
    Sums disciplines = defaults(constants.getConstant("disciplines").getMap());
    auto value = [&](const char* name) { return character.getValue(name).getAsString(); };

    // Every record is looked up before anything is written: a missing one leaves the character's
    // statistics as the previous computation wrote them.
    applyChoiceEffects(CreationConstants::required("species." + species).getMap(), core, disciplines);
    if (step >= 4)
        applyChoiceEffects(choice(species, "origins", value("character.origin")), core, disciplines);
    // Only the primary bloodline adds effects; the secondary one plays no part in the sums.
    if (step >= 1)
        applyChoiceEffects(choice(species, "bloodlines", value("compositor.primary-bloodline")), core, disciplines);
    if (step >= 5) {
        // The table is looked up even when both occupations are empty.
        CreationConstants::required("species." + species + ".parent-occupations").getMap();
        // Each parent is added separately, so two parents with the same occupation count its
        // effects twice.
        for (const char* parent : {"character.fathers-occupation", "character.mothers-occupation"}) {
            const std::string id = value(parent);
            if (!id.empty())
                applyChoiceEffects(choice(species, "parent-occupations", id), core, disciplines);
        }
    }
    if (step >= 6)
        for (auto [table, name] : {std::pair{"schools", "character.school"}, std::pair{"academies", "character.academy"}}) {
            const std::string id = value(name);
            if (!id.empty())
                applyChoiceEffects(choice(species, table, id), core, disciplines);
        }

    // Clamping waits until all effects are in, so their order does not matter: 90 + 20 - 15 gives
    // 95, whereas clamping after each addition would give 100 - 15 = 85.
    for (const auto& [id, sum] : core)
        character.setValueClient("character.core-attributes." + id, Variant(std::clamp(sum, 0.0f, 100.0f)), nullptr);
    for (const auto& [id, sum] : disciplines)
        character.setValueClient("character.disciplines." + id, Variant(std::clamp(sum, 0.0f, 10000.0f)), nullptr);
}

// Sorts the ids by their "order" field, lowest first. A record without one counts as 0 and so
// comes before those with positive orders.
std::vector<std::string> displayOrder(const ValueMap& definitions)
{
    std::vector<std::pair<int, std::string>> ordered;
    for (const auto& [id, definition] : definitions)
        ordered.emplace_back(
            ZylEngine::Tools::getValueFromMap(recordOf(definition), "order", Variant(0)).getAsInteger(), id);
    // The stable sort keeps ids of equal order in the sequence of the table, so the rows do not
    // change places between rebuilds.
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> ids;
    for (auto& [order, id] : ordered)
        ids.push_back(std::move(id));
    return ids;
}

// Replaces the whole content of the container, so pointers to its earlier children must not be
// kept across a call. y is the top of the next row and is carried through all three sections.
void buildStatisticsPanel(ZylGUI::ScrollingContainerWidget* container,
                          const Serkala::SimulationObjectInstance& character)
{
    const ZylEngine::Services::ConstantsService& constants = CreationConstants::service();
    const ValueMap& survival = constants.getConstant("survival-statistics").getMap();
    const ValueMap& attributes = constants.getConstant("core-attributes").getMap();
    const ValueMap& disciplines = constants.getConstant("disciplines").getMap();
    container->clearChildren();
    using ZylGraphics::TextAlignLeft;
    using ZylGraphics::TextAlignRight;

    header(container, 0.0f, "Survival");
    float y = 25.0f;
    for (const std::string& id : displayOrder(survival)) {
        const Definition definition = definitionOf(survival, id);
        tooltip(text(container, 5.0f, y + 1.0f, 200.0f, definition.title, TextAlignLeft), definition);
        tooltip(bar(container, 155.0f, y, 160.0f, 0.5f, definition.color), definition);
        // The box ends at 155 + 156 = 311, 4 short of the bar's right edge at 315, so the
        // right-aligned number keeps a small margin inside the bar.
        text(container, 155.0f, y + 1.0f, 156.0f, "100", TextAlignRight);
        y += 25.0f;
    }
    for (const char* label : {"Hydration: ", "Temperature: "}) {
        text(container, 5.0f, y + 1.0f, 200.0f, label, TextAlignLeft);
        text(container, 155.0f, y + 1.0f, 156.0f, "Disabled", TextAlignRight)->setColor(Color(1.0f, 0.0f, 0.0f, 1.0f));
        y += 25.0f;
    }

    header(container, y, "Core Attributes");
    y += 25.0f;
    const std::vector<std::string> attributeIds = displayOrder(attributes);
    for (size_t n = 0; n < attributeIds.size(); ++n) {
        const Definition definition = definitionOf(attributes, attributeIds[n]);
        // Two columns: even positions start at x = 5, odd ones at 175.
        const float x = 5.0f + 170.0f * float(n % 2);
        const float v = character.getValue("character.core-attributes." + attributeIds[n]).getAsFloat();
        tooltip(text(container, x, y + 1.0f, 200.0f, definition.title, TextAlignLeft), definition);
        // An attribute of 30 counts as a full bar, so 15 gives 0.5.
        tooltip(bar(container, x + 80.0f, y, 60.0f, v / 30.0f, definition.color), definition);
        tooltip(text(container, x + 80.0f, y + 1.0f, 56.0f, truncated(v), TextAlignRight), definition);
        // The row advances after the right column, or after the last attribute when the count is
        // odd. Five attributes take three rows; without the second test the next header would land
        // on the third.
        if (n % 2 == 1 || n + 1 == attributeIds.size())
            y += 25.0f;
    }

    header(container, y, "Disciplines");
    y += 25.0f;
    for (const std::string& id : displayOrder(disciplines)) {
        const Definition definition = definitionOf(disciplines, id);
        const float v = character.getValue("character.disciplines." + id).getAsFloat();
        tooltip(text(container, 5.0f, y + 1.0f, 200.0f, definition.title, TextAlignLeft), definition);
        // Created in white and coloured on the next line, because the theme colour is read from
        // the widget, which must exist first. An amount of 1000 counts as a full bar.
        ZylGUI::ProgressWidget* progress = bar(container, 155.0f, y, 160.0f, v / 1000.0f, Color::White);
        progress->setProgressColor(themeText(progress));
        tooltip(progress, definition);
        tooltip(text(container, 155.0f, y + 1.0f, 156.0f, truncated(v) + " EXP", TextAlignRight), definition);
        y += 25.0f;
    }
    // Comes last, when all rows are placed, so that the range is taken from the finished panel.
    container->updateScrollRange();
}

// If computeStatistics throws over a missing record, the panel is not rebuilt and keeps its
// earlier content.
void refreshStatistics(Serkala::SimulationObjectInstance& character, int step,
                       ZylGUI::ScrollingContainerWidget* container)
{
    computeStatistics(character, step);
    buildStatisticsPanel(container, character);
}

// Builds a caption, a thin line and a wrapped description below each other, and sizes the
// container to the description's height. The widget is created by the "Default" GUI and returned
// for the caller to attach.
ZylGUI::Widget* buildStatisticTooltip(const std::string& title, const std::string& description)
{
    auto* service = dynamic_cast<ZylGUI::GuiService*>(ZylEngine::Core::Get().getService("GuiService"));
    if (!service)
        throw ZylEngine::Exception("The service GuiService is not a GUI service");
    auto* tip = dynamic_cast<ZylGUI::ContainerWidget*>(service->getGui("Default")->createWidget("ContainerWidget"));
    tip->setBorderVisible(false);

    auto* caption = dynamic_cast<ZylGUI::TextWidget*>(tip->createWidget("TextWidget"));
    caption->setPosition(2.0f, 2.0f);
    caption->setSize(286.0f, 25.0f);
    caption->setFont("Header");
    caption->setText(title);

    auto* rule = dynamic_cast<ZylGUI::RectangleWidget*>(tip->createWidget("RectangleWidget"));
    rule->setPosition(0.0f, 27.0f);
    rule->setSize(286.0f, 1.0f);
    rule->setColor(themeText(caption));

    auto* body = dynamic_cast<ZylGUI::TextWidget*>(tip->createWidget("TextWidget"));
    body->setPosition(0.0f, 32.0f);
    body->setWrap(true);
    body->setText(description);
    // The height is measured at 286, the same width the body gets, so the measured wrapping fits
    // the box. Without a font the body gets a height of 0.
    ZylGraphics::Font* font = body->getRenderFont();
    const float height = font ? font->getTextHeight(description, 286.0f) : 0.0f;
    body->setSize(286.0f, height);

    // 34 is the body's top at 32 plus 2 spare below it. The sum is cut to a whole number: a text
    // height of 41.5 gives 75.5 and so 75, which still covers the body's end at 73.5.
    tip->setSize(300.0f, float(static_cast<int>(height + 34.0f)));
    return tip;
}

} // namespace SerkalaCharacterDemo::CharacterStatistics
