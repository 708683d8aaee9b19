// A character file's text read into an instance of the player template and written again: the
// second reading of the written text writes the same text. The same bytes as a character name
// give a safe file name that the character list reads back under that name. The text as a file
// of the characters folder goes the Load screen's way: the folder read, the entry's texts and
// the preview's place made, and nothing thrown.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "FuzzSupport.h"
#include "Serkala/SimulationObjectInstance.h"
#include "Serkala/SimulationObjectTemplate.h"
#include "SerkalaCharacterDemo/CharacterFile.h"
#include "SerkalaCharacterDemo/CharacterListing.h"
#include "ZylEngine/IO/FileStream.h"
#include "ZylEngine/Tools/ValueMapJSON.h"
#include "simulation/SimulationFuzzCore.h"

namespace {

using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::ValueMap;

const char* const PlayerTemplate = R"({
   "components" : {"character" : "CharacterComponent", "metadata" : "MetaDataComponent"},
   "states" : {"default" : {"values" : {"character.name" : "Unnamed"}}}
})";

void checkName(const std::string& name)
{
    using namespace SerkalaCharacterDemo;
    const std::string safe = CharacterFile::safeName(name);
    if (safe.empty() || safe.size() > CharacterFile::MaximumNameBytes)
        std::abort();
    for (const char c : safe)
        if (c == '/' || c == '\\' || c == ':' || c == '.' || static_cast<unsigned char>(c) < 0x20)
            std::abort();
    std::string key;
    if (!CharacterFile::isCharacterFileName(safe + ".character.json", key) || key != safe)
        std::abort();
    if (CharacterFile::safeName(safe) != safe)
        std::abort();
}

/// The Load screen's reading of a characters folder holding the text as one character file.
void listAsFile(const std::string& text)
{
    using namespace SerkalaCharacterDemo;
    static const std::string folder = [] {
        const std::filesystem::path made =
            std::filesystem::temp_directory_path() / ("serkala-character-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(made);
        return made.string();
    }();
    ZylEngine::IO::FileStream::replaceFileWithString(folder + "/Fuzz.character.json", text);
    const CharacterListing::CharacterMap characters = CharacterListing::readFolder(folder);
    if (characters.size() > 1)
        std::abort();
    for (const auto& [stem, character] : characters) {
        if (stem != "Fuzz")
            std::abort();
        (void)CharacterListing::fullName(*character);
        if (CharacterListing::kindLine(*character).rfind("Veskari ", 0) != 0)
            std::abort();
        const std::string quote = CharacterListing::quoteLine(*character);
        if (!quote.empty() && (quote.size() < 3 || quote.front() != '"' || quote.back() != '"'))
            std::abort();
        ZylEngine::Math::Vector3 place;
        if (CharacterListing::previewPosition(*character, place) && (place.x != 0.3f || place.z != -1.0f))
            std::abort();
        ZylEngine::Math::Color colour;
        (void)CharacterListing::favouriteColour(*character, colour);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool ready = [] {
        Fuzz::quietLog();
        SimulationFuzz::core();
        ValueMap values;
        ZylEngine::Tools::readValueMapFromJSON(PlayerTemplate, values);
        RefPointer<Serkala::SimulationObjectTemplate> player(new Serkala::SimulationObjectTemplate(values));
        Serkala::SimulationObjectInstance::setSimulationObjectTemplates({{"player.simulationobject.json", player}});
        return true;
    }();
    (void)ready;
    const std::string text(reinterpret_cast<const char*>(data), size);
    checkName(text);
    listAsFile(text);

    std::string first;
    try {
        RefPointer<Serkala::SimulationObjectInstance> read(SerkalaCharacterDemo::CharacterFile::fromText(text));
        first = SerkalaCharacterDemo::CharacterFile::toText(*read);
    } catch (const ZylEngine::Exception&) {
        return 0;
    }
    // What the program wrote it reads again to the same text.
    RefPointer<Serkala::SimulationObjectInstance> again(SerkalaCharacterDemo::CharacterFile::fromText(first));
    if (SerkalaCharacterDemo::CharacterFile::toText(*again) != first)
        std::abort();
    return 0;
}
