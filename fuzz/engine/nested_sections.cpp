// Nested-section text (the form of shader files): read, written and read again.
#include <cstdint>

#include "FuzzSupport.h"
#include "ZylEngine/IO/DataSection.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ZylEngine::IO::MemoryStream stream = Fuzz::streamOf(data, size);
    try {
        ZylEngine::IO::DataSection root;
        root.read(stream);
        ZylEngine::IO::MemoryStream out;
        root.write(out);
        out.seek(0);
        ZylEngine::IO::DataSection again;
        again.read(out);
    } catch (const ZylEngine::Exception&) {
    }
    return 0;
}
