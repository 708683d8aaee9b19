/*
 * Answers ray queries against a page's height grid. The grid's cells are cut into a square of
 * chunks; a chunk stores two triangles per cell, grouped into strips of one x column with a box
 * for each strip. Under an identity transform a query narrows from page box to chunk to strip to
 * triangle, while other transforms go through the engine's own box and triangle tests. The caller
 * chooses between the nearest hit and the first one found. Initialisation appends to the chunks'
 * lists, so it belongs on a freshly made geometry.
 */
#include "ZylPagedTerrain/TerrainPageCollisionGeometry.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace ZylPagedTerrain {

using ZylEngine::Math::Matrix;
using ZylEngine::Math::Ray;
using ZylEngine::Math::Triangle;
using ZylEngine::Math::Vector3;

namespace {
// Squared distance is enough for picking the nearest hit, since squaring keeps the order and saves
// a square root.
float distanceSquared(const Vector3& a, const Vector3& b)
{
    const Vector3 d = a - b;
    return d.x * d.x + d.y * d.y + d.z * d.z;
}
} // namespace

// Covers cells xStart to xEnd - 1 and zStart to zEnd - 1. A cell reads the samples one further
// along both axes, so xEnd and zEnd must themselves be valid sample indices. An empty range adds
// no triangles.
void TerrainPageCollisionGeometryChunk::initialize(const TerrainPageVertex* vertices, int resolution, int xStart,
                                                   int zStart, int xEnd, int zEnd)
{
    mBounds.reset();
    const int n = resolution;
    for (int x = xStart; x < xEnd; ++x) {
        Strip strip;
        // A strip names a run in mTriangles, so the triangles of this column must be appended
        // together, after this size is read.
        strip.first = static_cast<uint32_t>(mTriangles.size());
        strip.count = static_cast<uint32_t>(2 * std::max(0, zEnd - zStart));
        for (int k = 0; k < 3; ++k) {
            strip.min[k] = FLT_MAX;
            strip.max[k] = -FLT_MAX;
        }
        for (int z = zStart; z < zEnd; ++z) {
            for (int c = 0; c < 4; ++c) {
                // The low bit of c steps one sample in x and the high bit one row in z. With n =
                // 6, x = 2, z = 1 the four corners are 8, 9, 14 and 15.
                const Vector3& p = vertices[z * n + x + (c & 1) + (c >> 1) * n].position;
                const float values[3] = {p.x, p.y, p.z};
                for (int k = 0; k < 3; ++k) {
                    strip.min[k] = std::min(strip.min[k], values[k]);
                    strip.max[k] = std::max(strip.max[k], values[k]);
                }
            }
        }
        if (strip.count > 0)
            mStrips.push_back(strip);
        for (int z = zStart; z < zEnd; ++z) {
            const int i = z * n + x;
            const Vector3& a = vertices[i].position;
            const Vector3& b = vertices[i + 1].position;
            const Vector3& c = vertices[i + n].position;
            const Vector3& d = vertices[i + n + 1].position;
            // This winding is the reverse of the one in the page's index buffer (a, c, b).
            // rayHitsTriangle swaps two corners back, so changing the order here would turn the
            // hittable side over.
            mTriangles.emplace_back(a, b, c);
            mTriangles.emplace_back(c, b, d);
            mBounds.extend(a);
            mBounds.extend(b);
            mBounds.extend(c);
            mBounds.extend(d);
        }
    }
    // Plain array copies of the bounds for the slab tests. An empty chunk does not get them, so
    // readers must check for triangles before using mMin and mMax.
    if (!mTriangles.empty()) {
        const Vector3& low = mBounds.getMin();
        const Vector3& high = mBounds.getMax();
        const float lows[3] = {low.x, low.y, low.z}, highs[3] = {high.x, high.y, high.z};
        for (int k = 0; k < 3; ++k) {
            mMin[k] = lows[k];
            mMax[k] = highs[k];
        }
    }
}

