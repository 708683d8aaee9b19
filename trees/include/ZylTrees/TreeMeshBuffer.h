#pragma once

#include <cstdint>
#include <list>
#include <vector>

#include "ZylEngine/IO/MemoryStream.h"
#include "ZylEngine/Math/AABB.h"
#include "ZylEngine/Math/Color.h"
#include "ZylEngine/Math/Matrix.h"
#include "ZylEngine/Math/RandomGenerator.h"
#include "ZylEngine/Math/Triangle.h"
#include "ZylEngine/Math/Vector2.h"
#include "ZylEngine/Math/Vector3.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylGraphics/Render/Material.h"

namespace ZylTrees {

class TreeBranchDefLeaves;

/// Bytes of one branch vertex: position, normal, colour (4 floats), uv, tangent.
constexpr long BranchVertexSize = 60;
/// Bytes of one leaf vertex: position, normal, colour, uv, corner, leafScalar, extra (2 floats).
constexpr long LeafVertexSize = 68;
/// Vertices one 16-bit indexed buffer can address.
constexpr long MaxBufferVertices = 65536;

/// Throws when a buffer already holding `current` vertices cannot take `added` more without
/// its 16-bit vertex numbers wrapping.
void checkVertexRoom(long current, long added);

/// Branch, frond and clutter geometry of one material.
class TreeGeometryBuffer {
public:
    TreeGeometryBuffer() = default;

    void addVertex(const ZylEngine::Math::Vector3& position, const ZylEngine::Math::Vector3& normal,
                   const ZylEngine::Math::Vector3& tangent, const ZylEngine::Math::Vector2& uv,
                   const ZylEngine::Math::Color& color);
    void addIndex(uint16_t index);
    uint16_t getCurrentVertexIndex() const;
    long getVertexCount() const { return vertices.getSize() / BranchVertexSize; }
    /// Throws unless `count` more vertices fit below the 16-bit limit.
    void reserveVertices(long count) const { checkVertexRoom(getVertexCount(), count); }
    void beginCollisionBuilding();
    void endCollisionBuilding(std::vector<ZylEngine::Math::Triangle>& triangles) const;

    ZylEngine::Tools::RefPointer<ZylGraphics::Material> material;
    bool geometryFlag1 = false;
    bool geometryFlag2 = false;
    bool frondGeometry = false;
    ZylEngine::IO::MemoryStream vertices;
    ZylEngine::IO::MemoryStream indices;
    uint32_t collisionStart = 0;
};

/// Leaf quads of one material.
class TreeLeafGeometryBuffer {
public:
    TreeLeafGeometryBuffer() = default;

    void addVertex(const ZylEngine::Math::Vector3& position, const ZylEngine::Math::Vector3& normal,
                   const ZylEngine::Math::Color& color, const ZylEngine::Math::Vector2& uv,
                   const ZylEngine::Math::Vector2& corner, float leafScalar, ZylEngine::Math::Vector2 extra);
    void addIndex(uint16_t index);
    uint16_t getCurrentVertexIndex() const;
    long getVertexCount() const { return vertices.getSize() / LeafVertexSize; }

    ZylEngine::Tools::RefPointer<ZylGraphics::Material> material;
    ZylEngine::IO::MemoryStream vertices;
    ZylEngine::IO::MemoryStream indices;
};

/// Candidate leaf points of one leaves definition.
class LeafSpawnPointSet {
public:
    std::vector<ZylEngine::Math::Vector3> points;
    TreeBranchDefLeaves* leaves = nullptr;
};

/// One leaf while leaves are placed.
class LeafBillboard {
public:
    LeafBillboard() = default;
    LeafBillboard(TreeBranchDefLeaves* leaves, const ZylEngine::Math::Vector3& position, int8_t quadrant)
        : leaves(leaves), position(position), quadrant(quadrant) {}

    TreeBranchDefLeaves* leaves = nullptr;
    ZylEngine::Math::Vector3 position{0.0f, 0.0f, 0.0f};
    int8_t quadrant = 0;
};

/// A box with a placement.
class Box {
public:
    Box(const ZylEngine::Math::AABB& bounds, ZylEngine::Math::Matrix transform)
        : bounds(bounds), transform(transform) {}

    ZylEngine::Math::AABB bounds;
    ZylEngine::Math::Matrix transform;
};

/// The raw result of one generation run at one level of detail.
class TreeMeshBuffer {
public:
    TreeMeshBuffer() = default;
    TreeMeshBuffer(const TreeMeshBuffer&) = default;
    TreeMeshBuffer& operator=(const TreeMeshBuffer&) = default;

    TreeGeometryBuffer& getUniqueGeometry(ZylGraphics::Material* material, bool flag1, bool flag2);
    TreeLeafGeometryBuffer& getUniqueLeafGeometry(ZylGraphics::Material* material);
    LeafSpawnPointSet& getUniqueLeafSpawnPointSet(TreeBranchDefLeaves* leaves);
    void addBox(const ZylEngine::Math::AABB& box) { boxes.push_back(box); }
    /// Turns the collected spawn points into leaf quads.
    void spawnLeaves(ZylEngine::Math::AABB& bounds, int lod, float scale, ZylEngine::Math::RandomGenerator& random);

    std::list<TreeGeometryBuffer> geometryBuffers;
    std::list<TreeLeafGeometryBuffer> leafGeometryBuffers;
    std::list<LeafSpawnPointSet> leafSpawnPointSets;
    std::list<ZylEngine::Math::AABB> boxes;
};

} // namespace ZylTrees
