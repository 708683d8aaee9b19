// JSON value maps with "!include"/"!require" on, run inside a private folder that holds a few
// files to include: small ones, one that includes itself, one that includes others many
// times, and a folder. The names are short so the fuzzer finds them.
#include <cstdint>
#include <filesystem>

#include "FuzzSupport.h"
#include "ZylEngine/Tools/ValueMapJSON.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz::quietLog();
    const std::filesystem::path& folder = Fuzz::tempFolder();
    Fuzz::writeFile(folder / "a", "{ a : 1, b : [1, 2.5, \"x\"], c : { d : true } }");
    Fuzz::writeFile(folder / "b", "{ \"!include\" : \"a\", \"!include\" : \"a\", e : Vector3(1, 2, 3) }");
    Fuzz::writeFile(folder / "c", "{ \"!include\" : \"c\" }");
    std::string many = "{ ";
    for (int i = 0; i < 16; ++i)
        many += "\"!include\" : \"b\", ";
    many += "m : 1 }";
    Fuzz::writeFile(folder / "m", many);
    std::filesystem::create_directories(folder / "d");
    std::filesystem::current_path(folder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        ZylEngine::Tools::ValueMap map;
        ZylEngine::Tools::readValueMapFromJSON(text, map, false, false, true);
        std::string written;
        ZylEngine::Tools::writeValueMapToJSON(map, written);
        // What the writer makes of a map reads back to a map that is written the same:
        // escapes, numbers and typed forms survive.
        ZylEngine::Tools::ValueMap again;
        ZylEngine::Tools::readValueMapFromJSON(written, again);
        std::string rewritten;
        ZylEngine::Tools::writeValueMapToJSON(again, rewritten);
        if (rewritten != written)
            __builtin_trap();
    } catch (const ZylEngine::Exception&) {
    }
    return 0;
}
