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
    // What a frame's end would do: buffers nothing holds any more are dropped, and the
    // recording renderer's call log keeps only one input's calls.
    if (ZylGraphics::BufferManager* buffers = ZylGraphics::BufferManager::GetPointer())
        buffers->flush();
    RecordingTest::currentLog()->clear();
    return 0;
}
