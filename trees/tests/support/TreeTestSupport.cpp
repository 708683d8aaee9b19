#include "TreeTestSupport.h"

#include <cstring>

#include "ZylEngine/IO/FileResourceManagerSource.h"
#include "ZylEngine/IO/MemoryStream.h"
#include "ZylTrees/ZylTreesExtension.h"

namespace TreeTest {

using namespace ZylTrees;
using ZylEngine::Tools::RefPointer;

TreeEnvironment::TreeEnvironment()
{
    resources().addSource(
        new ZylEngine::IO::FileResourceManagerSource("generated", ZYL_TEST_BINARY_DIR "/generated-media"));
    ZylTreesLibrary_Initialize(core());
    startRenderer();
}

RefPointer<TreeGenerator> singleBranch()
{
    RefPointer<TreeGenerator> generator(new TreeGenerator());
    // The plain trunk grows one branch (count 1, variation 0 truncates to 0).
    return generator;
}

RefPointer<TreeGenerator> smallTree(int count, bool leaves, bool fronds)
{
    RefPointer<TreeGenerator> generator(new TreeGenerator());
    generator->clear();
    RefPointer<TreeBranchDef> child(new TreeBranchDef("Boughs"));
    child->count = count;
    child->length = 40.0f;
    child->thickness = 0.5f;
    child->leaves.enabled = leaves;
    child->leaves.density = 24;
    child->fronds[0].enabled = fronds;
    child->fronds[1].enabled = fronds;
    generator->getTrunk()->children.push_back(child);
    return generator;
}

std::string bytesOf(const ZylEngine::IO::MemoryStream& stream)
{
    // The explicit length keeps zero bytes inside the binary data, where a C-string constructor
    // would stop at the first one.
    return std::string(stream.getData(), size_t(stream.getSize()));
}

std::string saveGenerator(TreeGenerator& generator)
{
    RefPointer<ZylEngine::IO::MemoryStream> stream(new ZylEngine::IO::MemoryStream());
    generator._saveStream(stream.get());
    return bytesOf(*stream);
}

RefPointer<TreeGenerator> loadGenerator(const std::string& bytes)
{
    RefPointer<ZylEngine::IO::MemoryStream> stream(new ZylEngine::IO::MemoryStream(bytes.data(), long(bytes.size())));
    RefPointer<TreeGenerator> generator(new TreeGenerator());
    generator->_loadStream(stream.get(), nullptr, false);
    return generator;
}

std::string saveTree(Tree& tree)
{
    RefPointer<ZylEngine::IO::MemoryStream> stream(new ZylEngine::IO::MemoryStream());
    tree._saveStream(stream.get());
    return bytesOf(*stream);
}

// The stride must be at least 12, the size of three floats; zero would loop forever. A partial
// vertex at the end is dropped: 70 bytes at stride 32 give positions at 0 and 32, since 64 + 32
// exceeds 70.
std::vector<ZylEngine::Math::Vector3> positions(const char* data, long bytes, long stride)
{
    std::vector<ZylEngine::Math::Vector3> out;
    for (long at = 0; at + stride <= bytes; at += stride) {
        float p[3];
        // Copying avoids reading floats through a char pointer that may be misaligned for them.
        std::memcpy(p, data + at, 12);
        out.emplace_back(p[0], p[1], p[2]);
    }
    return out;
}

void RecordingPhysicsMesh::setGeometry(const void* vd, int vs, int vc, const void* id, int is, int ic)
{
    ++calls;
    // Only the addresses are kept, so they can be read only while the caller's buffers live. A
    // later call overwrites everything but the running count.
    vertexData = vd;
    vertexSize = vs;
    vertexCount = vc;
    indexData = id;
    indexSize = is;
    indexCount = ic;
}

} // namespace TreeTest
