// Creatable objects: a class name, a size and the object's own stream form.
#include <cstdint>

#include "FuzzObjects.h"
#include "FuzzSupport.h"
#include "ZylEngine/Base/Serializable.h"
#include "ZylEngine/Tools/RefPointer.h"

// Calls registerHolder once, before the first input is read. Each input then goes through
// createFromStream, and the resulting object, whatever its class, is written out in the creatable
// form; an engine exception in either step ends the input normally.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz::quietLog();
    Fuzz::registerHolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ZylEngine::IO::MemoryStream stream = Fuzz::streamOf(data, size);
    try {
        ZylEngine::Tools::RefPointer<ZylEngine::Base::Serializable> object(
            ZylEngine::Base::Serializable::createFromStream(stream));
        ZylEngine::IO::MemoryStream out;
        object->writeStreamCreatable(out);
    } catch (const ZylEngine::Exception&) {
    }
    return 0;
}
