// Material streams, with materials and reflected objects creatable as embedded values, and a
// shader and a texture in the media folder that a stream may name.
#include <cstdint>

#include "FuzzObjects.h"
#include "FuzzSupport.h"
#include "RecordingRenderer.h"
#include "ShadingSupport.h"
#include "ZylEngine/Services/ClassFactory.h"
#include "ZylGraphics/Shading/Material.h"

namespace {
ShadingTest::ShadingEnvironment* environment = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz::quietLog();
    environment = new ShadingTest::ShadingEnvironment();
    environment->writeFile("s", "begin float f\n\tvalue 1\nend\nbegin technique T\n\tbegin pass\n\tend\nend\n");
    environment->writeFile("t", "not decoded by the recording texture");
    auto& factory = ZylEngine::Services::ClassFactory::Get();
    if (!factory.factoryExists("Material"))
        factory.addClass<ZylGraphics::Material>("Material", "RefCounted,Object,Serializable");
    Fuzz::registerHolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ZylEngine::IO::MemoryStream stream = Fuzz::streamOf(data, size);
    try {
        ZylEngine::Tools::RefPointer<ZylGraphics::Material> material(new ZylGraphics::Material());
        material->readStream(stream);
        ZylEngine::IO::MemoryStream out;
        material->writeStream(out);
        out.seek(0);
        ZylEngine::Tools::RefPointer<ZylGraphics::Material> again(new ZylGraphics::Material());
        again->readStream(out);
    } catch (const ZylEngine::Exception&) {
    }
    // What a frame's end would do: buffers nothing holds any more are dropped, and the
    // recording renderer's call log keeps only one input's calls.
    if (ZylGraphics::BufferManager* buffers = ZylGraphics::BufferManager::GetPointer())
        buffers->flush();
    RecordingTest::currentLog()->clear();
    return 0;
}