namespace {

/// Inclusive slab test of a box: whether the ray (t >= 0) meets it. Used only to skip
/// triangles, so boundary cases count as met.
bool rayMeetsBox(const Vector3& origin, const Vector3& direction, const float* low, const float* high)
{
    const float o[3] = {origin.x, origin.y, origin.z};
    const float d[3] = {direction.x, direction.y, direction.z};
    float near = 0.0f, far = FLT_MAX;
    for (int k = 0; k < 3; ++k) {
        // A ray parallel to this pair of faces meets the box only if it starts between them.
        // Dividing would give infinity, and NaN for an origin lying exactly on a face.
        if (d[k] == 0.0f) {
            if (o[k] < low[k] || o[k] > high[k])
                return false;
            continue;
        }
        const float inverse = 1.0f / d[k];
        float t0 = (low[k] - o[k]) * inverse;
        float t1 = (high[k] - o[k]) * inverse;
        if (t0 > t1)
            std::swap(t0, t1);
        near = std::max(near, t0);
        far = std::min(far, t1);
        if (near > far * (1.0f + 1e-6f) + 1e-6f)
            return false;
    }
    return true;
}

/// The one-sided triangle test of the engine's triangle with its winding swapped, in the ray's
/// own space (no transform), with the ray's direction already normalised: the same arithmetic,
/// so the same hits.
bool rayHitsTriangle(const ZylEngine::Math::Triangle& triangle, const Vector3& origin, const Vector3& dir,
                     Vector3& hit, Vector3& normal)
{
    const Vector3& q0 = triangle.p0;
    const Vector3& q1 = triangle.p2;
    const Vector3& q2 = triangle.p1;
    const Vector3 e1 = q1 - q0;
    const Vector3 e2 = q2 - q0;
    const Vector3 pvec = dir.crossProduct(e2);
    // The sign of det tells the side. For a flat cell of size 2, e1 is (0, 0, 2) and e2 is (2, 0,
    // 0); a ray straight down gives det = 4 and passes, and one straight up gives -4 and is
    // refused. The small threshold also drops rays almost parallel to the triangle.
    const double det = static_cast<double>(e1.x) * pvec.x + static_cast<double>(e1.y) * pvec.y +
                       static_cast<double>(e1.z) * pvec.z;
    if (det < 1e-7)
        return false;
    const Vector3 tvec = origin - q0;
    // u and v are left scaled by det and compared with det, so the one division waits until the
    // hit is certain to lie inside the triangle.
    const float u = tvec.dotProduct(pvec);
    if (u < 0.0f || u > det)
        return false;
    const Vector3 qvec = tvec.crossProduct(e1);
    const float v = dir.dotProduct(qvec);
    if (v < 0.0f || u + v > det)
        return false;
    const float t = static_cast<float>(e2.dotProduct(qvec) / det);
    if (t < 0.0f)
        return false;
    hit = origin + dir * t;
    // Not normalised: its length is twice the triangle's area, (0, 4, 0) in the flat cell of size
    // 2.
    normal = e1.crossProduct(e2);
    return true;
}

/// The ray's parameter range inside a box (inclusive); false when it misses.
bool rayRangeInBox(const Vector3& origin, const Vector3& direction, const float* low, const float* high, float& near,
                   float& far)
{
    const float o[3] = {origin.x, origin.y, origin.z};
    const float d[3] = {direction.x, direction.y, direction.z};
    // Starting at 0 cuts off what lies behind the origin. For origin height 10, direction (0, -2,
    // 0) and a box from height 0 to 4, the y slab gives 5 and 3, swapped to near = 3 and far = 5.
    near = 0.0f;
    far = FLT_MAX;
    for (int k = 0; k < 3; ++k) {
        if (d[k] == 0.0f) {
            if (o[k] < low[k] || o[k] > high[k])
                return false;
            continue;
        }
        const float inverse = 1.0f / d[k];
        float t0 = (low[k] - o[k]) * inverse;
        float t1 = (high[k] - o[k]) * inverse;
        if (t0 > t1)
            std::swap(t0, t1);
        near = std::max(near, t0);
        far = std::min(far, t1);
    }
    // The tolerance lets near exceed far by a hair on success, so callers must not rely on their
    // order.
    return near <= far * (1.0f + 1e-6f) + 1e-6f;
}

bool isIdentity(const Matrix& m)
{
    static const Matrix identity(true);
    return m == identity;
}

} // namespace

