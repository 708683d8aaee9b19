// Shader files: nested sections of render states, samplers, textures, parameters and
// techniques, read into a shader on a recording renderer.
#include <cstdint>

#include "FuzzSupport.h"
#include "RecordingRenderer.h"
#include "ShadingSupport.h"
#include "ZylGraphics/Shading/Shader.h"

namespace {
ShadingTest::ShadingEnvironment* environment = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz::quietLog();
    environment = new ShadingTest::ShadingEnvironment();
    environment->writeFile("t", "not decoded by the recording texture");
    environment->writeFile("p.hlsl", "float4 c;\nfloat4 main() : COLOR { return c; }\n");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ZylEngine::IO::MemoryStream stream = Fuzz::streamOf(data, size);
    try {
        ZylEngine::Tools::RefPointer<ZylGraphics::Shader> shader(new ZylGraphics::Shader());
        shader->_finalize(&stream, nullptr);
        shader->validate();
    } catch (const ZylEngine::Exception&) {
    }
    environment->resources().cleanup(true);
    // What a frame's end would do: buffers nothing holds any more are dropped, and the
    // recording renderer's call log keeps only one input's calls.
    if (ZylGraphics::BufferManager* buffers = ZylGraphics::BufferManager::GetPointer())
        buffers->flush();
    RecordingTest::currentLog()->clear();
    return 0;
}
