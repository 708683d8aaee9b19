// Baked tree files: read, then save again, query and draw what was read.
#include <cstdint>

#include "FuzzEnvironment.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/IO/MemoryStream.h"
#include "ZylGraphics/Render/Renderer.h"
#include "ZylTrees/Tree.h"

// libFuzzer calls this once before the first input, so the environment is built up front; later
// calls get the same one back.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    enterTreeFuzzEnvironment();
    return 0;
}

namespace {

// Kept apart from the entry point so that the tree and its streams are released on each way out,
// the early return included, before the cleanup runs.
void readInput(const uint8_t* data, size_t size)
{
    using namespace ZylTrees;
    ZylEngine::Tools::RefPointer<Tree> tree(new Tree());
    try {
        ZylEngine::Tools::RefPointer<ZylEngine::IO::MemoryStream> stream(
            new ZylEngine::IO::MemoryStream(data, long(size)));
        tree->_finalize(stream.get(), nullptr);
        // Reached only when the bytes were accepted; a tree that was refused is never marked as
        // loaded, saved or drawn.
        tree->setLoaded(true);
    } catch (const ZylEngine::Exception&) {
        return;
    }
    try {
        ZylEngine::Tools::RefPointer<ZylEngine::IO::MemoryStream> out(new ZylEngine::IO::MemoryStream());
        tree->_saveStream(out.get());
        ZylEngine::Math::Vector3 point, normal;
        float distance = 0.0f;
        // The ray starts at x = -100, one unit above the origin's height, and runs along +x, so it
        // passes over the origin after 100 units.
        tree->rayIntersect(ZylEngine::Math::Matrix(true),
                           ZylEngine::Math::Ray(ZylEngine::Math::Vector3(-100, 1, 0), ZylEngine::Math::Vector3(1, 0, 0)),
                           point, normal, distance);
        tree->render(*ZylGraphics::Renderer::Get(), 0, 1.0f);
        tree->render(*ZylGraphics::Renderer::Get(), 1, 0.5f);
    } catch (const ZylEngine::Exception&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    readInput(data, size);
    cleanUpAfterTreeFuzzInput();
    return 0;
}
