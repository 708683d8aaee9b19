// Mesh files: the signature, then sections of levels of detail, skeletons and animations.
#include <cstdint>

#include "FuzzSupport.h"
#include "RecordingRenderer.h"
#include "ZylGraphics/Mesh/Mesh.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz::quietLog();
    // A core, a buffer manager and a recording renderer for the whole run.
    static RecordingTest::RecordingEnvironment environment;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ZylEngine::IO::MemoryStream stream = Fuzz::streamOf(data, size);
    try {
        ZylEngine::Tools::RefPointer<ZylGraphics::Mesh> mesh(new ZylGraphics::Mesh());
        mesh->_finalize(&stream, nullptr);
    } catch (const ZylEngine::Exception&) {
    }
    // The recording renderer logs every call; only one input's calls are kept.
    RecordingTest::currentLog()->clear();
    return 0;
}
