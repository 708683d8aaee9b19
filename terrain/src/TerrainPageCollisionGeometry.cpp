#include "ZylPagedTerrain/TerrainPageCollisionGeometry.h"

#include <algorithm>
#include <cfloat>

namespace ZylPagedTerrain {

using ZylEngine::Math::Matrix;
using ZylEngine::Math::Ray;
using ZylEngine::Math::Triangle;
using ZylEngine::Math::Vector3;

namespace {
float distanceSquared(const Vector3& a, const Vector3& b)
{
    const Vector3 d = a - b;
    return d.x * d.x + d.y * d.y + d.z * d.z;
}
} // namespace

void TerrainPageCollisionGeometryChunk::initialize(const TerrainPageVertex* vertices, int resolution, int xStart,
                                                   int zStart, int xEnd, int zEnd)
{
    mBounds.reset();
    const int n = resolution;
    for (int x = xStart; x < xEnd; ++x) {
        for (int z = zStart; z < zEnd; ++z) {
            const int i = z * n + x;
            const Vector3& a = vertices[i].position;
            const Vector3& b = vertices[i + 1].position;
            const Vector3& c = vertices[i + n].position;
            const Vector3& d = vertices[i + n + 1].position;
            mTriangles.emplace_back(a, b, c);
            mTriangles.emplace_back(c, b, d);
            mBounds.extend(a);
            mBounds.extend(b);
            mBounds.extend(c);
            mBounds.extend(d);
        }
    }
}

bool TerrainPageCollisionGeometryChunk::intersects(const Matrix& transform, const Ray& ray, Vector3& hitPoint,
                                                   Vector3& hitNormal, bool nearest) const
{
    Vector3 boxHit;
    if (mTriangles.empty() || !mBounds.intersects(ray, boxHit, transform))
        return false;
    float best = FLT_MAX;
    bool found = false;
    for (const Triangle& triangle : mTriangles) {
        Vector3 p, normal;
        if (!triangle.rayIntersect(ray, transform, true, p, normal))
            continue;
        if (!nearest) {
            hitPoint = p;
            hitNormal = normal;
            return true;
        }
        const float d = distanceSquared(p, ray.origin);
        if (d < best) {
            best = d;
            hitPoint = p;
            hitNormal = normal;
            found = true;
        }
    }
    return found;
}

TerrainPageCollisionGeometry::TerrainPageCollisionGeometry() : mChunks(ChunksPerSide * ChunksPerSide) {}

void TerrainPageCollisionGeometry::initialize(const TerrainPageVertex* vertices, int resolution)
{
    const int n = resolution;
    if (n < 4)
        return;
    // Mended: the chunk edge was (N - 1) / 16 cells, which left the far strip of most grids
    // (the last 14 drawn cells of the 256-sample fallback, everything below 17 samples)
    // without collision. The edge now rounds up over the cells up to the last drawn one and the
    // last chunks are clamped to the grid, so every drawn cell is in a chunk; grids of
    // 16k + 2 samples are cut as before.
    const int cells = n - 2;
    const int edge = (cells + ChunksPerSide - 1) / ChunksPerSide;
    for (int cx = 0; cx < ChunksPerSide; ++cx) {
        for (int cz = 0; cz < ChunksPerSide; ++cz) {
            const int x0 = std::min(cx * edge, cells);
            const int z0 = std::min(cz * edge, cells);
            const int x1 = std::min(x0 + edge, cells);
            const int z1 = std::min(z0 + edge, cells);
            TerrainPageCollisionGeometryChunk& chunk = mChunks[cx * ChunksPerSide + cz];
            chunk.initialize(vertices, n, x0, z0, x1, z1);
            if (!chunk.getTriangles().empty())
                mBounds.extend(chunk.getBounds());
        }
    }
}

bool TerrainPageCollisionGeometry::intersects(const Matrix& transform, const Ray& ray, Vector3& hitPoint,
                                              Vector3& hitNormal, bool nearest) const
{
    float best = FLT_MAX;
    bool found = false;
    for (const TerrainPageCollisionGeometryChunk& chunk : mChunks) {
        Vector3 p, normal;
        if (!chunk.intersects(transform, ray, p, normal, nearest))
            continue;
        if (!nearest) {
            hitPoint = p;
            hitNormal = normal;
            return true;
        }
        const float d = distanceSquared(p, ray.origin);
        if (d < best) {
            best = d;
            hitPoint = p;
            hitNormal = normal;
            found = true;
        }
    }
    return found;
}

} // namespace ZylPagedTerrain
