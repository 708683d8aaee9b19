// zylpack: packs a folder into an engine archive, lists an archive, extracts an archive.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "ZylEngine/Exception.h"
#include "ZylEngine/IO/Archiver.h"
#include "ZylEngine/IO/FileStream.h"
#include "ZylEngine/IO/Files.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylEngine/Tools/StringTools.h"

namespace fs = std::filesystem;
using ZylEngine::Exception;
using ZylEngine::IO::Archiver;
using ZylEngine::Tools::RefPointer;

namespace {

int usage()
{
    std::fprintf(stderr, "usage:\n"
                         "  zylpack pack <folder>... <archive>  pack every file under the folders into a new archive\n"
                         "  zylpack list <archive>              print name, size and MD5 of every file\n"
                         "  zylpack extract <archive> <folder>  write every file of the archive under folder\n");
    return 2;
}

std::string readWholeFile(const fs::path& path)
{
    std::string bytes;
    ZylEngine::Tools::StringReadFromFile(path.string(), bytes);
    return bytes;
}

int pack(const std::vector<fs::path>& folders, const fs::path& archivePath)
{
    // Names are lower-cased in the archive, so names differing only in case would collide,
    // also across folders (authored and generated media share one archive).
    std::map<std::string, std::string> names;
    std::vector<std::pair<std::string, fs::path>> files;
    for (const fs::path& folder : folders) {
    if (!fs::is_directory(folder))
        throw Exception("Not a folder: " + folder.string());
    for (const auto& item : fs::recursive_directory_iterator(folder)) {
        if (!item.is_regular_file())
            continue;
        const std::string name = fs::relative(item.path(), folder).generic_string();
        const std::string lower = ZylEngine::Tools::LowerString(name);
        auto [it, added] = names.emplace(lower, name);
        if (!added)
            throw Exception("Two files map to the same archive name: " + it->second + " and " + name);
        files.emplace_back(name, item.path());
    }
    }
    std::sort(files.begin(), files.end());

    // Build beside the target and rename into place, so a failed run leaves no half archive.
    const fs::path temporary = archivePath.string() + ".tmp";
    fs::remove(temporary);
    try {
        RefPointer<Archiver> archive(new Archiver("zylpack", temporary.string(), false));
        for (const auto& [name, path] : files) {
            const std::string bytes = readWholeFile(path);
            if (bytes.size() > 0xFFFFFFFFu)
                throw Exception("File too large for an archive: " + path.string());
            archive->writeFile(name, bytes.data(), static_cast<unsigned>(bytes.size()));
        }
        archive->save();
    } catch (...) {
        fs::remove(temporary);
        throw;
    }
    fs::rename(temporary, archivePath);
    std::printf("packed %zu files into %s\n", files.size(), archivePath.string().c_str());
    return 0;
}

int list(const fs::path& archivePath)
{
    RefPointer<Archiver> archive(new Archiver("zylpack", archivePath.string(), true));
    std::vector<std::string> names;
    archive->searchFiles("", names, true);
    for (const std::string& name : names) {
        RefPointer<ZylEngine::Base::Stream> stream(archive->readFile(name));
        std::printf("%s\t%ld\t%s\n", name.c_str(), stream->getSize(), archive->getFileDigest(name).c_str());
    }
    return 0;
}

int extract(const fs::path& archivePath, const fs::path& folder)
{
    RefPointer<Archiver> archive(new Archiver("zylpack", archivePath.string(), true));
    std::vector<std::string> names;
    archive->searchFiles("", names, true);
    for (const std::string& name : names) {
        std::string relative;
        if (!ZylEngine::Base::ResourceManagerSource::simplifyResourcePath(name, relative))
            throw Exception("Refusing to extract '" + name + "': the name leaves the target folder");
        const fs::path target = folder / relative;
        fs::create_directories(target.parent_path());
        RefPointer<ZylEngine::Base::Stream> stream(archive->readFile(name));
        std::string bytes(static_cast<size_t>(stream->getSize()), '\0');
        stream->readExact(bytes.data(), static_cast<long>(bytes.size()), name.c_str());
        RefPointer<ZylEngine::IO::FileStream> output(new ZylEngine::IO::FileStream());
        output->open(target.string(), "wb");
        if (output->writeData(bytes.data(), static_cast<long>(bytes.size())) != static_cast<long>(bytes.size()))
            throw Exception("Unable to write file '" + target.string() + "'");
        output->close();
    }
    std::printf("extracted %zu files into %s\n", names.size(), folder.string().c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    try {
        if (args.size() >= 3 && args[0] == "pack")
            return pack(std::vector<fs::path>(args.begin() + 1, args.end() - 1), args.back());
        if (args.size() == 2 && args[0] == "list")
            return list(args[1]);
        if (args.size() == 3 && args[0] == "extract")
            return extract(args[1], args[2]);
        return usage();
    } catch (const Exception& e) {
        std::fprintf(stderr, "zylpack: %s\n", e.getMessage().c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zylpack: %s\n", e.what());
    }
    return 1;
}
