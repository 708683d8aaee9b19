// Packed archives: the input is written to a file, opened read-only, and every entry is
// listed, found and read.
#include <cstdint>
#include <memory>
#include <vector>

#include "FuzzSupport.h"
#include "ZylEngine/IO/Archiver.h"
#include "ZylEngine/Tools/RefPointer.h"

// Stores each input at the same path in the temporary folder and opens it as an archive. The names
// the archive lists then drive the lookups, digests and reads. The first engine exception ends the
// whole walk, so entries after a failing one are not visited.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz::quietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = (Fuzz::tempFolder() / "input.zyl").string();
    Fuzz::writeFile(path, std::string(reinterpret_cast<const char*>(data), size));
    try {
        ZylEngine::Tools::RefPointer<ZylEngine::IO::Archiver> archive(
            new ZylEngine::IO::Archiver("fuzz", path, true));
        std::vector<std::string> names;
        archive->getFileList(names, "", true);
        std::vector<std::string> folders;
        archive->getDirectoryList(folders, "", true);
        for (const std::string& name : names) {
            // A listed name that the lookup does not find is skipped, and the walk goes on.
            if (!archive->resourceFileExists(name))
                continue;
            archive->getFileDigest(name);
            // The stream is owned here and freed before the next entry is opened.
            std::unique_ptr<ZylEngine::Base::Stream> stream(archive->readFile(name));
            std::string bytes;
            stream->getContents(bytes);
        }
    } catch (const ZylEngine::Exception&) {
    }
    return 0;
}
