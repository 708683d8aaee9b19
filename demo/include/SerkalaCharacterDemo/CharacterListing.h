#pragma once

#include <map>
#include <string>

#include "Serkala/SimulationObjectInstance.h"
#include "ZylEngine/Math/Color.h"
#include "ZylEngine/Math/Vector3.h"
#include "ZylEngine/Tools/RefPointer.h"

namespace SerkalaCharacterDemo {

/// What the character screens read of the saved characters and show of one: the folder read
/// into instances keyed by file stem, and the texts of a list entry. Nothing here throws.
namespace CharacterListing {

using CharacterMap = std::map<std::string, ZylEngine::Tools::RefPointer<Serkala::SimulationObjectInstance>>;

/// Every character file of the folder (file name rules of `CharacterFile::isCharacterFileName`)
/// read into an instance under its stem, in byte order of the stems; fileNames (when given)
/// gets the file each stem was read from. Of two files with one stem ("a..character.json",
/// "a.character.json") the later in byte order is kept. A file that cannot be read or converted
/// is logged with its reason and left out; a folder that cannot be listed gives nothing.
CharacterMap readFolder(const std::string& folder, std::map<std::string, std::string>* fileNames = nullptr);
/// One character file read into a new instance; null with the reason when it cannot be.
ZylEngine::Tools::RefPointer<Serkala::SimulationObjectInstance> readCharacter(const std::string& path,
                                                                              std::string& error);

/// The full name: "character.name", " da'" and the origin's title constant; an origin without a
/// title shows its capitalised id, logged once for each such origin.
std::string fullName(const Serkala::SimulationObjectInstance& character);
/// "Veskari " + sex + " " + primary bloodline, with "/" + secondary when the two differ, each
/// capitalised.
std::string kindLine(const Serkala::SimulationObjectInstance& character);
/// The quote trimmed of " \t\r\n", in double quotes when anything is left.
std::string quoteLine(const Serkala::SimulationObjectInstance& character);
/// A value as text; empty for a value that does not convert.
std::string textValue(const Serkala::SimulationObjectInstance& character, const std::string& name);
/// Where the select screen's preview stands: (0.3, -60 x scale.y, -1.0). False when
/// "compositor.scale" does not convert to a vector.
bool previewPosition(const Serkala::SimulationObjectInstance& character, ZylEngine::Math::Vector3& position);
/// "character.favorite-color" as a colour; false when it does not convert.
bool favouriteColour(const Serkala::SimulationObjectInstance& character, ZylEngine::Math::Color& colour);

} // namespace CharacterListing

} // namespace SerkalaCharacterDemo
