#pragma once

#include <string>
#include <vector>

#include "ServiceEnvironment.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylPhysics/PhysicsMesh.h"
#include "ZylTrees/Tree.h"
#include "ZylTrees/TreeGenerator.h"
#include "ZylTrees/TreeMeshBuffer.h"

/// A recording graphics environment with the trees library entered; media come from the
/// project's media folder.
namespace TreeTest {

class TreeEnvironment : public ServiceTest::ServiceEnvironment {
public:
    TreeEnvironment();
};

/// A generator whose trunk grows exactly one branch at the plain defaults, no children.
ZylEngine::Tools::RefPointer<ZylTrees::TreeGenerator> singleBranch();
/// A cleared generator ("Trunk") with one child level of `count` branches; leaves and both
/// fronds on the child when asked.
ZylEngine::Tools::RefPointer<ZylTrees::TreeGenerator> smallTree(int count = 3, bool leaves = true,
                                                                bool fronds = true);

std::string saveGenerator(ZylTrees::TreeGenerator& generator);
ZylEngine::Tools::RefPointer<ZylTrees::TreeGenerator> loadGenerator(const std::string& bytes);
std::string saveTree(ZylTrees::Tree& tree);

std::string bytesOf(const ZylEngine::IO::MemoryStream& stream);
/// Positions (first three floats) of every vertex of a byte run with the given stride.
std::vector<ZylEngine::Math::Vector3> positions(const char* data, long bytes, long stride);

/// Records what the tree hands over.
class RecordingPhysicsMesh : public ZylPhysics::PhysicsMesh {
public:
    void setGeometry(const void* vertexData, int vertexSize, int vertexCount, const void* indexData, int indexSize,
                     int indexCount) override;

    int calls = 0;
    const void* vertexData = nullptr;
    int vertexSize = 0;
    int vertexCount = 0;
    const void* indexData = nullptr;
    int indexSize = 0;
    int indexCount = 0;
};

} // namespace TreeTest
