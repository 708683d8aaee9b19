#pragma once

#include "RecordingRenderer.h"
#include "TreeBuilder.h"
#include "ZylGraphics/Render/BufferManager.h"

/// Made on first use, so it goes before the recording renderer's own tables at exit.
inline TreeBuilder::BuildEnvironment& enterTreeFuzzEnvironment()
{
    static TreeBuilder::BuildEnvironment environment(ZYL_TEST_SOURCE_DIR "/media", ZYL_TEST_BINARY_DIR "/generated-media");
    return environment;
}

/// What a frame's end would do after each input: resources nothing holds any more are released,
/// buffers dropped, and the recording renderer's call log keeps only one input's calls. Without
/// it every input's meshes and textures stay and a long run ends out of memory.
inline void cleanUpAfterTreeFuzzInput()
{
    enterTreeFuzzEnvironment().recording().resources().cleanup(true);
    if (ZylGraphics::BufferManager* buffers = ZylGraphics::BufferManager::GetPointer())
        buffers->flush();
    RecordingTest::currentLog()->clear();
}
