// The saved characters as the character screens list them: the folder read into instances and
// the texts of an entry.
#include "SerkalaCharacterDemo/CharacterListing.h"

#include <cmath>
#include <exception>
#include <set>
#include <vector>

#include "SerkalaCharacterDemo/CharacterFile.h"
#include "ZylEngine/Core.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/IO/Files.h"
#include "ZylEngine/Services/ConstantsService.h"
#include "ZylEngine/Tools/StringTools.h"

namespace SerkalaCharacterDemo::CharacterListing {

using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::Variant;

namespace {

// Drops the text when there is no Core, so the listing does not depend on the engine's log.
void logLine(const std::string& text)
{
    if (ZylEngine::Core* core = ZylEngine::Core::GetPointer())
        core->log(text);
}

} // namespace

// Turns both kinds of exception into a null result with the reason in error. On success error is
// left as it was, so callers must test the pointer and not the text.
RefPointer<Serkala::SimulationObjectInstance> readCharacter(const std::string& path, std::string& error)
{
    try {
        return RefPointer<Serkala::SimulationObjectInstance>(CharacterFile::read(path));
    } catch (const ZylEngine::Exception& e) {
        error = e.getMessage();
    } catch (const std::exception& e) {
        error = e.what();
    }
    return nullptr;
}

// Walks the listing once and files each character under the key that isCharacterFileName fills in.
// A later file with the same key replaces the earlier one, in the result and in fileNames alike,
// so the two stay in step. fileNames may be null, and it is added to, not cleared. A folder that
// cannot be listed gives an empty map.
CharacterMap readFolder(const std::string& folder, std::map<std::string, std::string>* fileNames)
{
    CharacterMap characters;
    std::vector<ZylEngine::IO::DirectoryEntry> entries;
    // Sorted, so that of two files with one stem the same one is kept whatever order the
    // folder lists them in.
    if (!ZylEngine::IO::getDirectoryListing(folder, entries, true, true))
        return characters;
    for (const auto& entry : entries) {
        std::string key;
        if (entry.type == ZylEngine::IO::DirectoryEntry::Directory || !CharacterFile::isCharacterFileName(entry.name, key))
            continue;
        // Reached only by names that pass as character files, so folders and unrelated files are
        // skipped without a log line.
        if (entry.type != ZylEngine::IO::DirectoryEntry::RegularFile) {
            logLine("'" + entry.name + "' is not a regular file and is not listed.");
            continue;
        }
        // Mended: one file that could not be read ended the whole listing with its exception;
        // it is logged and the others are listed.
        std::string error;
        RefPointer<Serkala::SimulationObjectInstance> character = readCharacter(folder + "/" + entry.name, error);
        if (!character) {
            logLine("The character file '" + entry.name + "' cannot be read and is not listed: " + error);
            continue;
        }
        characters[key] = character;
        if (fileNames)
            (*fileNames)[key] = entry.name;
    }
    return characters;
}

// An engine exception from the lookup or the conversion becomes an empty text, so the functions
// below can join values without checking them one by one.
std::string textValue(const Serkala::SimulationObjectInstance& character, const std::string& name)
{
    try {
        return character.getValue(name).getAsString();
    } catch (const ZylEngine::Exception&) {
        return std::string();
    }
}

std::string fullName(const Serkala::SimulationObjectInstance& character)
{
    const std::string origin = textValue(character, "character.origin");
    std::string title;
    auto* constants = ZylEngine::Core::GetPointer()
                          ? dynamic_cast<ZylEngine::Services::ConstantsService*>(
                                ZylEngine::Core::GetPointer()->findService("ConstantsService"))
                          : nullptr;
    if (constants) {
        // A named default, so that it outlives the call while found may still refer to it.
        const Variant none;
        const Variant& found = constants->getConstant("species.veskari.origins." + origin + ".origin-title", none);
        if (found.getType() != Variant::ValueType::None) {
            try {
                title = found.getAsString();
            } catch (const ZylEngine::Exception&) {
                title.clear();
            }
        }
    }
    // Covers the ways to end up without a title: no service, no constant, a constant that does not
    // convert, or an empty text.
    if (title.empty()) {
        // Mended: an origin without a title constant threw out of the list and the view; it
        // shows its own id, capitalised, and the gap is told once.
        title = ZylEngine::Tools::CapitalizeString(origin);
        static std::set<std::string> told;
        if (told.insert(origin).second)
            logLine("The origin '" + origin + "' has no \"origin-title\"; the name shows '" + title + "'.");
    }
    // The name "Unnamed" with the title "Quessan" gives "Unnamed da'Quessan".
    return textValue(character, "character.name") + " da'" + title;
}

std::string kindLine(const Serkala::SimulationObjectInstance& character)
{
    using ZylEngine::Tools::CapitalizeString;
    const std::string sex = CapitalizeString(textValue(character, "compositor.sex"));
    const std::string primary = textValue(character, "compositor.primary-bloodline");
    const std::string secondary = textValue(character, "compositor.secondary-bloodline");
    std::string line = "Veskari " + sex + " " + CapitalizeString(primary);
    // Compares the raw ids: druna with druna shows the bloodline once, and two different ids are
    // joined with a slash.
    if (primary != secondary)
        line += "/" + CapitalizeString(secondary);
    return line;
}

std::string quoteLine(const Serkala::SimulationObjectInstance& character)
{
    // A quote of nothing but white space trims to nothing and gives an empty line, not a bare pair
    // of quotation marks.
    const std::string quote = ZylEngine::Tools::TrimString(textValue(character, "character.quote"), " \t\r\n");
    return quote.empty() ? quote : "\"" + quote + "\"";
}

// Derives the height from the character's y scale: 0.03 gives -60 * 0.03 = -1.8. When it returns
// false, position is untouched and the caller's own value stands.
bool previewPosition(const Serkala::SimulationObjectInstance& character, ZylEngine::Math::Vector3& position)
{
    try {
        const ZylEngine::Math::Vector3 scale = character.getValue("compositor.scale").getAsVector3();
        // A NaN or infinite scale would otherwise pass straight into the position.
        if (!std::isfinite(scale.y))
            return false;
        position = ZylEngine::Math::Vector3(0.3f, -60.0f * scale.y, -1.0f);
        return true;
    } catch (const ZylEngine::Exception&) {
        return false;
    }
}

// The assignment comes after the conversion, so colour keeps its old value when this returns
// false.
bool favouriteColour(const Serkala::SimulationObjectInstance& character, ZylEngine::Math::Color& colour)
{
    try {
        colour = character.getValue("character.favorite-color").getAsColor();
        return true;
    } catch (const ZylEngine::Exception&) {
        return false;
    }
}

} // namespace SerkalaCharacterDemo::CharacterListing
