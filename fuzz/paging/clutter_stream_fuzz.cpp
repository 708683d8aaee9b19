// Clutter streams, read and baked on the recording renderer.
#include <cstdint>
#include <cstddef>

#include "PagingFuzzSupport.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/IO/MemoryStream.h"
#include "ZylGraphics/Scene/Clutter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace ZylGraphics;
    PagingFuzz::environment().reset();
    ZylEngine::IO::MemoryStream stream(data, long(size));
    try {
        ZylEngine::Tools::RefPointer<Clutter> clutter(new Clutter(ZylEngine::Math::AABB(), 0));
        clutter->readStream(stream);
        clutter->bakeInstances(nullptr);
        clutter->getBounds();
    } catch (const ZylEngine::Exception&) {
        // A clear error is the answer to damaged bytes.
    }
    return 0;
}
