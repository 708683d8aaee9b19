// Static geometry streams (full form when the first byte is even, compressed otherwise), read
// and baked on the recording renderer.
#include <cstdint>
#include <cstddef>

#include "PagingFuzzSupport.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/IO/MemoryStream.h"
#include "ZylGraphics/Scene/StaticGeometry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace ZylGraphics;
    PagingFuzz::environment().reset();
    if (size < 1)
        return 0;
    const bool compressed = data[0] & 1;
    ZylEngine::IO::MemoryStream stream(data + 1, long(size - 1));
    try {
        ZylEngine::Tools::RefPointer<StaticGeometry> geometry(
            new StaticGeometry(ZylEngine::Math::AABB(), 0, &BakedStaticGeometryRenderable::factory, ""));
        if (compressed)
            geometry->readStreamCompressed(stream, -1000.0f, 1000.0f);
        else
            geometry->readStream(stream);
        ZylEngine::IO::MemoryStream positions, indices;
        geometry->bakeInstances(&positions, &indices);
        geometry->getBounds();
    } catch (const ZylEngine::Exception&) {
        // A clear error is the answer to damaged bytes.
    }
    return 0;
}
