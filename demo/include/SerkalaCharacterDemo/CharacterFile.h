#pragma once

#include <string>
#include <vector>

#include "ZylEngine/Tools/ValueMap.h"

namespace Serkala {
class SimulationObjectInstance;
}

namespace SerkalaCharacterDemo {

/// The character files: <data root>/characters/v1/<name>.character.json and its
/// <name>_Thumbnail.png.
namespace CharacterFile {

constexpr int FormatVersion = 1;
constexpr size_t MaximumNameBytes = 64;
/// The largest character file read (a saved character is a few kilobytes).
constexpr long long MaximumFileBytes = 1024 * 1024;
/// The largest thumbnail read: sixteen times a 256 x 256 picture of four bytes a pixel stored
/// without compression (the program writes such a picture as a PNG of a few tens of kilobytes).
constexpr long long MaximumThumbnailBytes = 16LL * 256 * 256 * 4;

/// The name made safe for a file name: path and drive separators, dots, control characters
/// and outer spaces dropped, at most 64 bytes (never a split UTF-8 sequence); "Unnamed" when
/// nothing is left.
std::string safeName(const std::string& name);
/// The character folder below the data root (created when missing).
std::string folder(const std::string& dataRoot);
std::string characterPath(const std::string& dataRoot, const std::string& name);
std::string thumbnailPath(const std::string& dataRoot, const std::string& name);
/// True when the file name is a character file: split at dots (runs of dots count as one), three
/// parts, the second "character" and the third "json"; the first part is the key.
bool isCharacterFileName(const std::string& fileName, std::string& key);
/// Keys of the character files in the folder, sorted.
std::vector<std::string> listCharacters(const std::string& dataRoot);
/// The file's text: the instance map in the engine's typed JSON.
std::string toText(const Serkala::SimulationObjectInstance& character);
/// Writes the text through a temporary file and a rename: a failed write keeps the old file.
void writeText(const std::string& path, const std::string& text);
/// Saves a character file and its thumbnail (the bytes of a PNG file) as one: both are written
/// whole beside their places first, then moved into them, the character file last. Throws the
/// engine's exception naming the file and the reason when anything fails, and then both old
/// files are as they were (neither exists for a new character).
void writeCharacter(const std::string& path, const std::string& text, const std::string& thumbnailPath,
                    const std::string& thumbnail);
/// Whether anything exists at the path (a file that cannot be read still counts).
bool exists(const std::string& path);
/// Reads and parses a character file into a new instance (the caller's); throws the engine's
/// exception for a file that cannot be read or parsed, is no regular file or is larger than
/// MaximumFileBytes.
Serkala::SimulationObjectInstance* read(const std::string& path);
/// The bytes of a thumbnail file; throws the engine's exception for a file that cannot be opened,
/// is no regular file (a named pipe is never waited on) or is larger than MaximumThumbnailBytes.
std::string readThumbnail(const std::string& path);
/// Reads a character text into a new instance (the caller's).
Serkala::SimulationObjectInstance* fromText(const std::string& text);

} // namespace CharacterFile

} // namespace SerkalaCharacterDemo
