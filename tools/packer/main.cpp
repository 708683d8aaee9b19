// zyl-pack: packs a folder into an engine archive, lists an archive, extracts an archive.

#include <algorithm>
#include <cstdint>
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
#include "ZylTool/CommandLine.h"
#include "ZylTool/EngineErrors.h"

namespace fs = std::filesystem;
using ZylEngine::Exception;
using ZylEngine::IO::Archiver;
using ZylEngine::Tools::RefPointer;

namespace {

const char* const Usage =
    "zyl-pack <mode> ... [--quiet]\n"
    "  zyl-pack pack <folder>... <archive>  pack every file under the folders into a new archive\n"
    "                                      (replaced only when packing succeeds)\n"
    "  zyl-pack list <archive>              print name, size and MD5 of every file\n"
    "  zyl-pack extract <archive> <folder>  write every file of the archive under folder (created\n"
    "                                      when missing)\n"
    "options:\n"
    "  --quiet    no progress and no summary line (progress shows only on a terminal)\n"
    "  -h, --help this text\n";

/// An error text with the temporary file's name taken out (the caller names the target).
std::string withoutPath(std::string message, const std::string& path)
{
    for (std::size_t at; (at = message.find(path)) != std::string::npos;)
        message.replace(at, path.size(), "the archive");
    return message;
}

std::string readWholeFile(const fs::path& path)
{
    std::string bytes;
    ZylEngine::Tools::StringReadFromFile(path.string(), bytes);
    return bytes;
}

// Works in two passes: the first collects and checks every name, the second writes. A path that is
// no folder or a name collision therefore throws before the temporary file exists and leaves an
// older archive as it was. Failures leave by exception, so the only value returned is 0.
int pack(const ZylTool::Tool& tool, const std::vector<fs::path>& folders, const fs::path& archivePath)
{
    // Names are lower-cased in the archive, so names differing only in case would collide,
    // also across folders (authored and generated media share one archive).
    std::map<std::string, std::string> names;
    std::vector<std::pair<std::string, fs::path>> files;
    for (const fs::path& folder : folders) {
    if (!fs::is_directory(folder))
        throw Exception(folder.string() + ": not a folder");
    for (const auto& item : fs::recursive_directory_iterator(folder)) {
        // Folders themselves are passed over, so an empty one leaves no trace in the archive. The
        // test follows symbolic links: a link to a file is packed as that file's content.
        if (!item.is_regular_file())
            continue;
        // The name is relative to the folder it was found under, so the folder's own name is not
        // stored: packing media with media/textures/a.png gives textures/a.png.
        const std::string name = fs::relative(item.path(), folder).generic_string();
        const std::string lower = ZylEngine::Tools::LowerString(name);
        // emplace leaves an existing entry alone, so it->second still holds the first file's
        // spelling for the message. With Textures/A.png in one folder and textures/a.png in
        // another, both keys are textures/a.png and the second insert reports added as false.
        auto [it, added] = names.emplace(lower, name);
        if (!added)
            throw Exception("Two files map to the same archive name: " + it->second + " and " + name);
        files.emplace_back(name, item.path());
    }
    }
    // Directory iteration has no fixed order; sorting makes the writing order depend on the names
    // alone. Names are unique by now, so the path half of the pair decides nothing.
    std::sort(files.begin(), files.end());

    // Build beside the target and rename into place, so a failed run leaves no half archive.
    // Errors name the archive the user asked for, never the temporary file.
    // Mended: a fixed "<archive>.tmp" was shared by two runs packing one archive, so one could
    // move the other's half-written archive into place; the temporary is one of its own.
    std::error_code ignored;
    fs::path temporary;
    try {
        // The name is made (and kept from others) by creating the file; the archive makes it anew.
        temporary = ZylEngine::IO::FileStream::writeTemporaryFile(archivePath.string(), "", 0);
        fs::remove(temporary);
        RefPointer<Archiver> archive(new Archiver("zyl-pack", temporary.string(), false));
        ZylTool::Progress progress(tool, "files packed", files.size());
        for (const auto& [name, path] : files) {
            const std::string bytes = readWholeFile(path);
            // writeFile gets the length as an unsigned 32-bit count. 4294967295 bytes still pass;
            // one byte more would be cast to 0.
            if (bytes.size() > 0xFFFFFFFFu)
                throw Exception(path.string() + ": too large for an archive");
            archive->writeFile(name, bytes.data(), static_cast<unsigned>(bytes.size()));
            progress.step();
        }
        // Saving has to come before the rename, which puts the file under its final name, over an
        // older archive if there is one.
        archive->save();
        fs::rename(temporary, archivePath);
    } catch (const Exception& e) {
        // The overload with an error code does not throw, so a cleanup that fails cannot hide the
        // error being reported.
        fs::remove(temporary, ignored);
        throw ZylTool::Failure(archivePath.string() + ": " + withoutPath(e.getMessage(), temporary.string()));
    } catch (const std::exception& e) {
        fs::remove(temporary, ignored);
        throw ZylTool::Failure(archivePath.string() + ": " + withoutPath(e.what(), temporary.string()));
    }
    tool.summary(std::to_string(files.size()) + " files packed into " + archivePath.string() + " in " +
                 ZylTool::formatSeconds(tool.elapsed()));
    return 0;
}

int list(const fs::path& archivePath)
{
    RefPointer<Archiver> archive(new Archiver("zyl-pack", archivePath.string(), true));
    std::vector<std::string> names;
    archive->searchFiles("", names, true);
    for (const std::string& name : names) {
        RefPointer<ZylEngine::Base::Stream> stream(archive->readFile(name));
        std::printf("%s\t%ld\t%s\n", name.c_str(), stream->getSize(), archive->getFileDigest(name).c_str());
    }
    return 0;
}

// Writes file by file with no rollback: after a failure the files already written stay in the
// folder. Opening with "wb" replaces files of the same name.
int extract(const ZylTool::Tool& tool, const fs::path& archivePath, const fs::path& folder)
{
    RefPointer<Archiver> archive(new Archiver("zyl-pack", archivePath.string(), true));
    std::vector<std::string> names;
    archive->searchFiles("", names, true);
    ZylTool::Progress progress(tool, "files extracted", names.size());
    for (const std::string& name : names) {
        std::string relative;
        // Checked before a folder is made for this name, so a refused name creates nothing. The
        // target is built from the simplified path, not from the name as stored.
        if (!ZylEngine::Base::ResourceManagerSource::simplifyResourcePath(name, relative))
            throw Exception("Refusing to extract '" + name + "': the name leaves the target folder");
        const fs::path target = folder / relative;
        fs::create_directories(target.parent_path());
        progress.step();
        RefPointer<ZylEngine::Base::Stream> stream(archive->readFile(name));
        std::string bytes(static_cast<size_t>(stream->getSize()), '\0');
        stream->readExact(bytes.data(), static_cast<long>(bytes.size()), name.c_str());
        RefPointer<ZylEngine::IO::FileStream> output(new ZylEngine::IO::FileStream());
        output->open(target.string(), "wb");
        if (output->writeData(bytes.data(), static_cast<long>(bytes.size())) != static_cast<long>(bytes.size()))
            throw Exception("Unable to write file '" + target.string() + "'");
        output->close();
    }
    tool.summary(std::to_string(names.size()) + " files extracted into " + folder.string() + " in " +
                 ZylTool::formatSeconds(tool.elapsed()));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    ZylTool::Tool tool("zyl-pack", Usage);
    return tool.run(argc, argv, ZylTool::withEngineErrors([&](ZylTool::Arguments& arguments) {
        const std::vector<std::string> args = arguments.positional(1, SIZE_MAX);
        // Three words are the least: the mode, one folder and the archive. The last word is the
        // archive, so "pack a b out" gives the folders a and b and the archive out.
        if (args[0] == "pack" && args.size() >= 3)
            return pack(tool, std::vector<fs::path>(args.begin() + 1, args.end() - 1), args.back());
        if (args[0] == "list" && args.size() == 2)
            return list(args[1]);
        if (args[0] == "extract" && args.size() == 3)
            return extract(tool, args[1], args[2]);
        // Reached when no call above matched; an unknown mode is told apart from a known one with
        // a wrong number of arguments.
        if (args[0] != "pack" && args[0] != "list" && args[0] != "extract")
            throw ZylTool::UsageError("unknown mode '" + args[0] + "'", true);
        throw ZylTool::UsageError("wrong number of arguments for " + args[0], true);
    }));
}
