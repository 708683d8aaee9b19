// Constants files: the input is the one ".json" file of the constants folder, read into a
// fresh constants service and looked up.
#include <cstdint>
#include <string>

#include "EngineFuzzCore.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Services/ConstantsService.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    EngineFuzz::core();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzz::writeFile(Fuzz::tempFolder() / "constants" / "game.json",
                    std::string(reinterpret_cast<const char*>(data), size));
    ZylEngine::Tools::RefPointer<ZylEngine::Services::ConstantsService> constants(
        new ZylEngine::Services::ConstantsService());
    try {
        constants->initialize("constants");
        constants->getConstant("speed");
        constants->getConstant("a.b", ZylEngine::Tools::Variant(1));
    } catch (const ZylEngine::Exception&) {
    }
    return 0;
}
