/*
 * Builds the game's simulation data as nested ValueMap trees and writes them out as JSON. writeAll
 * produces the client media: the player template, the body compositor, the constants from here and
 * from the creation pages, and then the pictures. writeServerFixture writes a separate tree of
 * templates, a scene, ownership and saved instances for a server. The morph and bloodline tables
 * feed both the compositor and species.json, so parameter ids, morph names and ranges agree
 * between them. Tags in double square brackets are written as they stand, and the ids inside them
 * must match the parameters defined in the compositor.
 */
#include "SimulationMedia.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "CharacterMedia.h"
#include "ZylEngine/Math/Color.h"
#include "ZylEngine/Math/Vector3.h"
#include "ZylEngine/Tools/ValueMapJSON.h"

using ZylEngine::Math::Color;
using ZylEngine::Tools::ValueList;
using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;

namespace SimulationMedia {

namespace {

// Both prefixes end in a slash and are relative to the media folder. File names are appended
// directly, including names that still contain tags.
const std::string Meshes = "characters/veskari/meshes/";
const std::string Textures = "characters/veskari/textures/";

Variant map(std::initializer_list<std::pair<const std::string, Variant>> entries) { return Variant(ValueMap(entries)); }
// An empty pair of braces gives an empty list, which the ownership file uses to write its keys
// with nothing in them.
Variant list(std::initializer_list<Variant> entries) { return Variant(ValueList(entries)); }

// The morphs of the character media, each driven by a Float parameter of the same meaning.
struct MorphParameter {
    // Must equal a morph name in CharacterMedia's morph table exactly, since morphs() pairs the
    // two by name.
    const char* morph;
    // The compositor parameter that drives the morph. The same id appears in the body options of
    // species.json.
    const char* parameter;
    const char* title;
};
// Row order is binding: row i belongs to ranges[i] of each bloodline. That array has six rows and
// bloodlineConstants loops over the size of this table, so adding a morph means enlarging the
// array and giving each bloodline a further pair.
const std::vector<MorphParameter>& morphParameters()
{
    static const std::vector<MorphParameter> table = {
        {"EarSize", "ear-size", "Ear Size"},         {"EarPoint", "ear-point", "Ear Point"},
        {"MuzzleLength", "muzzle-length", "Muzzle"}, {"TailThickness", "tail-thickness", "Tail"},
        {"Build", "build", "Build"},                 {"Belly", "belly", "Belly"},
    };
    return table;
}

// Each bloodline's morph ranges: {min, max} per morph in the order above.
struct Bloodline {
    // Serves as the key in species.json and as the picture's file name, and creation.json uses the
    // same id for the bloodline's effects.
    const char* id;
    const char* title;
    float ranges[6][2];
    Color skin;
    Color belly;
    // Must be one of the choices of the markings parameter, because the texture file name is built
    // from it: "spots" leads to markings_spots.png.
    const char* markings;
};
// The first row supplies the compositor's default colours and morph ranges, while the default
// bloodline id there is the literal "druna". Druna must therefore stay first for the defaults to
// agree.
const std::vector<Bloodline>& bloodlines()
{
    static const std::vector<Bloodline> table = {
        {"druna", "Druna", {{-0.5f, 0.5f}, {-0.3f, 0.6f}, {-0.4f, 0.4f}, {-0.5f, 0.5f}, {-0.4f, 0.6f}, {-0.5f, 0.5f}},
         Color(0.55f, 0.42f, 0.30f, 1.0f), Color(0.85f, 0.78f, 0.66f, 1.0f), "stripes"},
        {"tarvi", "Tarvi", {{-0.2f, 0.9f}, {0.0f, 1.0f}, {-0.6f, 0.2f}, {-0.2f, 0.8f}, {-0.8f, 0.3f}, {-0.6f, 0.3f}},
         Color(0.32f, 0.30f, 0.34f, 1.0f), Color(0.70f, 0.70f, 0.74f, 1.0f), "spots"},
        {"olven", "Olven", {{-0.8f, 0.2f}, {-0.6f, 0.2f}, {0.0f, 0.9f}, {-0.8f, 0.1f}, {0.0f, 1.0f}, {-0.2f, 0.9f}},
         Color(0.70f, 0.48f, 0.22f, 1.0f), Color(0.95f, 0.90f, 0.80f, 1.0f), "points"},
    };
    return table;
}

// Joins the two tables by index into a map from morph name to its limits. For druna, index 0 gives
// EarSize with min -0.5 and max 0.5.
ValueMap bloodlineConstants(const Bloodline& bloodline)
{
    ValueMap constants;
    for (size_t i = 0; i < morphParameters().size(); ++i)
        constants[morphParameters()[i].morph] =
            map({{"min", Variant(bloodline.ranges[i][0])}, {"max", Variant(bloodline.ranges[i][1])}});
    return constants;
}

// The options string starts with the type, and for an enum the allowed values follow, separated by
// bars, as in "enum|short|long". The default's own type has to suit it, since nothing here
// compares them.
Variant parameter(const std::string& title, const std::string& options, const std::string& group, Variant value)
{
    return map({{"title", Variant(title)}, {"options", Variant(options)}, {"group", Variant(group)},
                {"default", std::move(value)}});
}

// Order 0 is the bottom layer and is laid down without blending. Higher layers blend over it by
// their alpha, with the keep-alpha mode for the alpha channel. White is the plain colour until a
// link supplies another.
Variant textureLayer(const std::string& file, int order, Variant links)
{
    ValueMap layer{{"texture", Variant(Textures + file)},
                   {"color", Variant(Color(1, 1, 1, 1))},
                   {"color-blend", Variant(order == 0 ? "none" : "alpha")},
                   {"alpha-blend", Variant(order == 0 ? "one" : "keep-alpha")},
                   {"layer-order", Variant(order)}};
    // The links key appears only when a map is passed. The eye base passes an empty Variant and so
    // stays a fixed white layer.
    if (links.getType() == Variant::ValueType::Map)
        layer["~links"] = std::move(links);
    return Variant(layer);
}

// Collects the morphs that a mesh part carries, each with a resting weight of 0 and a link that
// computes the real weight. The result is empty when no morph applies to the part.
ValueMap morphs(const std::string& part)
{
    ValueMap values;
    ValueMap links;
    for (const CharacterMedia::MorphRow& row : CharacterMedia::morphTable()) {
        bool carried = false;
        // With a start position of 0, rfind can match only at the beginning, so this is a prefix
        // test: part "body" accepts a mesh called body_female. One matching mesh is enough for the
        // morph to count.
        for (const std::string& mesh : row.meshes)
            carried = carried || mesh.rfind(part, 0) == 0;
        if (!carried)
            continue;
        // The parameter name comes from morphParameters, so each morph that the meshes carry needs
        // a row there. Wrapping the entry in a std::string makes this a comparison of text, not of
        // pointers.
        std::string blend;
        for (const MorphParameter& entry : morphParameters())
            if (row.name == std::string(entry.morph))
                blend = entry.parameter;
        values[row.name] = Variant(0.0f);
        // The link names a function and its arguments: the constants of both bloodlines, the morph
        // to look up in them, and the slider value. For EarSize the blend argument becomes
        // [[ear-size]].
        links[row.name] = map({{"~function", Variant("morph_bloodline_adjust")},
                               {"primary-constants", Variant("[[primary-constants]]")},
                               {"secondary-constants", Variant("[[secondary-constants]]")},
                               {"morph-id", Variant(row.name)},
                               {"blend", Variant("[[" + blend + "]]")}});
    }
    // Added only when there is something to link, so that the map stays truly empty for a part
    // without morphs and meshLayer can leave out its morphs entry.
    if (!values.empty())
        values["~links"] = Variant(links);
    return values;
}

// The mesh is the plain default file, and the links may replace it according to parameters. The
// part is passed separately because it must match the variants of a mesh, such as the female and
// male body, and not one file.
Variant meshLayer(const std::string& mesh, const std::string& shader, const std::string& texture, ValueMap links,
                  const std::string& part)
{
    // The texture is taken as given, without the Textures prefix, because it can be either a file
    // path or the id of a texture compositor.
    ValueMap layer{{"mesh", Variant(Meshes + mesh)},
                   {"material", map({{"shader", Variant(shader)},
                                     {"textures", map({{"diffusetexture", Variant(texture)}})}})}};
    ValueMap layerMorphs = morphs(part);
    if (!layerMorphs.empty())
        layer["morphs"] = Variant(layerMorphs);
    if (!links.empty())
        layer["~links"] = Variant(links);
    return Variant(layer);
}

// Makes one layer per animation row, stacked by kind: base animations set the pose at order 0,
// gestures blend over it at order 1, and fidgets are added at order 2.
Variant animationLayers()
{
    ValueMap layers;
    for (const CharacterMedia::AnimationRow& row : CharacterMedia::animationTable()) {
        // There is no default case, so a new LayerKind needs its own case here or its animations
        // get no layer.
        switch (row.kind) {
        case CharacterMedia::LayerKind::Base:
            layers[row.name] = map({{"order", Variant(0)}, {"mode", Variant("set")}, {"ease-in", Variant(true)},
                                    {"ease-out", Variant(true)}, {"ease-length", Variant(0.25f)}});
            break;
        case CharacterMedia::LayerKind::Gesture:
            layers[row.name] = map({{"order", Variant(1)}, {"mode", Variant("blend")}, {"strength", Variant(1.0f)},
                                    {"ease-in", Variant(true)}, {"ease-out", Variant(true)},
                                    {"ease-length", Variant(0.25f)}});
            break;
        // Fidgets carry neither easing nor strength, only their order and mode.
        case CharacterMedia::LayerKind::Fidget:
            layers[row.name] = map({{"order", Variant(2)}, {"mode", Variant("add")}});
            break;
        }
    }
    return Variant(layers);
}

// Describes a grid of 18 by 4 colours filled by a single range. The size therefore appears twice,
// for the whole grid and for the range, and both must change together.
Variant palette(float hueMin, float hueMax, float satMin, float satMax, float lumMin, float lumMax)
{
    return map({{"cols", Variant(18)},
                {"rows", Variant(4)},
                {"palette-ranges", list({map({{"cols", Variant(18)}, {"rows", Variant(4)},
                                             {"hue-min", Variant(hueMin)}, {"hue-max", Variant(hueMax)},
                                             {"sat-min", Variant(satMin)}, {"sat-max", Variant(satMax)},
                                             {"lum-min", Variant(lumMin)}, {"lum-max", Variant(lumMax)}})})}});
}

// The parameter name must be an id from bodyCompositor. The palette id is a path into the
// constants: "palettes.cloth" is the cloth entry under palettes in species.json.
Variant colorOption(const std::string& title, const std::string& parameterName, const std::string& paletteID)
{
    return map({{"category", Variant("Colors")},
                {"type", Variant("color")},
                {"title", Variant(title)},
                {"parameter", Variant(parameterName)},
                {"palette-id", Variant(paletteID)},
                {"default-mode", Variant("palette")}});
}

// The choice ids have to repeat the values in the parameter's own enum string, short and long for
// the hair style for example. The titles are free text.
Variant enumOption(const std::string& category, const std::string& title, const std::string& parameterName,
                   std::initializer_list<std::pair<const char*, const char*>> choices)
{
    ValueMap options;
    for (const auto& [id, choiceTitle] : choices)
        options[id] = map({{"title", Variant(choiceTitle)}});
    return map({{"category", Variant(category)}, {"type", Variant("enum")}, {"title", Variant(title)},
                {"parameter", Variant(parameterName)}, {"options", Variant(options)}});
}

// Builds one group of statistics with order numbers taken from the row position, so strength gets
// 0 and agility 1. Each entry starts from a default of 10. The flavour flag adds a sentence to
// each entry.
Variant table(std::initializer_list<std::pair<const char*, const char*>> rows, bool flavour)
{
    ValueMap entries;
    int order = 0;
    for (const auto& [id, title] : rows) {
        ValueMap entry{{"title", Variant(title)},
                       {"description", Variant(std::string(title) + " of a veskari.")},
                       {"color", Variant(Color(1, 1, 1, 1))},
                       {"order", Variant(order++)},
                       {"default", Variant(10)}};
        // The title goes into the sentence unchanged, capital letter included: "[[character.name]]
        // is known for Hunting."
        if (flavour)
            entry["brief-flavor-text"] = Variant("[[character.name]] is known for " + std::string(title) + ".");
        entries[id] = Variant(entry);
    }
    return Variant(entries);
}

} // namespace

// The part of a value key before the dot is a component id from the first map, so "character.sex"
// belongs to the character component. The sex is given to both character and compositor and must
// agree. The compositor path must match the name under which writeAll stores bodyCompositor.
ValueMap playerTemplate()
{
    return ValueMap{
        {"components", map({{"character", Variant("CharacterComponent")},
                            {"compositor", Variant("CompositeMeshComponent")},
                            {"metadata", Variant("MetaDataComponent")}})},
        {"states", map({{"default", map({{"values", map({{"character.species", Variant("veskari")},
                                                          {"character.sex", Variant("female")},
                                                          {"character.primary-bloodline", Variant("druna")},
                                                          {"character.secondary-bloodline", Variant("druna")},
                                                          {"compositor.compositor",
                                                           Variant("characters/veskari/compositors/body.compositor.json")},
                                                          {"compositor.sex", Variant("female")}})}})}})},
        {"tags", list({Variant("player"), Variant("character")})}};
}

// The recipe for a character's body: parameters come first, then textures composed from layers,
// then meshes that use them, then the skeleton. A layer holds a usable plain value, and its links
// give the expression for the same key. The body mesh is body_female.mesh by default and
// body_[[sex]].mesh by link, so the parameter value "male" selects body_male.mesh.
ValueMap bodyCompositor()
{
    const Bloodline& first = bloodlines().front();
    // The ids here are the names that the tags in the links refer to, so renaming one means
    // changing its tags, the options in species.json and the bloodline defaults as well.
    ValueMap parameters{
        {"species", parameter("Species", "text", "species", Variant("veskari"))},
        {"sex", parameter("Sex", "enum|female|male", "species", Variant("female"))},
        {"primary-bloodline", parameter("Primary Bloodline", "text", "bloodline", Variant("druna"))},
        {"secondary-bloodline", parameter("Secondary Bloodline", "text", "bloodline", Variant("druna"))},
        {"primary-constants", parameter("Primary Bloodline", "map", "bloodline", Variant(bloodlineConstants(first)))},
        {"secondary-constants",
         parameter("Secondary Bloodline", "map", "bloodline", Variant(bloodlineConstants(first)))},
        {"skin-color", parameter("Skin", "color", "colors", Variant(first.skin))},
        {"belly-color", parameter("Underside", "color", "colors", Variant(first.belly))},
        {"markings", parameter("Markings", "enum|stripes|spots|points", "colors", Variant("stripes"))},
        {"markings-color", parameter("Markings Color", "color", "colors", Variant(Color(0.2f, 0.14f, 0.1f, 1.0f)))},
        {"eye-color", parameter("Eyes", "color", "colors", Variant(Color(0.3f, 0.6f, 0.25f, 1.0f)))},
        {"hair-color", parameter("Hair", "color", "colors", Variant(Color(0.25f, 0.18f, 0.12f, 1.0f)))},
        {"clothes-color", parameter("Clothes", "color", "colors", Variant(Color(0.35f, 0.3f, 0.5f, 1.0f)))},
        {"hair-style", parameter("Hair Style", "enum|short|long", "body", Variant("short"))},
        {"hair-enabled", parameter("Hair", "bool", "body", Variant(true))},
        {"clothes-enabled", parameter("Clothes", "bool", "body", Variant(true))},
    };
    // The morph sliders start at 0.5, the middle of the 0 to 1 range that the body options offer.
    for (const MorphParameter& entry : morphParameters())
        parameters[entry.parameter] = parameter(entry.title, "float", "body", Variant(0.5f));

    // Only the markings layer links its texture as well as its colour, since the pattern is chosen
    // by name. Each choice in the enum needs a markings file of that name.
    ValueMap skin{{"layers", map({{"base", textureLayer("skin_base.png", 0, map({{"color", Variant("[[skin-color]]")}}))},
                                  {"underside", textureLayer("underside.png", 1,
                                                             map({{"color", Variant("[[belly-color]]")}}))},
                                  {"markings", textureLayer("markings_stripes.png", 2,
                                                            map({{"texture", Variant(Textures + "markings_[[markings]].png")},
                                                                 {"color", Variant("[[markings-color]]")}}))}})}};
    ValueMap eyes{{"layers", map({{"base", textureLayer("eye_base.png", 0, Variant())},
                                  {"iris", textureLayer("iris.png", 1, map({{"color", Variant("[[eye-color]]")}}))}})}};

    ValueMap meshes;
    // The texture is the id of the composed skin, and must equal the key under texturecompositors
    // below. The instance id in it gives each character a name of its own, so two differently
    // coloured ones do not share a skin.
    meshes["body"] = map({{"layers", map({{"body", meshLayer("body_female.mesh", "shaders/fur_base.shader",
                                                             "[[instance-id]]-skin",
                                                             ValueMap{{"mesh", Variant(Meshes + "body_[[sex]].mesh")}},
                                                             "body")}})}});
    // One eye mesh serves both sexes, so there are no links. Colour comes from the composed eye
    // texture.
    meshes["eyes"] = map({{"layers", map({{"eyes", meshLayer("eyes.mesh", "shaders/eye.shader", "[[instance-id]]-eyes",
                                                             ValueMap(), "eyes")}})}});
    // Hair uses a fixed texture file and takes its colour through the material's shading value.
    // The links beside the layers act on the whole mesh entry and switch it on or off with the
    // hair-enabled parameter.
    meshes["hair"] = map(
        {{"layers", map({{"hair", meshLayer("hair_short.mesh", "shaders/fur_base.shader", Textures + "hair.png",
                                            ValueMap{{"mesh", Variant(Meshes + "hair_[[hair-style]].mesh")},
                                                     {"material.values.shading", Variant("[[hair-color]]")}},
                                            "hair")}})},
         {"~links", map({{"enabled", Variant("[[hair-enabled]]")}})}});
    // Built like the hair, except that the mesh follows the sex, so clothes must exist for each
    // sex the parameter allows.
    meshes["clothes"] = map(
        {{"layers", map({{"clothes", meshLayer("clothes_female.mesh", "shaders/fur_base.shader", Textures + "clothes.png",
                                               ValueMap{{"mesh", Variant(Meshes + "clothes_[[sex]].mesh")},
                                                        {"material.values.shading", Variant("[[clothes-color]]")}},
                                               "clothes")}})},
         {"~links", map({{"enabled", Variant("[[clothes-enabled]]")}})}});

    return ValueMap{{"parameters", Variant(parameters)},
                    {"constants", Variant(ValueMap())},
                    {"texturecompositors", map({{"[[instance-id]]-skin", Variant(skin)},
                                                {"[[instance-id]]-eyes", Variant(eyes)}})},
                    {"meshcompositors", Variant(meshes)},
                    {"skeleton", map({{"mesh", Variant(Meshes + "skeleton.mesh")}, {"animation-layers", animationLayers()}})}};
}

// Returns species.json, with what the creation pages can choose, and statistics.json, with the ids
// that the effects in creation.json refer to. The names are bare, and the caller adds the folder.
std::vector<std::pair<std::string, ValueMap>> constantFiles()
{
    ValueMap bloodlineTable;
    for (const Bloodline& bloodline : bloodlines()) {
        // The keys carry the compositor component's id from playerTemplate before the parameter
        // name. The same values serve the bloodline as primary and as secondary.
        ValueMap defaults{{"compositor.skin-color", Variant(bloodline.skin)},
                          {"compositor.belly-color", Variant(bloodline.belly)},
                          {"compositor.markings", Variant(bloodline.markings)}};
        bloodlineTable[bloodline.id] =
            map({{"title", Variant(bloodline.title)},
                 {"description", Variant(std::string("The ") + bloodline.title + " bloodline.\\nOne of the three.")},
                 {"image", Variant(creationPicturePath("bloodlines", bloodline.id))},
                 {"constants", Variant(bloodlineConstants(bloodline))},
                 {"primary-defaults", Variant(defaults)},
                 {"secondary-defaults", Variant(defaults)}});
    }
    ValueList colorOptions{colorOption("Skin", "skin-color", "palettes.veskari-fur"),
                           colorOption("Underside", "belly-color", "palettes.veskari-fur"),
                           enumOption("Colors", "Markings", "markings",
                                      {{"stripes", "Stripes"}, {"spots", "Spots"}, {"points", "Points"}}),
                           colorOption("Markings", "markings-color", "palettes.veskari-fur"),
                           colorOption("Eyes", "eye-color", "palettes.veskari-eyes"),
                           colorOption("Hair", "hair-color", "palettes.veskari-fur"),
                           colorOption("Clothes", "clothes-color", "palettes.cloth")};
    // The morph sliders come from the shared table, so a new morph gains its option here without
    // further edits. The hair style follows as the last entry.
    ValueList bodyOptions;
    for (const MorphParameter& entry : morphParameters())
        bodyOptions.push_back(map({{"category", Variant("Body")}, {"type", Variant("morph")},
                                   {"title", Variant(entry.title)}, {"parameter", Variant(entry.parameter)},
                                   {"range-min", Variant(0.0f)}, {"range-max", Variant(1.0f)}}));
    bodyOptions.push_back(enumOption("Hair", "Hair Style", "hair-style", {{"short", "Short"}, {"long", "Long"}}));

    ValueMap veskari{{"title", Variant("Veskari")},
                     {"description", Variant("Furred folk of the northern river valleys.\\nPlayable.")},
                     {"image", Variant(creationPicturePath("species", "veskari"))},
                     {"enabled", Variant(true)},
                     {"brief-flavor-text", Variant("[[character.name]] is a veskari of the [[character.primary-bloodline]] bloodline.")},
                     {"sexes", map({{"female", map({{"title", Variant("Female")}})},
                                    {"male", map({{"title", Variant("Male")}})}})},
                     {"bloodlines", Variant(bloodlineTable)},
                     {"color-options", Variant(colorOptions)},
                     {"body-options", Variant(bodyOptions)}};
    // The two disabled species have only a title here, while their description and picture are in
    // creation.json.
    ValueMap species{{"veskari", Variant(veskari)},
                     {"tovvi", map({{"title", Variant("Tovvi")}, {"enabled", Variant(false)}})},
                     {"malquo", map({{"title", Variant("Malquo")}, {"enabled", Variant(false)}})}};
    ValueMap speciesFile{{"species", Variant(species)},
                         {"palettes", map({{"veskari-fur", palette(0.02f, 0.12f, 0.2f, 0.7f, 0.15f, 0.85f)},
                                           {"veskari-eyes", palette(0.0f, 1.0f, 0.4f, 0.9f, 0.3f, 0.7f)},
                                           {"cloth", palette(0.0f, 1.0f, 0.1f, 0.8f, 0.2f, 0.8f)}})}};
    // Only the disciplines ask for the flavour sentence. Removing an id here would leave the
    // effects that name it in creation.json without a statistic.
    ValueMap statistics{
        {"core-attributes", table({{"strength", "Strength"}, {"agility", "Agility"}, {"endurance", "Endurance"},
                                   {"intellect", "Intellect"}, {"perception", "Perception"}, {"willpower", "Willpower"},
                                   {"charisma", "Charisma"}},
                                  false)},
        {"disciplines", table({{"hunting", "Hunting"}, {"herbalism", "Herbalism"}, {"smithing", "Smithing"},
                               {"lore", "Lore"}, {"trading", "Trading"}},
                              true)},
        {"survival-statistics", table({{"hunger", "Hunger"}, {"fatigue", "Fatigue"}, {"health", "Health"}}, false)}};
    return {{"species.json", speciesFile}, {"statistics.json", statistics}};
}

namespace {

// The synthetic component receives the label, secret and priority given by the caller. The label
// also decides the tag: exactly "player" is tagged as player, and any other label, such as
// "npc-media", as npc.
ValueMap serverTemplate(const std::string& label, const std::string& secret, int priority)
{
    return ValueMap{
        // Plain value components: the server needs no constants or graphics for them.
        {"components", map({{"character", Variant("MetaDataComponent")},
                            {"compositor", Variant("MetaDataComponent")},
                            {"synthetic", Variant("SyntheticComponent")}})},
        {"states", map({{"default", map({{"values", map({{"character.species", Variant("veskari")},
                                                          {"synthetic.label", Variant(label)},
                                                          {"synthetic.secret", Variant(secret)},
                                                          {"synthetic.priority", Variant(priority)}})}})}})},
        {"tags", list({Variant(label == "player" ? "player" : "npc")})}};
}

// A saved object standing in the scene yastel, whose id must match the scene file's name. The
// template id is a file name without its folder. The page numbers are taken from the caller and
// not worked out from the position, so the two have to be kept in step by hand.
ValueMap instanceFile(const std::string& id, const std::string& templateID, const std::string& name,
                      const std::string& secret, const ZylEngine::Math::Vector3& position, int pageX, int pageZ)
{
    return ValueMap{
        {"instance-id", Variant(id)},
        {"template-id", Variant(templateID)},
        {"state", Variant("default")},
        {"values", map({{"character.name", Variant(name)}, {"synthetic.secret", Variant(secret)}})},
        {"position", map({{"scene-id", Variant("yastel")},
                          {"position", Variant(position)},
                          {"values", map({{"lod", Variant(0)}, {"page-x", Variant(pageX)},
                                          {"page-z", Variant(pageZ)}})}})}};
}

// Creates the folders first, since opening the stream would not. Binary mode keeps newlines the
// same on each platform.
void writeText(const std::filesystem::path& path, const std::string& text)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << text;
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

} // namespace

// Returns the names relative to the folder in the order written, with the unfinished file last. An
// error throws and leaves the earlier files in place.
std::vector<std::string> writeServerFixture(const std::string& folder)
{
    using ZylEngine::Math::Vector3;
    // Some entries overlap. The npc template exists under media and under export with the same
    // file name but different labels, which shows which one was loaded. The instance id x7 occurs
    // in two files with different names and positions. The ownership file lists abc, the id of the
    // saved player instance.
    const std::vector<std::pair<std::string, ValueMap>> files{
        {"media/serkala/simulationobjects/player.simulationobject.json", serverTemplate("player", "owner-only", 2)},
        {"media/serkala/simulationobjects/npc.simulationobject.json", serverTemplate("npc-media", "", 5)},
        {"export/simulationobjects/npc.simulationobject.json", serverTemplate("npc-export", "", 5)},
        {"save/scenes/yastel.scene.json",
         ValueMap{{"server-class-name", Variant("PagedServerSimulationScene")},
                  {"client-class-name", Variant("PagedClientSimulationScene")},
                  {"settings", map({{"page-size", Variant(1000.0f)}, {"max-lod", Variant(4)},
                                    {"child-pages", Variant(4)}, {"name", Variant("Yastel")}})},
                  {"geometry", map({{"terrain", Variant("yastel")}})},
                  {"background-scene", map({{"sky", Variant("dusk")}})}}},
        {"save/ownership/alice.ownership.json",
         ValueMap{{"characters", list({Variant("abc")})}, {"creatures", list({})}, {"properties", list({})},
                  {"vehicals", list({})}}},
        {"save/simulationobjectinstances/abc.sceneobjectinstance.json",
         instanceFile("abc", "player.simulationobject.json", "Alys", "alice-secret", Vector3(10.0f, 1.0f, 20.0f), 0,
                      0)},
        {"save/simulationobjectinstances/x7.sceneobjectinstance.json",
         instanceFile("x7", "npc.simulationobject.json", "Keeper", "", Vector3(30.0f, 1.0f, 40.0f), 0, 0)},
        {"save/simulationobjectinstances/x7.old.sceneobjectinstance.json",
         instanceFile("x7", "npc.simulationobject.json", "Old Keeper", "", Vector3(31.0f, 1.0f, 41.0f), 0, 0)}};
    std::vector<std::string> written;
    for (const auto& [name, values] : files) {
        std::string text;
        ZylEngine::Tools::writeValueMapToJSON(values, text);
        writeText(std::filesystem::path(folder) / name, text);
        written.push_back(name);
    }
    // This text stops inside an open array and object, so it is not valid JSON. It is written as a
    // raw string because a ValueMap can only produce complete documents.
    const std::string corrupt = "save/simulationobjectinstances/broken.sceneobjectinstance.json";
    writeText(std::filesystem::path(folder) / corrupt, "{ \"instance-id\": \"broken\", \"values\": [");
    written.push_back(corrupt);
    return written;
}

// Gathers all JSON documents in memory before writing the first, so an exception while building
// them leaves the folder untouched. The result lists 14 relative names: two templates, three
// constant files and nine pictures.
std::vector<std::string> writeAll(const std::string& folder)
{
    std::vector<std::pair<std::string, ValueMap>> files{
        {"simulationobjects/player.simulationobject.json", playerTemplate()},
        {"characters/veskari/compositors/body.compositor.json", bodyCompositor()}};
    // The constant functions return bare names, so the folder is added here. The names from both
    // sources must differ, or the later file would replace the earlier one.
    for (auto& [name, values] : constantFiles())
        files.emplace_back("constants/" + name, values);
    for (auto& [name, values] : creationConstantFiles())
        files.emplace_back("constants/" + name, values);
    std::vector<std::string> written;
    for (const auto& [name, values] : files) {
        // A fresh string for each file, so nothing from the previous document can carry over into
        // the next.
        std::string text;
        ZylEngine::Tools::writeValueMapToJSON(values, text);
        const std::filesystem::path path = std::filesystem::path(folder) / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream out(path, std::ios::binary);
        out << text;
        // Checked after the output, so a file that could not be opened is reported here as well.
        if (!out)
            throw std::runtime_error("cannot write " + path.string());
        written.push_back(name);
    }
    // The pictures are written by this call itself, and the loop only moves their names to the end
    // of the list.
    for (std::string& name : writeCreationPictures(folder))
        written.push_back(std::move(name));
    return written;
}

} // namespace SimulationMedia
