/*
 * Produces the texts shown about a character: tags for text templates, coloured effect lines,
 * select entries, the parents' occupation texts, the full name and a column of glyph images. The
 * functions read the character and the constant tables, and several write into a list, tag map or
 * widget that the caller passes in. fillOccupationDescription joins several of them: it takes the
 * selected entry's id, shows the text from occupationDescription, then adds the lines from
 * buildEffectLines. An effect group with nothing to show becomes an empty string, which addLine
 * drops.
 */
#include "SerkalaCharacterDemo/CharacterTexts.h"

#include <map>

#include "CreationConstants.h"
#include "Serkala/SimulationObjectInstance.h"
#include "ZylEngine/Tools/StringTools.h"

using ZylEngine::Math::Color;
using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;
using TextLine = ZylGUI::TextLinesWidget::TextLine;

namespace SerkalaCharacterDemo::CharacterTexts {

namespace {

// "+N what", built by appending: g++ 12 warns falsely on "+" + std::to_string(n) in Release.
std::string plusCount(size_t count, const char* what)
{
    std::string line(1, '+');
    line += std::to_string(count);
    line += what;
    return line;
}

// Creates the tag or overwrites it completely. Resetting the list flag and the items matters when
// the name was used for a list before.
void setTag(Serkala::TagMap& tags, const std::string& name, const std::string& text)
{
    Serkala::Tag& tag = tags[name];
    tag.text = text;
    tag.isList = false;
    tag.items.clear();
}

/// The title of a statistic in a definition table, "???" when the record or its title is absent.
std::string statisticTitle(const ValueMap& definitions, const std::string& id)
{
    auto it = definitions.find(id);
    if (it == definitions.end() || it->second.getType() != Variant::ValueType::Map)
        return "???";
    return ZylEngine::Tools::getValueFromMap(it->second.getMap(), "title", Variant("???")).getAsString();
}

/// The line of one numeric effect map: "+n title" and "n title" pieces in id order, zeros left out.
std::string numericLine(const ValueMap& effects, const ValueMap& definitions, const std::string& heading)
{
    std::string text;
    for (const auto& [id, value] : effects) {
        const float v = value.getAsFloat();
        if (v == 0.0f)
            continue;
        // Cut toward zero, so 2.7 shows as "+2" and -1.5 as "-1". Negative numbers bring their own
        // sign, which is why only the plus is added below.
        const std::string n = std::to_string(static_cast<long long>(v));
        // The heading is written with the first non-zero effect, so a map of zeros gives an empty
        // string and no line. Effects of 5 and -2 on attributes titled Strength and Agility give
        // "Core Attributes: +5 Strength, -2 Agility".
        const std::string separator = text.empty() ? heading + ": " : ", ";
        text += separator + (v > 0.0f ? "+" : "") + n + " " + statisticTitle(definitions, id);
    }
    return text;
}

// Lists the values and leaves out the keys, separated by commas in the order of the map.
std::string joinedValues(const ValueMap& values, const std::string& heading)
{
    // Without this test an empty map would give the bare heading, which addLine would not drop.
    if (values.empty())
        return "";
    std::string text = heading + ": ";
    bool first = true;
    for (const auto& [key, value] : values) {
        text += (first ? "" : ", ") + value.getAsString();
        first = false;
    }
    return text;
}

// The new line is handed straight to a RefPointer, so the list holds the reference and nobody
// deletes the line by hand.
void addLine(TextLineList& lines, const std::string& text, const Color& color)
{
    if (!text.empty())
        lines.push_back(RefPointer<TextLine>(new TextLine(text, color, "")));
}

} // namespace

// Names that differ only in case are separate tags: one gives the word for the middle of a
// sentence, the other for its start. The names are the keys a template is parsed with, so renaming
// one, its spelling included, breaks the texts that use it.
void fillTextTemplateTags(const Serkala::SimulationObjectInstance& character, Serkala::TagMap& tags)
{
    auto value = [&](const char* name) { return character.getValue(name).getAsString(); };
    using ZylEngine::Tools::CapitalizeString;
    // Any value other than exactly "male", an empty one included, gives the feminine words.
    const bool male = value("character.sex") == "male";
    setTag(tags, "character.name", value("character.name"));
    setTag(tags, "character.pronoun", male ? "he" : "she");
    setTag(tags, "Character.Pronoun", male ? "He" : "She");
    setTag(tags, "character.pronoun-posessive", male ? "his" : "her");
    setTag(tags, "Character.Pronoun-Posessive", male ? "His" : "Her");
    setTag(tags, "character.species", CapitalizeString(value("character.species")));
    const std::string primary = CapitalizeString(value("character.primary-bloodline"));
    const std::string secondary = CapitalizeString(value("character.secondary-bloodline"));
    setTag(tags, "character.primary-bloodline", primary);
    setTag(tags, "character.secondary-bloodline", secondary);
    setTag(tags, "character.birthplace", CapitalizeString(value("character.origin")));
    setTag(tags, "character.sex", value("character.sex"));
    setTag(tags, "Character.Sex", CapitalizeString(value("character.sex")));
    // Compares the two texts, so two unset bloodlines also count as a match.
    setTag(tags, "bloodlines-match", ZylEngine::Tools::BoolToString(primary == secondary));
    setTag(tags, "father.name", value("character.fathers-name"));
    setTag(tags, "mother.name", value("character.mothers-name"));
}

// Appends up to seven lines in a fixed order and does not clear the list, so a caller who wants
// only this record's lines must pass an empty one.
void buildEffectLines(const ValueMap& record, TextLineList& lines)
{
    const ZylEngine::Services::ConstantsService& constants = CreationConstants::service();
    const ValueMap& survival = constants.getConstant("survival-statistics").getMap();
    const ValueMap& attributes = constants.getConstant("core-attributes").getMap();
    const ValueMap& disciplines = constants.getConstant("disciplines").getMap();
    using CreationConstants::mapOf;
    using CreationConstants::listOf;

    addLine(lines, numericLine(mapOf(record, "survival-statistic-effects"), survival, "Survival Statistics"),
            Color(1.0f, 0.2f, 0.0f, 1.0f));
    addLine(lines, numericLine(mapOf(record, "core-attribute-effects"), attributes, "Core Attributes"),
            Color(0.0f, 0.7f, 1.0f, 1.0f));
    // Only the number is shown: three disciplines give "+3 Disciplines Available". The test for
    // zero is needed because plusCount never returns an empty text, so addLine would keep a "+0"
    // line.
    const size_t available = listOf(record, "available-disciplines").size();
    if (available > 0)
        addLine(lines, plusCount(available, " Disciplines Available"), Color(0.3f, 1.0f, 0.3f, 1.0f));
    addLine(lines, numericLine(mapOf(record, "discipline-effects"), disciplines, "Disciplines"),
            Color(0.3f, 1.0f, 0.3f, 1.0f));
    addLine(lines, joinedValues(mapOf(record, "discipline-skill-effects"), "Skills"), Color(0.2f, 0.6f, 0.2f, 1.0f));
    addLine(lines, joinedValues(mapOf(record, "inventory-effects"), "Inventory Items"), Color(1.0f, 0.7f, 0.0f, 1.0f));
    const size_t entries = mapOf(record, "available-lexicon-entries").size();
    if (entries > 0)
        addLine(lines, plusCount(entries, " Lexicon Entries Added"), Color(0.8f, 0.5f, 1.0f, 1.0f));
}

// Expects an empty select, because the selected position is counted from the first entry added
// here.
void fillSelectFromConstants(ZylGUI::SelectWidget* select, const ValueMap& table, const std::string& selectedId,
                             bool raise)
{
    // Grouping by order sorts the entries, as std::map walks its keys upwards; ids with the same
    // order stay in the sequence of the table.
    std::map<int, std::vector<std::string>> byOrder;
    for (const auto& [id, record] : table) {
        // Records without a display order count as 100: they follow those with 10 or 20 and come
        // before those with 200.
        const int order = record.getType() == Variant::ValueType::Map
                              ? ZylEngine::Tools::getValueFromMap(record.getMap(), "display-order", Variant(100))
                                    .getAsInteger()
                              : 100;
        byOrder[order].push_back(id);
    }
    int position = 0;
    int selected = 0;
    for (const auto& [order, ids] : byOrder)
        for (const std::string& id : ids) {
            const Variant& record = table.at(id);
            const std::string title =
                record.getType() == Variant::ValueType::Map
                    ? ZylEngine::Tools::getValueFromMap(record.getMap(), "title", Variant("???")).getAsString()
                    : "???";
            select->addEntry(title, id, Variant());
            // If no id matches, selected stays 0 and the first entry is chosen. With the entries
            // a, b, c and the id c, it becomes 2.
            if (id == selectedId)
                selected = position;
            ++position;
        }
    select->setSelected(selected, raise);
}

// Fills the general character tags first and then adds those of the given parent, so one
// occupation text can serve for father and mother. The tag map is local, so nothing carries over
// from one parent to the other.
std::string occupationDescription(const Serkala::SimulationObjectInstance& character, Parent parent,
                                  const ValueMap& occupation)
{
    Serkala::TextTemplate description;
    description.setData(ZylEngine::Tools::getValueFromMap(occupation, "description").getAsString());
    Serkala::TagMap tags;
    fillTextTemplateTags(character, tags);
    const bool father = parent == Parent::Father;
    setTag(tags, "parent", father ? "father" : "mother");
    setTag(tags, "parent.name",
           character.getValue(father ? "character.fathers-name" : "character.mothers-name").getAsString());
    setTag(tags, "parent.pronoun", father ? "he" : "she");
    setTag(tags, "Parent.Pronoun", father ? "He" : "She");
    // The word order differs from "character.pronoun-posessive": here the possessive part comes
    // first, and a template must use each name exactly as it is set.
    setTag(tags, "parent.posessive-pronoun", father ? "his" : "her");
    setTag(tags, "Parent.Posessive-Pronoun", father ? "His" : "Her");
    std::string text;
    description.parse(tags, text);
    return text;
}

void fillOccupationDescription(const Serkala::SimulationObjectInstance& character, Parent parent,
                               ZylGUI::SelectWidget* select, ZylGUI::TextLinesWidget* pane)
{
    const ValueMap& species = CreationConstants::service().getConstant("species").getMap();
    // The species is used as the key just as it is stored, so it must be spelled as in the table.
    const ValueMap& record =
        ZylEngine::Tools::getValueFromMap(species, character.getValue("character.species").getAsString()).getMap();
    const ValueMap& occupations = ZylEngine::Tools::getValueFromMap(record, "parent-occupations").getMap();
    // Cleared before the selection is tested, so a select without a selected entry leaves an empty
    // pane and not the previous occupation's text.
    pane->clearLines();
    ZylGUI::SelectWidgetEntry* entry = select->getSelectedEntry();
    if (!entry)
        return;
    // The entry's id must be an occupation key, which holds when fillSelectFromConstants filled
    // the select from the same table.
    const ValueMap& occupation = ZylEngine::Tools::getValueFromMap(occupations, entry->getID()).getMap();
    pane->addTextLine(occupationDescription(character, parent, occupation), Color(0.0f, 0.0f, 0.0f, 0.0f), "", 3);
    TextLineList lines;
    buildEffectLines(occupation, lines);
    pane->addTextLines(lines);
}

// Joins the name and the capitalised title of the origin: "Ana" with the title "north" becomes
// "Ana da'North". The origin is looked up among the Veskari origins whatever the species, so it
// must exist there.
std::string buildFullName(const Serkala::SimulationObjectInstance& character)
{
    const ValueMap& origin =
        CreationConstants::required("species.veskari.origins." + character.getValue("character.origin").getAsString())
            .getMap();
    const std::string title = ZylEngine::Tools::getValueFromMap(origin, "origin-title").getAsString();
    return character.getValue("character.name").getAsString() + " da'" + ZylEngine::Tools::CapitalizeString(title);
}

// Replaces the earlier glyphs with one image per character, stacked downwards. If a needed texture
// has not loaded yet, it returns with the list empty, and a later call can build the whole name.
void buildNameGlyphs(ZylGUI::Window* window, const std::string& text, const Serkala::SerkalaCore::GlyphTable& table,
                     GlyphWidgetList& glyphs)
{
    // Detached before the list is cleared: dropping the references alone would not take the old
    // images out of the window.
    for (const RefPointer<ZylGUI::ImageWidget>& glyph : glyphs)
        window->getRoot()->detach(glyph.get());
    glyphs.clear();

    std::vector<std::string> keys;
    Serkala::SerkalaCore::getVeskariScriptCharacters(table, text, keys);
    // All textures are checked before the first widget is created, so a name never appears in
    // part. Each key other than a space is taken to be in the table.
    for (const std::string& key : keys) {
        if (key == " ")
            continue;
        const auto found = table.find(key);
        if (!found->second || !found->second->isLoaded())
            return;
    }
    int y = 0;
    for (const std::string& key : keys) {
        // A space creates no widget and only moves the next glyph down by 10.
        if (key == " ") {
            y += 10;
            continue;
        }
        ZylGraphics::Texture* texture = table.at(key).get();
        auto* image = dynamic_cast<ZylGUI::ImageWidget*>(window->createWidget("ImageWidget"));
        image->setPosition(30.0f, float(y));
        image->setSize(float(texture->getWidth()) * 0.25f, float(texture->getHeight()) * 0.25f);
        image->setImage(texture);
        image->setBorderVisible(false);
        // The position is cut to a whole number after each glyph, so fractions do not add up: two
        // textures 90 high, drawn at 22.5, put the next glyph at 22 and then 44, not 45.
        y = static_cast<int>(float(y) + float(texture->getHeight()) * 0.25f);
        glyphs.push_back(RefPointer<ZylGUI::ImageWidget>(image));
    }
}

} // namespace SerkalaCharacterDemo::CharacterTexts
