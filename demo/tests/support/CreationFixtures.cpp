/*
 * Builds in-memory constant tables for character creation, turns them into JSON files that a
 * constants service loads, and makes a character whose ids point into those tables. The two set
 * builders return file names paired with maps and touch no disk. installConstants takes such a
 * list, writes it out and registers the service on the core, so it has to run before code that
 * looks constants up there. newCharacter needs no constants itself, but its species, origin and
 * bloodline ids are found together in smallSet; realisticSet has the species but numbers its
 * origins and bloodlines instead.
 */
#include "CreationFixtures.h"

#include <fstream>
#include <stdexcept>

#include "Serkala/CharacterComponent.h"
#include "Serkala/InformationComponent.h"
#include "ZylEngine/Math/Color.h"
#include "ZylEngine/Services/ConstantsService.h"
#include "ZylEngine/Tools/ValueMapJSON.h"

using ZylEngine::Math::Color;
using ZylEngine::Tools::ValueList;
using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;

namespace CreationFixtures {

namespace {

// An empty list still gives a Variant that holds a map, so map({}) stands for a record that exists
// but has no keys.
Variant map(std::initializer_list<std::pair<const std::string, Variant>> entries) { return Variant(ValueMap(entries)); }

// Fills all five keys, so a record that must lack some of them is written with map() directly, as
// "grace" and the survival statistics of the small set are.
Variant statistic(const std::string& title, int order, float initial)
{
    return map({{"title", Variant(title)}, {"description", Variant(title + " of the fixture.")},
                {"color", Variant(Color(0.5f, 0.25f, 1.0f, 1.0f))}, {"order", Variant(order)},
                {"default", Variant(initial)}});
}

Variant occupation(const std::string& title, Variant effects)
{
    // The adjacent literals join before the title is added, so "hunter" ends the text with ", a
    // hunter." and the tags stay in it unexpanded.
    return map({{"title", Variant(title)},
                {"description", Variant("[[Character.Pronoun]] learned from [[parent.posessive-pronoun]] "
                                        "[[parent]] [[parent.name]], a " + title + ".")},
                {"core-attribute-effects", std::move(effects)}});
}

} // namespace

ConstantFiles smallSet()
{
    // "might" starts at 95, "grace" has no optional keys at all, "wit" sorts before "grace" by order.
    ValueMap statistics{
        {"survival-statistics", map({{"s1", map({{"title", Variant("A")}})}, {"s2", map({{"title", Variant("B")}})}})},
        {"core-attributes", map({{"might", statistic("Might", 0, 95.0f)},
                                 {"grace", map({})},
                                 {"wit", statistic("Wit", -1, 0.0f)}})},
        {"disciplines", map({{"lore", statistic("Lore", 0, 0.0f)}, {"craft", statistic("Craft", 1, 100.0f)}})}};

    // Effects on top of the defaults leave the 0 to 100 span: "might" gives 95 + 10 = 105 and
    // "wit" gives 0 - 3 = -3. "varn" has no effects table, which covers an origin that changes
    // nothing.
    ValueMap origins{
        {"ostrel", map({{"title", Variant("Ostrel")}, {"description", Variant("A river town.")},
                        {"image", Variant("")}, {"origin-title", Variant("quessan")}, {"climate", Variant("Mild")},
                        {"exports", Variant("Fish")},
                        {"core-attribute-effects", map({{"might", Variant(10)}, {"wit", Variant(-3)}})}})},
        {"varn", map({{"title", Variant("Varn")}, {"description", Variant("A hill fort.")}, {"image", Variant("")},
                      {"origin-title", Variant("Varnessi")}, {"climate", Variant("Cold")},
                      {"exports", Variant("Iron")}})}};
    // Effects are spread over species, bloodline, origin, occupation, school and academy, so a
    // total has to be gathered from several tables. "unlisted" and "extra" name attributes that
    // the statistics don't define. "druna" has no discipline effects and "tarvi" has no title. The
    // values mix integers with fractions such as 2.5 and 7.9, and run from -200 to 9000.
    ValueMap veskari{
        {"title", Variant("Veskari")},
        {"core-attribute-effects", map({{"grace", Variant(2.5f)}, {"unlisted", Variant(0)}})},
        {"discipline-effects", map({{"lore", Variant(1500)}})},
        {"bloodlines", map({{"druna", map({{"title", Variant("Druna")},
                                           {"core-attribute-effects", map({{"grace", Variant(4)}})}})},
                            {"tarvi", map({{"discipline-effects", map({{"craft", Variant(-200)}, {"lore", Variant(9000)}})}})}})},
        {"origins", Variant(origins)},
        {"parent-occupations", map({{"hunter", occupation("hunter", map({{"might", Variant(1)}}))},
                                    {"weaver", occupation("weaver", map({{"grace", Variant(1)}}))}})},
        {"schools", map({{"river-school", map({{"title", Variant("River School")},
                                               {"discipline-effects", map({{"lore", Variant(7.9f)}})}})}})},
        {"academies", map({{"stone-academy", map({{"title", Variant("Stone Academy")},
                                                  {"core-attribute-effects", map({{"extra", Variant(5)}})}})}})},
        // Display orders {b: 5, a: 5, c: 1} and one record without an order or a title.
        {"favorite-foods", map({{"b", map({{"title", Variant("B food")}, {"display-order", Variant(5)}})},
                                {"a", map({{"title", Variant("A food")}, {"display-order", Variant(5)}})},
                                {"c", map({{"title", Variant("C food")}, {"display-order", Variant(1)}})},
                                {"d", map({})}})},
        {"favorite-seasons", map({})}};
    ValueMap species{{"species", map({{"veskari", Variant(veskari)}})}};
    return {{"statistics.json", statistics}, {"species.json", species}};
}

ConstantFiles realisticSet()
{
    ValueMap survival, attributes, disciplines;
    // The remainder makes orders repeat: survival-0, 3, 6 and 9 all get order 0. A sort by order
    // alone therefore leaves ties here and in the two loops below.
    for (int i = 0; i < 10; ++i)
        survival["survival-" + std::to_string(i)] = statistic("Survival " + std::to_string(i), i % 3, 50.0f);
    for (int i = 0; i < 8; ++i)
        attributes["attribute-" + std::to_string(i)] = statistic("Attribute " + std::to_string(i), i % 2, 10.0f);
    for (int i = 0; i < 20; ++i)
        disciplines["discipline-" + std::to_string(i)] = statistic("Discipline " + std::to_string(i), i % 4, 0.0f);
    // Touches four of the eight attributes, the even ones for an even seed and the odd ones for an
    // odd seed. Seed 3 gives attributes 3, 5, 7 and 1 the value 3 - 1.5 = 1.5. Values run from
    // -1.5 to 2.5 in whole steps, so none is zero.
    auto effects = [](int seed) {
        ValueMap values;
        for (int i = 0; i < 8; i += 2)
            values["attribute-" + std::to_string((i + seed) % 8)] = Variant(float(seed % 5) - 1.5f);
        return Variant(values);
    };
    // Ids and titles are the prefix plus the index, and the index also seeds the effects, so the
    // result is the same on each run. The remainder by 20 keeps the discipline id within the 20
    // defined above even for a longer table.
    auto table = [&](const std::string& prefix, int count) {
        ValueMap records;
        for (int i = 0; i < count; ++i)
            records[prefix + std::to_string(i)] =
                map({{"title", Variant(prefix + std::to_string(i))}, {"description", Variant("[[character.name]].")},
                     {"display-order", Variant(i % 3)}, {"origin-title", Variant("Place")},
                     {"core-attribute-effects", effects(i)},
                     {"discipline-effects", map({{"discipline-" + std::to_string(i % 20), Variant(250)}})}});
        return Variant(records);
    };
    ValueMap veskari{{"title", Variant("Veskari")},
                     {"core-attribute-effects", effects(3)},
                     {"bloodlines", table("bloodline-", 6)},
                     {"origins", table("origin-", 8)},
                     {"parent-occupations", table("occupation-", 12)},
                     {"schools", table("school-", 6)},
                     {"academies", table("academy-", 6)}};
    return {{"statistics.json", ValueMap{{"survival-statistics", Variant(survival)},
                                         {"core-attributes", Variant(attributes)},
                                         {"disciplines", Variant(disciplines)}}},
            {"species.json", ValueMap{{"species", map({{"veskari", Variant(veskari)}})}}}};
}

// The service is given a relative path, so the folder passed in has to be one that the core's
// resource manager already reads from.
void installConstants(ZylEngine::Core& core, const std::filesystem::path& folder, const ConstantFiles& files)
{
    // A folder of its own: the generated media's "constants" are read from another source.
    const std::filesystem::path constants = folder / "fixture" / "constants";
    // Clearing first keeps files of an earlier call with other names from being loaded along with
    // these. Removing a folder that isn't there is no error.
    std::filesystem::remove_all(constants);
    std::filesystem::create_directories(constants);
    for (const auto& [name, values] : files) {
        std::string text;
        ZylEngine::Tools::writeValueMapToJSON(values, text);
        std::ofstream out(constants / name, std::ios::binary);
        out << text;
        // A stream that could not be opened is caught here too: opening sets its fail state and
        // the insertion then writes nothing.
        if (!out)
            throw std::runtime_error("cannot write " + (constants / name).string());
    }
    auto* service = new ZylEngine::Services::ConstantsService();
    core.addService("ConstantsService", service);
    // Comes last because the files have to be on disk by now, and the loop has closed each stream
    // at the end of its pass.
    service->initialize("fixture/constants");
}

ZylEngine::Tools::RefPointer<Serkala::SimulationObjectInstance> newCharacter()
{
    // Both components are added before the values, whose names begin with the component names
    // "character" and "compositor".
    ZylEngine::Tools::RefPointer<Serkala::SimulationObjectInstance> character(new Serkala::SimulationObjectInstance());
    character->addComponent("character", new Serkala::CharacterComponent());
    character->addComponent("compositor", new Serkala::MetaDataComponent());
    // The pairs have to share one type for the list to be deduced, here two C strings, so a number
    // or a flag needs a setValue call of its own. The primary bloodline is given to both
    // components, and a change to it has to be made in both places.
    for (const auto& [name, value] :
         {std::pair{"character.species", "veskari"}, std::pair{"character.sex", "female"},
          std::pair{"character.name", "Unnamed"}, std::pair{"character.origin", "ostrel"},
          std::pair{"character.primary-bloodline", "druna"}, std::pair{"character.secondary-bloodline", "druna"},
          std::pair{"compositor.primary-bloodline", "druna"}})
        character->setValue(name, Variant(value));
    return character;
}

} // namespace CreationFixtures