// The box tests take the ray's direction as given, since its length merely rescales t; the
// triangle test needs the normalised copy passed in as direction. The outputs are written on a hit
// and otherwise left alone.
bool TerrainPageCollisionGeometryChunk::intersectsLocal(const Ray& ray, const Vector3& direction, Vector3& hitPoint,
                                                        Vector3& hitNormal, bool nearest) const
{
    if (mTriangles.empty() || !rayMeetsBox(ray.origin, ray.direction, mMin, mMax))
        return false;
    float best = FLT_MAX;
    bool found = false;
    for (const Strip& strip : mStrips) {
        if (!rayMeetsBox(ray.origin, ray.direction, strip.min, strip.max))
            continue;
        for (uint32_t i = strip.first; i < strip.first + strip.count; ++i) {
            Vector3 p, normal;
            if (!rayHitsTriangle(mTriangles[i], ray.origin, direction, p, normal))
                continue;
            // Any hit will do here, so this is the first in storage order and not necessarily the
            // closest.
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
    }
    return found;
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
        // Measured from the ray's origin as passed in, so p has to be in that same space for the
        // comparison to hold.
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
    // With 16 chunks a side and N = 256 there are 254 cells and the edge is 269 / 16 = 16; the
    // last chunk starts at 240 and holds 14. With N = 4 the edge is 1, two chunks a side get a
    // cell and the rest start and end at 2, staying empty.
    const int edge = (cells + ChunksPerSide - 1) / ChunksPerSide;
    for (int cx = 0; cx < ChunksPerSide; ++cx) {
        for (int cz = 0; cz < ChunksPerSide; ++cz) {
            const int x0 = std::min(cx * edge, cells);
            const int z0 = std::min(cz * edge, cells);
            const int x1 = std::min(x0 + edge, cells);
            const int z1 = std::min(z0 + edge, cells);
            TerrainPageCollisionGeometryChunk& chunk = mChunks[cx * ChunksPerSide + cz];
            chunk.initialize(vertices, n, x0, z0, x1, z1);
            if (!chunk.getTriangles().empty()) {
                mBounds.extend(chunk.getBounds());
                for (int k = 0; k < 3; ++k) {
                    // The first chunk with triangles sets the box and later ones widen it, so no
                    // starting values for mMin and mMax are relied on. The flag must therefore
                    // change after this loop.
                    mMin[k] = mHasTriangles ? std::min(mMin[k], chunk.mMin[k]) : chunk.mMin[k];
                    mMax[k] = mHasTriangles ? std::max(mMax[k], chunk.mMax[k]) : chunk.mMax[k];
                }
                mHasTriangles = true;
            }
        }
    }
}

bool TerrainPageCollisionGeometry::intersects(const Matrix& transform, const Ray& ray, Vector3& hitPoint,
                                              Vector3& hitNormal, bool nearest) const
{
    float best = FLT_MAX;
    bool found = false;
    // Rays in the page's own space (the usual case) skip the per-triangle transform and test
    // cell columns before their triangles; the answer is the same.
    const bool local = isIdentity(transform);
    const Vector3 direction = ray.direction.normalizedCopy();
    // In page space, the part of the ray inside the page's box spans a small rectangle on the
    // ground; chunks outside it are skipped with four comparisons.
    float xLow = -FLT_MAX, xHigh = FLT_MAX, zLow = -FLT_MAX, zHigh = FLT_MAX;
    if (local) {
        float near = 0.0f, far = 0.0f;
        if (!mHasTriangles || !rayRangeInBox(ray.origin, ray.direction, mMin, mMax, near, far))
            return false;
        const Vector3 a = ray.origin + ray.direction * near;
        const Vector3 b = ray.origin + ray.direction * far;
        // Widens the rectangle so that rounding in a and b cannot drop a chunk the ray just
        // touches. For a box of 100 by 100 it is 0.201.
        const float slack = 1e-3f * (1.0f + std::fabs(mMax[0] - mMin[0]) + std::fabs(mMax[2] - mMin[2]));
        xLow = std::min(a.x, b.x) - slack;
        xHigh = std::max(a.x, b.x) + slack;
        zLow = std::min(a.z, b.z) - slack;
        zHigh = std::max(a.z, b.z) + slack;
    }
    for (const TerrainPageCollisionGeometryChunk& chunk : mChunks) {
        // The emptiness check comes first because an empty chunk's box was not filled in.
        if (local && (chunk.mTriangles.empty() || chunk.mMax[0] < xLow || chunk.mMin[0] > xHigh ||
                      chunk.mMax[2] < zLow || chunk.mMin[2] > zHigh))
            continue;
        Vector3 p, normal;
        const bool hit = local ? chunk.intersectsLocal(ray, direction, p, normal, nearest)
                               : chunk.intersects(transform, ray, p, normal, nearest);
        if (!hit)
            continue;
        if (!nearest) {
            hitPoint = p;
            hitNormal = normal;
            return true;
        }
        // Chunks are visited in grid order, not along the ray, so the nearest hit is known only
        // after all the candidates have been compared.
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
