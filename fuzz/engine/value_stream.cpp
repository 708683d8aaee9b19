// The binary value forms: the first byte picks a value map, one value, or one value of the
// older codes; the rest is the stream. Embedded objects of a reflected class are created.
#include <cstdint>

#include "FuzzObjects.h"
#include "FuzzSupport.h"
#include "ZylEngine/Tools/ValueMap.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz::quietLog();
    Fuzz::registerHolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    ZylEngine::IO::MemoryStream stream = Fuzz::streamOf(data + 1, size - 1);
    try {
        switch (data[0] % 3) {
        case 0: {
            ZylEngine::Tools::ValueMap map;
            ZylEngine::Tools::readValueMapFromStream(stream, map, true);
            ZylEngine::IO::MemoryStream out;
            ZylEngine::Tools::writeValueMapToStream(map, out);
            break;
        }
        case 1: {
            ZylEngine::Tools::Variant value;
            value.read(stream);
            ZylEngine::IO::MemoryStream out;
            value.write(out);
            break;
        }
        default: {
            ZylEngine::Tools::Variant value;
            value.readLegacy(stream);
            break;
        }
        }
    } catch (const ZylEngine::Exception&) {
    }
    return 0;
}
