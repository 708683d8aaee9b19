// Skeleton streams: read, posed and written back.
#include <cstdint>

#include "FuzzSupport.h"
#include "RecordingRenderer.h"
#include "ZylGraphics/Mesh/Skeleton.h"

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
        ZylEngine::Tools::RefPointer<ZylGraphics::Skeleton> skeleton(new ZylGraphics::Skeleton());
        skeleton->readStream(stream);
        skeleton->buildMatrixPalette();
        if (skeleton->getBoneCount() > 0)
            skeleton->getBone(0).setSkinPosition(ZylEngine::Math::Vector3(1.0f, 0.0f, 0.0f));
        skeleton->buildMatrixPalette();
        ZylEngine::IO::MemoryStream out;
        skeleton->writeStream(out);
    } catch (const ZylEngine::Exception&) {
    }
    // What a frame's end would do: buffers nothing holds any more are dropped, and the
    // recording renderer's call log keeps only one input's calls.
    if (ZylGraphics::BufferManager* buffers = ZylGraphics::BufferManager::GetPointer())
        buffers->flush();
    RecordingTest::currentLog()->clear();
    return 0;
}
