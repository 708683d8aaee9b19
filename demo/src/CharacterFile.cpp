// The character file: names, paths, text, and the reader's rules.
#include "SerkalaCharacterDemo/CharacterFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "Serkala/SimulationObjectInstance.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/IO/FileStream.h"
#include "ZylEngine/IO/Files.h"
#include "ZylEngine/Tools/StringTools.h"
#include "ZylEngine/Tools/ValueMapJSON.h"

namespace SerkalaCharacterDemo::CharacterFile {

std::string safeName(const std::string& name)
{
    // Mended: only "/", "\", ":" and ".." were removed, so a name with a dot was saved under a
    // file name the reader never lists, and an empty name became ".character.json".
    std::string kept;
    for (const char c : name) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || c == ':' || c == '.' || u < 0x20 || u == 0x7f)
            continue;
        kept += c;
    }
    const size_t first = kept.find_first_not_of(' ');
    if (first == std::string::npos)
        return "Unnamed";
    kept = kept.substr(first, kept.find_last_not_of(' ') - first + 1);
    if (kept.size() > MaximumNameBytes) {
        size_t end = MaximumNameBytes;
        // Never end inside a UTF-8 sequence: back off over continuation bytes to a lead byte.
        while (end > 0 && (static_cast<unsigned char>(kept[end]) & 0xC0) == 0x80)
            --end;
        kept.resize(end);
        const size_t last = kept.find_last_not_of(' ');
        kept.resize(last == std::string::npos ? 0 : last + 1);
        if (kept.empty())
            return "Unnamed";
    }
    return kept;
}

std::string folder(const std::string& dataRoot)
{
    const std::string path = dataRoot + "/characters/v" + ZylEngine::Tools::IntToString(FormatVersion);
    ZylEngine::IO::createDirectoryIfMissing(path);
    return path;
}

std::string characterPath(const std::string& dataRoot, const std::string& name)
{
    return folder(dataRoot) + "/" + safeName(name) + ".character.json";
}

std::string thumbnailPath(const std::string& dataRoot, const std::string& name)
{
    return folder(dataRoot) + "/" + safeName(name) + "_Thumbnail.png";
}

bool isCharacterFileName(const std::string& fileName, std::string& key)
{
    std::vector<std::string> parts;
    std::string part;
    for (const char c : fileName) {
        if (c != '.') {
            part += c;
        } else if (!part.empty()) {
            parts.push_back(part);
            part.clear();
        }
    }
    if (!part.empty())
        parts.push_back(part);
    if (parts.size() != 3 || parts[1] != "character" || parts[2] != "json")
        return false;
    key = parts[0];
    return true;
}

std::vector<std::string> listCharacters(const std::string& dataRoot)
{
    std::vector<std::string> keys;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder(dataRoot), error)) {
        std::string key;
        if (entry.is_regular_file(error) && isCharacterFileName(entry.path().filename().string(), key))
            keys.push_back(key);
    }
    std::sort(keys.begin(), keys.end());
    return keys;
}

std::string toText(const Serkala::SimulationObjectInstance& character)
{
    ZylEngine::Tools::ValueMap map;
    character.writeToValueMap(map);
    std::string text;
    ZylEngine::Tools::writeValueMapToJSON(map, text, true);
    return text;
}

void writeText(const std::string& path, const std::string& text)
{
    // Mended: the file was truncated and written in place, so a failed write lost the old
    // character; the configuration's temporary file and rename keep it.
    ZylEngine::IO::FileStream::replaceFileWithString(path, text);
}

void writeCharacter(const std::string& path, const std::string& text, const std::string& thumbnailPath,
                    const std::string& thumbnail)
{
    using ZylEngine::IO::FileStream;
    auto failure = [](const std::string& file, int error) {
        return ZylEngine::Exception("Unable to write file '" + file + "': " + std::strerror(error));
    };
    // Mended: the character file was put in place before the thumbnail was written, so a
    // thumbnail that could not be written (a folder in its place) left a new character without
    // a picture, or an older one's text replaced, while the player was told nothing was saved.
    // Both are written whole first; then the thumbnail and last the character file take their
    // places, and a failure on the way puts the old thumbnail back.
    const std::string newText = FileStream::writeTemporaryFile(path, text.data(), text.size());
    std::string newPicture;
    try {
        newPicture = FileStream::writeTemporaryFile(thumbnailPath, thumbnail.data(), thumbnail.size());
    } catch (...) {
        std::remove(newText.c_str());
        throw;
    }
    // The old picture keeps a second name until the character file is in place. That name is the
    // new picture's own with ".old" before ".tmp", which no other writer's temporary can have.
    const std::string oldPicture = newPicture.substr(0, newPicture.size() - 4) + ".old.tmp";
    const bool kept = ::link(thumbnailPath.c_str(), oldPicture.c_str()) == 0;
    const bool hadNone = !kept && errno == ENOENT;
    if (std::rename(newPicture.c_str(), thumbnailPath.c_str()) != 0) {
        const int error = errno;
        std::remove(newPicture.c_str());
        std::remove(newText.c_str());
        if (kept)
            std::remove(oldPicture.c_str());
        throw failure(thumbnailPath, error);
    }
    if (std::rename(newText.c_str(), path.c_str()) != 0) {
        const int error = errno;
        std::remove(newText.c_str());
        // (Where the file system has no second names, the old picture cannot come back.)
        if (kept)
            std::rename(oldPicture.c_str(), thumbnailPath.c_str());
        else if (hadNone)
            std::remove(thumbnailPath.c_str());
        throw failure(path, error);
    }
    if (kept)
        std::remove(oldPicture.c_str());
}

bool exists(const std::string& path)
{
    // Mended: a file that could not be opened for reading counted as absent and was replaced
    // without a question.
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0;
}

Serkala::SimulationObjectInstance* fromText(const std::string& text)
{
    ZylEngine::Tools::ValueMap map;
    ZylEngine::Tools::readValueMapFromJSON(text, map, true);
    auto* instance = new Serkala::SimulationObjectInstance();
    try {
        instance->readFromValueMap(map);
    } catch (...) {
        delete instance;
        throw;
    }
    return instance;
}

namespace {

/// The bytes of a regular file of at most `limit` bytes; `what` names such a file in the error.
/// Mended: a file was opened because something existed under its name, so a named pipe waited
/// for a writer for ever and a file of tens of megabytes was read whole. The file is opened
/// without waiting and its descriptor is checked, so what is read is the regular file that was
/// checked.
std::string readRegularFile(const std::string& path, long long limit, const char* what)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        throw ZylEngine::Exception("Unable to open file '" + path + "'");
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
        throw ZylEngine::Exception("'" + path + "' is not a regular file");
    if (static_cast<long long>(status.st_size) > limit)
        throw ZylEngine::Exception("'" + path + "' is " + std::to_string(static_cast<long long>(status.st_size)) +
                                   " bytes, more than the " + std::to_string(limit) + " " + what + " may have");
    std::string bytes(static_cast<size_t>(status.st_size), '\0');
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t count = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            throw ZylEngine::Exception("Unable to read file '" + path + "'");
        if (count == 0)
            break; // the file shrank while it was read
        done += static_cast<size_t>(count);
    }
    bytes.resize(done);
    return bytes;
}

} // namespace

std::string readThumbnail(const std::string& path)
{
    return readRegularFile(path, MaximumThumbnailBytes, "a thumbnail");
}

Serkala::SimulationObjectInstance* read(const std::string& path)
{
    return fromText(readRegularFile(path, MaximumFileBytes, "a character file"));
}

} // namespace SerkalaCharacterDemo::CharacterFile
