#pragma once

#include <vector>

#include "ZylEngine/Base/RefCounted.h"
#include "ZylEngine/Math/AABB.h"
#include "ZylEngine/Math/Matrix.h"
#include "ZylEngine/Math/Ray.h"
#include "ZylEngine/Math/Triangle.h"
#include "ZylPagedTerrain/TerrainPageVertex.h"

namespace ZylPagedTerrain {

/// The triangles of a block of grid cells with their box.
class TerrainPageCollisionGeometryChunk {
public:
    /// Appends two triangles per cell of columns [xStart, xEnd) and rows [zStart, zEnd).
    void initialize(const TerrainPageVertex* vertices, int resolution, int xStart, int zStart, int xEnd, int zEnd);
    bool intersects(const ZylEngine::Math::Matrix& transform, const ZylEngine::Math::Ray& ray,
                    ZylEngine::Math::Vector3& hitPoint, ZylEngine::Math::Vector3& hitNormal, bool nearest) const;
    const ZylEngine::Math::AABB& getBounds() const { return mBounds; }
    const std::vector<ZylEngine::Math::Triangle>& getTriangles() const { return mTriangles; }

private:
    /// The triangles of one cell column of the chunk, with their box: a ray skips whole
    /// columns it does not meet.
    struct Strip {
        uint32_t first = 0;
        uint32_t count = 0;
        float min[3] = {0, 0, 0};
        float max[3] = {0, 0, 0};
    };
    bool intersectsLocal(const ZylEngine::Math::Ray& ray, const ZylEngine::Math::Vector3& direction,
                         ZylEngine::Math::Vector3& hitPoint, ZylEngine::Math::Vector3& hitNormal, bool nearest) const;

    std::vector<ZylEngine::Math::Triangle> mTriangles;
    std::vector<Strip> mStrips;
    ZylEngine::Math::AABB mBounds;
    float mMin[3] = {0, 0, 0};
    float mMax[3] = {0, 0, 0};
    friend class TerrainPageCollisionGeometry;
};

/// Ray tests against one page without a physics engine: the grid's cells are cut into 16 × 16
/// chunks, each with its own triangles and box, so a ray only touches chunks whose box it meets.
class TerrainPageCollisionGeometry : public ZylEngine::Base::RefCounted {
public:
    static constexpr int ChunksPerSide = 16;

    TerrainPageCollisionGeometry();

    void initialize(const TerrainPageVertex* vertices, int resolution);
    /// nearest: the hit closest to the ray's origin; otherwise the first hit in chunk order
    /// (column, then row). The outputs are written only on a hit.
    bool intersects(const ZylEngine::Math::Matrix& transform, const ZylEngine::Math::Ray& ray,
                    ZylEngine::Math::Vector3& hitPoint, ZylEngine::Math::Vector3& hitNormal, bool nearest) const;
    const ZylEngine::Math::AABB& getBounds() const { return mBounds; }
    /// Chunk column cx, row cz is element cx·16 + cz.
    const TerrainPageCollisionGeometryChunk& getChunk(int index) const { return mChunks[index]; }

private:
    std::vector<TerrainPageCollisionGeometryChunk> mChunks;
    ZylEngine::Math::AABB mBounds;
    float mMin[3] = {0, 0, 0};
    float mMax[3] = {0, 0, 0};
    bool mHasTriangles = false;
};

} // namespace ZylPagedTerrain
