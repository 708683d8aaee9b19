// A resource source's own files: the input, split at the first NUL, is its "index.txt" and its
// "metadata.json.txt"; both are read as a source opening its folder does, then searched.
#include <cstdint>
#include <string>
#include <vector>

#include "EngineFuzzCore.h"
#include "ZylEngine/IO/FileResourceManagerSource.h"
#include "ZylEngine/Tools/Variant.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    EngineFuzz::core();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<std::string> files = EngineFuzz::parts(data, size, 2);
    const std::filesystem::path folder = Fuzz::tempFolder() / "source";
    Fuzz::writeFile(folder / "index.txt", files[0]);
    Fuzz::writeFile(folder / "metadata.json.txt", files[1]);
    ZylEngine::Tools::RefPointer<ZylEngine::IO::FileResourceManagerSource> source(
        new ZylEngine::IO::FileResourceManagerSource("fuzz", folder.string()));
    source->loadIndex();
    source->loadMetaData();
    std::vector<std::string> found;
    source->getIndexesAt("a", found);
    source->searchIndex("ab", found);
    ZylEngine::Tools::Variant value;
    source->getMetaDataValue("name", value);
    return 0;
}
