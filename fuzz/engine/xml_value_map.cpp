// XML value maps: read, then written back and read again.
#include <cstdint>

#include "FuzzSupport.h"
#include "ZylEngine/Tools/ValueMapXML.h"

// Reads the input as an XML value map, writes that map out and reads the written text into a
// second, empty map. Engine exceptions end the input quietly at whichever step threw, and the two
// maps are not compared.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz::quietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        ZylEngine::Tools::ValueMap map;
        ZylEngine::Tools::readValueMapFromXML(text, map);
        std::string written;
        ZylEngine::Tools::writeValueMapToXML(map, written);
        ZylEngine::Tools::ValueMap again;
        ZylEngine::Tools::readValueMapFromXML(written, again);
    } catch (const ZylEngine::Exception&) {
    }
    return 0;
}
