// The saved characters the character screens' tests list, view and delete, written with the
// program's own character-file writer and thumbnail into a characters folder.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include "Serkala/SimulationObjectInstance.h"
#include "SerkalaCharacterDemo/CharacterFile.h"
#include "SerkalaCharacterDemo/CreateCharacterState.h"
#include "SerkalaCharacterDemo/SerkalaCharacterDemo.h"

namespace CharacterFixtures {

using ZylEngine::Math::Color;
using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::Variant;

/// Amy's favourite colour, which the view's backdrop fades to.
inline const Color AmyColour(0.1f, 0.8f, 0.3f, 1.0f);

/// A new character with the creation state's values and the given ones.
inline RefPointer<Serkala::SimulationObjectInstance> character(const std::string& name, const std::string& sex,
                                                                const std::string& primary,
                                                                const std::string& secondary,
                                                                const std::string& origin)
{
    RefPointer<Serkala::SimulationObjectInstance> made(
        new Serkala::SimulationObjectInstance("new", "player.simulationobject.json", "default"));
    SerkalaCharacterDemo::setNewCharacterValues(*made);
    auto set = [&](const std::string& key, const Variant& value) { made->setValueClient(key, value, nullptr); };
    set("character.name", Variant(name));
    set("character.sex", Variant(sex));
    set("compositor.sex", Variant(sex));
    set("character.primary-bloodline", Variant(primary));
    set("character.secondary-bloodline", Variant(secondary));
    set("compositor.primary-bloodline", Variant(primary));
    set("compositor.secondary-bloodline", Variant(secondary));
    set("character.origin", Variant(origin));
    return made;
}

inline void writeCharacter(const std::filesystem::path& file, Serkala::SimulationObjectInstance& made)
{
    SerkalaCharacterDemo::CharacterFile::writeText(file.string(), SerkalaCharacterDemo::CharacterFile::toText(made));
}

/// Writes into the folder (created):
/// - Amy.character.json with Amy_Thumbnail.png: female druna, origin "ostrel", quote "  Hi\r\n",
///   favourite colour AmyColour, description "Keeps bees.";
/// - Zed.character.json with Zed_Thumbnail.png, holding the name "Zeddy": male druna/olven;
///   beside them Zeddy_Thumbnail.png, which deleting Zed must leave;
/// - Nomad.character.json, whose origin "wanderer" has no title;
/// - a..character.json (listed as "a"), a.b.character.json and X.Character.json (not listed);
/// - Broken.character.json, which is no JSON.
inline void writeAll(const std::filesystem::path& folder)
{
    namespace fs = std::filesystem;
    fs::create_directories(folder);
    SerkalaCharacterDemo::SerkalaCharacterDemo& application = SerkalaCharacterDemo::SerkalaCharacterDemo::Get();
    RefPointer<Serkala::SimulationObjectInstance> amy = character("Amy", "female", "druna", "druna", "ostrel");
    amy->setValueClient("character.quote", Variant("  Hi\r\n"), nullptr);
    amy->setValueClient("character.description", Variant("Keeps bees."), nullptr);
    amy->setValueClient("character.favorite-color", Variant(AmyColour), nullptr);
    writeCharacter(folder / "Amy.character.json", *amy);
    application.saveCharacterThumbnail(amy.get(), (folder / "Amy_Thumbnail.png").string());

    RefPointer<Serkala::SimulationObjectInstance> zed = character("Zeddy", "male", "druna", "olven", "ostrel");
    writeCharacter(folder / "Zed.character.json", *zed);
    application.saveCharacterThumbnail(zed.get(), (folder / "Zed_Thumbnail.png").string());
    fs::copy_file(folder / "Zed_Thumbnail.png", folder / "Zeddy_Thumbnail.png", fs::copy_options::overwrite_existing);

    RefPointer<Serkala::SimulationObjectInstance> nomad = character("Nomad", "female", "druna", "druna", "wanderer");
    writeCharacter(folder / "Nomad.character.json", *nomad);
    RefPointer<Serkala::SimulationObjectInstance> a = character("a", "female", "olven", "olven", "ostrel");
    writeCharacter(folder / "a..character.json", *a);
    writeCharacter(folder / "a.b.character.json", *a);
    writeCharacter(folder / "X.Character.json", *a);
    std::ofstream(folder / "Broken.character.json") << "{ \"this is\" : no json";
}

} // namespace CharacterFixtures
