// The creation pages' game data: the veskari birthplaces, parents' occupations, schools,
// academies, experiences with their emotional spectra, handedness, favourites, handicaps and
// bonuses, the difficulty levels, the effects of species and bloodlines, and a picture for every
// species, bloodline and birthplace. Texts are templates over the character tags.
#include "SimulationMedia.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "CharacterMedia.h"
#include "ZylEngine/Math/Color.h"
#include "ZylEngine/Math/Vector2.h"

using ZylEngine::Math::Color;
using ZylEngine::Math::Vector2;
using ZylEngine::Tools::ValueList;
using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;

namespace SimulationMedia {

namespace {

// Each nested table in this data is built by nesting calls to this helper. The entries of an
// initializer list are const, so the Variants are copied into the map and not moved.
Variant map(std::initializer_list<std::pair<const std::string, Variant>> entries) { return Variant(ValueMap(entries)); }
// Works exactly like map. The second name only marks tables whose values are amounts added to
// attributes, disciplines or statistics, and nothing checks that the values are numbers.
Variant numbers(std::initializer_list<std::pair<const std::string, Variant>> entries) { return map(entries); }

// Relative to the media folder and ending in a slash, so that names are appended directly. The
// image entries and the picture writer share it, which keeps the paths in the JSON equal to the
// files on disk.
const std::string Pictures = "textures/creation/";

// One birthplace row. The two Variants are ready-made maps from attribute or discipline id to
// amount, and originTable passes them on unchanged.
struct Origin {
    const char* id;
    const char* title;
    const char* originTitle;
    const char* climate;
    const char* exports;
    const char* description;
    Variant attributes;
    Variant disciplines;
};

// Turns the rows into a map keyed by id. The image path comes from the id, so "ostrel" gives
// textures/creation/origins/ostrel.png, and pictureTable needs a row with the same name for that
// file to be written. All birthplaces share the same health effect of 1.
Variant originTable()
{
    const std::vector<Origin> origins = {
        {"ostrel", "Ostrel", "Quessan", "Mild and wet", "Smoked fish, reed baskets",
         "A river town of stilt houses where the Ostrel meets the lake. [[character.name]] grew up among nets and "
         "boats.",
         numbers({{"agility", Variant(2)}, {"endurance", Variant(1)}}), numbers({{"hunting", Variant(150)}})},
        {"varnhold", "Varnhold", "Varnessi", "Cold, with long winters", "Iron, furs",
         "A hill fort above the mines, where [[character.pronoun]] learned to keep warm and keep quiet.",
         numbers({{"strength", Variant(2)}, {"willpower", Variant(1)}, {"charisma", Variant(-1)}}),
         numbers({{"smithing", Variant(200)}})},
        {"selmire", "Selmire", "Selmiri", "Warm and misty", "Herbs, dyes, honey",
         "A village of gardens in the marsh mists; [[character.pronoun-posessive]] neighbours knew every leaf.",
         numbers({{"perception", Variant(2)}, {"intellect", Variant(1)}}), numbers({{"herbalism", Variant(250)}})},
    };
    ValueMap table;
    for (const Origin& origin : origins)
        table[origin.id] = map({{"title", Variant(origin.title)},
                                {"description", Variant(origin.description)},
                                {"image", Variant(Pictures + "origins/" + origin.id + ".png")},
                                {"origin-title", Variant(origin.originTitle)},
                                {"climate", Variant(origin.climate)},
                                {"exports", Variant(origin.exports)},
                                {"core-attribute-effects", origin.attributes},
                                {"discipline-effects", origin.disciplines},
                                {"survival-statistic-effects", numbers({{"health", Variant(1)}})}});
    return Variant(table);
}

// The work text is dropped into the middle of a sentence after the parent's name, so it must be a
// bare verb phrase without a full stop: "hammer iron at the forge" reads "... [[parent.name]]
// hammer iron at the forge. [[Parent.Pronoun]] hoped ...". The tags stay in the text unresolved.
Variant occupation(const std::string& title, const std::string& work, Variant attributes, Variant disciplines)
{
    return map({{"title", Variant(title)},
                {"description", Variant("[[Character.Pronoun]] often watched [[character.pronoun-posessive]] [[parent]] "
                                        "[[parent.name]] " + work + ". [[Parent.Pronoun]] hoped [[character.name]] "
                                        "would do the same one day.")},
                {"core-attribute-effects", std::move(attributes)},
                {"discipline-effects", std::move(disciplines)}});
}

// The ids inside the effect maps must be those of the core-attributes and disciplines tables in
// statistics.json, such as "perception" and "hunting". Nothing here checks them.
Variant occupations()
{
    return map({{"hunter", occupation("Hunter", "track vappa through the reeds", numbers({{"perception", Variant(1)}}),
                                      numbers({{"hunting", Variant(100)}}))},
                {"weaver", occupation("Weaver", "weave reed mats by the fire", numbers({{"agility", Variant(1)}}),
                                      numbers({{"trading", Variant(50)}}))},
                {"smith", occupation("Smith", "hammer iron at the forge", numbers({{"strength", Variant(1)}}),
                                     numbers({{"smithing", Variant(100)}}))},
                {"healer", occupation("Healer", "mix salves from marsh herbs", numbers({{"intellect", Variant(1)}}),
                                      numbers({{"herbalism", Variant(100)}}))}});
}

// Schools and academies share this record form: four common keys, plus whatever the single entry
// needs on top through extra.
Variant education(const std::string& title, const std::string& text, Variant attributes, Variant disciplines,
                  Variant extra)
{
    ValueMap record{{"title", Variant(title)},
                    {"description", Variant(text)},
                    {"core-attribute-effects", std::move(attributes)},
                    {"discipline-effects", std::move(disciplines)}};
    // Merged last, so an extra key named like one of the four common keys would replace it.
    // Anything that is not a map is skipped, which lets callers with nothing to add pass an empty
    // Variant.
    if (extra.getType() == Variant::ValueType::Map)
        for (const auto& [key, value] : extra.getMap())
            record[key] = value;
    return Variant(record);
}

// Only the river school has extra data, a map of lexicon entry ids set to true. The begin and end
// tags in its text enclose a passage and must stay paired under the same name.
Variant schools()
{
    return map(
        {{"home-teaching",
          education("Home Teaching", "[[character.name]] learned letters at home from [[mother.name]].",
                    numbers({{"charisma", Variant(1)}}), numbers({{"lore", Variant(50)}}), Variant())},
         {"river-school",
          education("River School", "The river school taught [[character.name]] to count fish and read the tides. "
                                    "[[begin:bloodlines-match]]As a pure [[character.primary-bloodline]], "
                                    "[[character.pronoun]] stood out.[[end:bloodlines-match]]",
                    numbers({{"intellect", Variant(1)}, {"endurance", Variant(1)}}), numbers({{"lore", Variant(100)}}),
                    map({{"available-lexicon-entries", map({{"tides", Variant(true)}, {"river-signs", Variant(true)}})}}))},
         {"temple-school",
          education("Temple School", "At the temple [[character.pronoun]] learned the old songs of the [[character.species]].",
                    numbers({{"willpower", Variant(2)}}), numbers({{"lore", Variant(150)}}), Variant())}});
}

// The extras differ in form: inventory and skill effects are maps from id to display name, while
// available-disciplines is a plain list of ids. Each academy gives 300 points in its discipline,
// against 50 to 150 points of lore from a school.
Variant academies()
{
    return map(
        {{"hunters-lodge",
          education("Hunters' Lodge", "[[Character.Pronoun]] joined the lodge and learned to move without a sound.",
                    numbers({{"agility", Variant(1)}}), numbers({{"hunting", Variant(300)}}),
                    map({{"inventory-effects", map({{"bow", Variant("Short Bow")}, {"knife", Variant("Skinning Knife")}})},
                         {"discipline-skill-effects", map({{"tracking", Variant("Tracking")}})}}))},
         {"herbalists-guild",
          education("Herbalists' Guild", "The guild taught [[character.name]] every herb of [[character.birthplace]].",
                    numbers({{"perception", Variant(1)}}), numbers({{"herbalism", Variant(300)}}),
                    map({{"available-disciplines", Variant(ValueList{Variant("herbalism")})}}))},
         {"smiths-hall",
          education("Smiths' Hall", "In the hall [[character.pronoun]] swung a hammer from dawn to dusk.",
                    numbers({{"strength", Variant(1)}}), numbers({{"smithing", Variant(300)}}), Variant())}});
}

// The points are stored in the order given, without sorting or range checks. The rows below keep
// both coordinates within 0 to 1 and list their points by rising x. The "none" choices are built
// without this function and so carry no emotional effect.
Variant experience(const std::string& title, int order, std::initializer_list<Vector2> points)
{
    ValueList list;
    for (const Vector2& point : points)
        list.push_back(Variant(point));
    return map({{"title", Variant(title)},
                {"display-order", Variant(order)},
                {"emotional-effect", map({{"points", Variant(list)}})}});
}

// Position in the call decides the display order, whatever order the map keeps its keys in: for
// handedness, right gets 0, left 1 and both 2. Inserting a row therefore renumbers those after it.
Variant choices(std::initializer_list<std::pair<const char*, const char*>> rows)
{
    ValueMap table;
    int order = 0;
    // The counter advances for each row, so an id given twice would keep only the later title and
    // leave a gap in the numbering.
    for (const auto& [id, title] : rows)
        table[id] = map({{"title", Variant(title)}, {"display-order", Variant(order++)}});
    return Variant(table);
}

// Points are positive for handicaps and bonuses alike. Which way they count is not stored in the
// entry, only implied by the section that holds it.
Variant adjustment(const std::string& title, int points, const Color& color, const std::string& description)
{
    return map({{"title", Variant(title)}, {"points", Variant(points)}, {"color", Variant(color)},
                {"description", Variant(description)}});
}

// The levels run from order 0 upwards and get harder: the attribute cap falls from 60 to 50 to 40,
// the multiplier from 1.5 to 1 to 0.75, and the bonus points from 3 to 1 to 0.
Variant difficulty(const std::string& title, int order, const std::string& text, int cap, float multiplier, int bonus)
{
    return map({{"title", Variant(title)},
                {"display-order", Variant(order)},
                {"description", Variant(text)},
                {"core-attribute-cap", Variant(cap)},
                {"experience-multiplier", Variant(multiplier)},
                {"bonus-points", Variant(bonus)}});
}

/// A picture of an emblem on a round, shaded field in the colour: a circle for a species, a
/// diamond for a bloodline, a tower for a birthplace.
CharacterMedia::Picture paintEmblem(const Color& color, int shape)
{
    constexpr int Size = 128;
    // Four bytes per pixel in RGBA order, 128 * 128 * 4 = 65536 in all. Both loops together
    // overwrite each byte of the zeroed buffer.
    CharacterMedia::Picture picture{Size, Size, std::vector<uint8_t>(size_t(Size) * Size * 4)};
    for (int y = 0; y < Size; ++y)
        for (int x = 0; x < Size; ++x) {
            // Maps pixel centres to the range -1 to 1, so the picture is symmetric about its
            // middle: x = 0 gives about -0.996 and x = 127 about 0.996. v grows with the row
            // number, so negative v lies in the earlier rows.
            const float u = (float(x) + 0.5f) / Size * 2.0f - 1.0f, v = (float(y) + 0.5f) / Size * 2.0f - 1.0f;
            const float r = std::sqrt(u * u + v * v);
            // Brightness falls off from the centre. The clamp holds it at full strength up to r =
            // 1/6, and at the rim, r = 1, it has dropped to 0.5.
            float shade = std::clamp(1.1f - 0.6f * r, 0.0f, 1.0f);
            bool emblem = false;
            // Shape 0 is a ring between the radii 0.3 and 0.45, and shape 1 a diamond from the sum
            // of the absolute coordinates. Any other value draws the tower: a narrow shaft, with a
            // wider block before it in row order.
            if (shape == 0)
                emblem = r < 0.45f && r > 0.3f;
            else if (shape == 1)
                emblem = std::abs(u) + std::abs(v) < 0.5f;
            else
                emblem = (std::abs(u) < 0.2f && v > -0.3f && v < 0.55f) || (std::abs(u) < 0.32f && v > -0.5f && v < -0.3f);
            // Replaces the gradient, so the emblem is one flat, dark tone of the field's own
            // colour.
            if (emblem)
                shade = 0.15f;
            // The disc is opaque up to r = 0.95 and then fades linearly: r = 0.975 gives 0.5, and
            // r = 1 or more gives 0. The corners are therefore transparent and the edge is smooth.
            const float alpha = r < 0.95f ? 1.0f : std::clamp((1.0f - r) * 20.0f, 0.0f, 1.0f);
            uint8_t* p = &picture.rgba[(size_t(y) * Size + x) * 4];
            // Adding 0.5 before the cast rounds to the nearest byte: 0.8 * 0.15 = 0.12 becomes
            // 30.6, then 31. The clamp keeps the result within 0 to 255. The colour is not
            // multiplied by alpha.
            p[0] = uint8_t(std::clamp(color.r * shade, 0.0f, 1.0f) * 255.0f + 0.5f);
            p[1] = uint8_t(std::clamp(color.g * shade, 0.0f, 1.0f) * 255.0f + 0.5f);
            p[2] = uint8_t(std::clamp(color.b * shade, 0.0f, 1.0f) * 255.0f + 0.5f);
            p[3] = uint8_t(alpha * 255.0f + 0.5f);
        }
    return picture;
}

// The path is relative to the Pictures prefix, and shape is the selector that paintEmblem takes.
struct PictureRow {
    std::string path;
    Color color;
    int shape;
};

// The shape follows the folder: 0 for species, 1 for bloodlines, 2 for origins. File names must
// equal the ids used in the constants, since only this table decides which pictures are written. A
// new birthplace or bloodline needs a row here too, or its image entry names a file that is never
// made.
const std::vector<PictureRow>& pictureTable()
{
    static const std::vector<PictureRow> rows = {
        {"species/veskari.png", Color(0.8f, 0.55f, 0.3f, 1), 0},  {"species/tovvi.png", Color(0.4f, 0.7f, 0.4f, 1), 0},
        {"species/malquo.png", Color(0.4f, 0.5f, 0.85f, 1), 0},   {"bloodlines/druna.png", Color(0.6f, 0.45f, 0.3f, 1), 1},
        {"bloodlines/tarvi.png", Color(0.45f, 0.45f, 0.5f, 1), 1}, {"bloodlines/olven.png", Color(0.85f, 0.6f, 0.25f, 1), 1},
        {"origins/ostrel.png", Color(0.3f, 0.6f, 0.8f, 1), 2},    {"origins/varnhold.png", Color(0.6f, 0.6f, 0.65f, 1), 2},
        {"origins/selmire.png", Color(0.45f, 0.7f, 0.45f, 1), 2},
    };
    return rows;
}

} // namespace

// The kind is the folder name, so "species" and "tovvi" give textures/creation/species/tovvi.png.
// The path is only composed, with no check that pictureTable has such a row.
std::string creationPicturePath(const std::string& kind, const std::string& id)
{
    return Pictures + kind + "/" + id + ".png";
}

// Returns bare file names with their contents, and writeAll adds the constants folder. The species
// and bloodline ids here repeat those of species.json, which holds their titles, so both must
// change together.
std::vector<std::pair<std::string, ValueMap>> creationConstantFiles()
{
    // Species, bloodline, birthplace and upbringing each keep their own effect maps under the same
    // key names. Nothing is summed here.
    ValueMap veskari{
        {"core-attribute-effects", numbers({{"agility", Variant(3)}, {"perception", Variant(2)}})},
        {"discipline-effects", numbers({{"hunting", Variant(100)}})},
        {"survival-statistic-effects", numbers({{"hunger", Variant(1)}})},
        {"bloodlines", map({{"druna", map({{"core-attribute-effects", numbers({{"endurance", Variant(2)}})}})},
                            {"tarvi", map({{"core-attribute-effects", numbers({{"willpower", Variant(2)}})}})},
                            {"olven", map({{"core-attribute-effects", numbers({{"charisma", Variant(2)}})},
                                           {"discipline-effects", numbers({{"trading", Variant(100)}})}})}})},
        {"origins", originTable()},
        {"parent-occupations", occupations()},
        {"schools", schools()},
        {"academies", academies()},
        {"positive-experiences",
         map({{"none", map({{"title", Variant("None")}, {"display-order", Variant(0)}})},
              {"first-hunt", experience("First Hunt", 1, {Vector2(0.1f, 0.6f), Vector2(0.35f, 0.9f), Vector2(0.6f, 0.4f)})},
              {"river-festival", experience("River Festival", 2, {Vector2(0.2f, 0.8f), Vector2(0.5f, 0.7f)})},
              {"kind-mentor", experience("A Kind Mentor", 3, {Vector2(0.45f, 0.5f), Vector2(0.7f, 0.8f), Vector2(0.85f, 0.3f)})}})},
        {"negative-experiences",
         map({{"none", map({{"title", Variant("None")}, {"display-order", Variant(0)}})},
              {"great-flood", experience("The Great Flood", 1, {Vector2(0.1f, 0.9f), Vector2(0.3f, 0.6f)})},
              {"lost-sibling", experience("A Lost Sibling", 2, {Vector2(0.5f, 1.0f), Vector2(0.8f, 0.5f)})},
              {"long-illness", experience("A Long Illness", 3, {Vector2(0.25f, 0.4f), Vector2(0.65f, 0.7f)})}})},
        {"handedness", choices({{"right", "Right-handed"}, {"left", "Left-handed"}, {"both", "Ambidextrous"}})},
        {"favorite-foods", choices({{"fish", "Smoked Fish"}, {"nelbi-meat", "Nelbi Meat"}, {"berries", "Marsh Berries"},
                                    {"bread", "Reed Bread"}})},
        {"favorite-seasons", choices({{"summer", "Summer"}, {"autumn", "Autumn"}, {"winter", "Winter"}, {"spring", "Spring"}})},
        {"favorite-weathers", choices({{"sunny", "Sunny"}, {"rainy", "Rainy"}, {"foggy", "Foggy"}, {"snowy", "Snowy"}})},
        {"favorite-environments", choices({{"buildings", "Buildings"}, {"caves", "Caves"}, {"forests", "Forests"},
                                           {"rivers", "Rivers"}})},
        {"favorite-creatures", choices({{"vappa", "Vappa"}, {"nelbi", "Nelbi"}, {"otter", "River Otter"}, {"hawk", "Hawk"}})},
        {"handicaps",
         map({{"poor-sight", adjustment("Poor Sight", 2, Color(0.8f, 0.3f, 0.2f, 1), "Things far away are a blur.")},
              {"old-wound", adjustment("Old Wound", 1, Color(0.8f, 0.3f, 0.2f, 1), "A leg that aches in the rain.")},
              {"fear-of-water", adjustment("Fear of Water", 3, Color(0.8f, 0.3f, 0.2f, 1), "Deep water freezes you.")}})},
        {"bonuses",
         map({{"keen-nose", adjustment("Keen Nose", 1, Color(0.3f, 0.7f, 0.3f, 1), "You smell rain a day ahead.")},
              {"quick-learner", adjustment("Quick Learner", 2, Color(0.3f, 0.7f, 0.3f, 1), "Lessons stick the first time.")},
              {"family-heirloom", adjustment("Family Heirloom", 1, Color(0.3f, 0.7f, 0.3f, 1), "An old blade of fine iron.")}})}};
    // The playable species has only rules here, as its description and image are in species.json.
    // For the other two it is the reverse: the text and picture stand here, while species.json has
    // just a title and a disabled flag. The doubled backslash puts a backslash and an n into the
    // string, not a line break.
    ValueMap species{{"veskari", Variant(veskari)},
                     {"tovvi", map({{"description", Variant("Small burrowing folk.\\nNot yet playable.")},
                                    {"image", Variant(creationPicturePath("species", "tovvi"))}})},
                     {"malquo", map({{"description", Variant("Tall wading folk.\\nNot yet playable.")},
                                     {"image", Variant(creationPicturePath("species", "malquo"))}})}};
    ValueMap difficulties{
        {"easy", difficulty("Easy", 0, "[[character.name]] starts with a little help from [[character.pronoun-posessive]] "
                                       "friends.", 60, 1.5f, 3)},
        {"normal", difficulty("Normal", 1, "The world treats [[character.name]] as it treats every [[character.species]].",
                              50, 1.0f, 1)},
        {"hard", difficulty("Hard", 2, "[[Character.Pronoun]] will have to fight for every meal.", 40, 0.75f, 0)}};
    return {{"creation.json", ValueMap{{"species", Variant(species)}, {"difficulty-levels", Variant(difficulties)}}}};
}

// Paints, encodes and writes the rows one after another and returns their names relative to the
// folder, in table order. An error throws and leaves the pictures already written in place.
std::vector<std::string> writeCreationPictures(const std::string& folder)
{
    std::vector<std::string> written;
    for (const PictureRow& row : pictureTable()) {
        const std::string name = Pictures + row.path;
        const std::vector<uint8_t> bytes = CharacterMedia::encodePNG(paintEmblem(row.color, row.shape));
        const std::filesystem::path path = std::filesystem::path(folder) / name;
        // The stream does not create folders, so they must exist before it opens. Folders that are
        // already there are no error.
        std::filesystem::create_directories(path.parent_path());
        // Binary mode matters for PNG data: on Windows, text mode would expand newline bytes and
        // corrupt the picture. An existing file is replaced.
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        // This also catches a failed open, because writing to a stream that did not open leaves it
        // in an error state.
        if (!out)
            throw std::runtime_error("cannot write " + path.string());
        written.push_back(name);
    }
    return written;
}

} // namespace SimulationMedia
