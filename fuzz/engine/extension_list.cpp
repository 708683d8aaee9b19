// Extension lists and the ".dependencies" files beside plug-ins: the input, split at NUL bytes,
// is an extension list (XML), then "a.dependencies" and "p/b.dependencies" in the plug-in
// folder. No library exists there, so every load ends at the library itself.
#include <cstdint>
#include <string>
#include <vector>

#include "EngineFuzzCore.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/IO/XMLParser.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    EngineFuzz::core();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ZylEngine::Core& core = EngineFuzz::core();
    const std::vector<std::string> files = EngineFuzz::parts(data, size, 3);
    Fuzz::writeFile(Fuzz::tempFolder() / "a.dependencies", files[1]);
    Fuzz::writeFile(Fuzz::tempFolder() / "p" / "b.dependencies", files[2]);
    try {
        ZylEngine::Tools::RefPointer<ZylEngine::IO::XMLParser> parser(new ZylEngine::IO::XMLParser(
            new ZylEngine::Services::ExtensionConfigXMLParserCallback(core), files[0]));
        parser->parse();
    } catch (const ZylEngine::Exception&) {
    }
    auto& extensions = dynamic_cast<ZylEngine::Services::ExtensionManager&>(*core.getService("ExtensionManager"));
    for (const char* path : {"a.so", "p/b.dll"}) {
        try {
            extensions.loadExtension(path, ZylEngine::Tools::ValueMap());
        } catch (const ZylEngine::Exception&) {
        }
    }
    return 0;
}
