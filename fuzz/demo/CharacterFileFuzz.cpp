// A character file's text read into an instance of the player template and written again: the
// second reading of the written text writes the same text. The same bytes as a character name
// give a safe file name that the character list reads back under that name.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "Serkala/SimulationObjectInstance.h"
#include "Serkala/SimulationObjectTemplate.h"
#include "SerkalaCharacterDemo/CharacterFile.h"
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
