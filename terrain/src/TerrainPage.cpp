/*
 * Turns a square grid of height samples into a drawable terrain page. setHeights builds the
 * vertices in main memory and, on request, the collision geometry and physics mesh; updateBuffers
 * then copies the inner samples to the graphics buffers and fills renderOp. The outermost ring of
 * samples is not drawn: it gives the edge vertices neighbours to take their normals from.
 * setHeights leaves the graphics buffers alone, so new heights show after the next updateBuffers
 * call.
 */
#include "ZylPagedTerrain/TerrainPage.h"

#include "ZylEngine/Exception.h"
#include "ZylEngine/Tools/StringTools.h"
#include "ZylGraphics/Render/BufferManager.h"
#include "ZylGraphics/Render/IndexBuffer.h"
#include "ZylGraphics/Render/VertexBuffer.h"
#include "ZylGraphics/Scene/SceneNode.h"
#include "ZylGraphics/Shading/Material.h"
#include "ZylPagedTerrain/TerrainPageFiles.h"
#include "ZylPhysics/PhysicsMesh.h"

namespace ZylPagedTerrain {

using ZylEngine::Math::Vector2;
using ZylEngine::Math::Vector3;

namespace {
constexpr int BufferUsage = 5;
}

TerrainPage::TerrainPage() { buildVertexDeclaration(); }

TerrainPage::~TerrainPage() = default;

void* TerrainPage::factory(const ZylEngine::Tools::ValueMap&) { return new TerrainPage(); }

// Lays out 32 bytes a vertex: position at 0, normal at 12, texture coordinate at 24.
// updateVertexBuffer writes its fields in this order, so the two must change together.
void TerrainPage::buildVertexDeclaration()
{
    vertexDeclaration.create();
    if (!vertexDeclaration)
        return;
    vertexDeclaration->addComponent(0, ZylGraphics::SemanticPosition, ZylGraphics::ComponentFloat3, 0, 0);
    vertexDeclaration->addComponent(0, ZylGraphics::SemanticNormal, ZylGraphics::ComponentFloat3, 12, 0);
    vertexDeclaration->addComponent(0, ZylGraphics::SemanticTextureCoordinate, ZylGraphics::ComponentFloat2, 24, 0);
}

// Subtracting 1 and dividing by N - 3 puts the first drawn sample at 0 and the last at pageSize.
// With N = 5 and pageSize 100, x = 1, 2, 3 give 0, 50, 100, while the border samples 0 and 4 give
// -50 and 150.
Vector3 TerrainPage::calculatePosition(const float* heights, int resolution, float pageSize, int x, int z)
{
    const float d = static_cast<float>(resolution - 3);
    return Vector3(static_cast<float>(x - 1) / d * pageSize, heights[z * resolution + x],
                   static_cast<float>(z - 1) / d * pageSize);
}

Vector3 TerrainPage::calculateNormal(const float* heights, int resolution, float pageSize, int x, int z)
{
    if (x > 0 && x < resolution - 1 && z > 0 && z < resolution - 1) {
        const Vector3 l = calculatePosition(heights, resolution, pageSize, x - 1, z);
        const Vector3 r = calculatePosition(heights, resolution, pageSize, x + 1, z);
        const Vector3 d = calculatePosition(heights, resolution, pageSize, x, z - 1);
        const Vector3 u = calculatePosition(heights, resolution, pageSize, x, z + 1);
        // The operand order makes y positive: with sample spacing s it is 4 * s * s before
        // normalising, so flat ground gives (0, 1, 0).
        Vector3 normal = (d - u).crossProduct(l - r);
        normal.normalize();
        return normal;
    }
    // A border sample lacks a neighbour on at least one side. updateVertexBuffer skips these
    // samples, so this value is not drawn.
    return Vector3(0.0f, -1.0f, 0.0f);
}

Vector2 TerrainPage::calculateUV(int resolution, int x, int z)
{
    const float d = static_cast<float>(resolution - 3);
    return Vector2(static_cast<float>(x - 1) / d, static_cast<float>(z - 1) / d);
}

// Given normals must hold N * N entries, indexed z * N + x like the heights; null means they are
// derived from the heights. With buildCollision false the present collision geometry stays in
// place.
void TerrainPage::setHeights(int resolution, float pageSize, const float* heights, const Vector3* normals,
                             bool buildCollision, ZylPhysics::PhysicsMesh* physicsMesh)
{
    // Mended: a grid past 258 samples overran the 16-bit indices and one below 4 divided by
    // N - 3 <= 0; both are refused before anything changes.
    if (resolution < MinimumPageResolution || resolution > MaximumPageResolution || !heights)
        throw ZylEngine::Exception("TerrainPage::setHeights - resolution " + ZylEngine::Tools::IntToString(resolution) +
                                   " is outside 4 to 258.");
    const int n = resolution;
    // Filled aside and swapped in when complete, so a failed allocation leaves the old vertices
    // and resolution as a matching pair.
    std::vector<TerrainPageVertex> vertices(static_cast<size_t>(n) * n);
    for (int z = 0; z < n; ++z) {
        for (int x = 0; x < n; ++x) {
            const int i = z * n + x;
            TerrainPageVertex& v = vertices[i];
            v.position = calculatePosition(heights, n, pageSize, x, z);
            v.normal = normals ? normals[i] : calculateNormal(heights, n, pageSize, x, z);
            v.uv = calculateUV(n, x, z);
        }
    }
    mVertices.swap(vertices);
    mResolution = n;

    if (buildCollision) {
        // A new object is made because chunk initialisation appends to its lists and would keep
        // the old triangles.
        ZylEngine::Tools::RefPointer<TerrainPageCollisionGeometry> geometry(new TerrainPageCollisionGeometry());
        geometry->initialize(mVertices.data(), n);
        mCollisionGeometry = geometry;
    }
    if (physicsMesh)
        physicsMesh->setGeometry(mVertices.data(), static_cast<int>(sizeof(TerrainPageVertex)), n * n, nullptr, 0, 0);
}

void TerrainPage::updateVertexBuffer()
{
    const int n = mResolution - 2;
    const unsigned count = static_cast<unsigned>(n * n);
    const int size = vertexDeclaration ? vertexDeclaration->getVertexSize() : static_cast<int>(sizeof(TerrainPageVertex));
    // Mended: a page given another resolution kept buffers sized for the first one; they are
    // made anew whenever the drawn vertex count changes.
    if (!vertexBuffer || vertexBuffer->getVertexCount() != count)
        vertexBuffer = ZylGraphics::BufferManager::Get().createVertexBuffer(size, static_cast<int>(count), BufferUsage);

    bounds.reset();
    vertexBuffer->lockStream(ZylGraphics::LockDiscard);
    for (int z = 1; z <= mResolution - 2; ++z) {
        for (int x = 1; x <= mResolution - 2; ++x) {
            const TerrainPageVertex& v = mVertices[z * mResolution + x];
            vertexBuffer->writeVector3(v.position);
            vertexBuffer->writeVector3(v.normal);
            vertexBuffer->writeVector2(v.uv);
            bounds.extend(v.position);
        }
    }
    vertexBuffer->unlockStream();
    // The page's local origin joins the bounds whatever the heights are, so a page lying at height
    // 500 still has bounds reaching down to 0.
    bounds.extend(Vector3(0.0f, 0.0f, 0.0f));
    if (ZylGraphics::SceneNode* owner = getOwner())
        owner->flagBoundsDirty();
}

// Indices count drawn vertices, in the row order updateVertexBuffer writes them. With N = 4 there
// is one cell, giving 0, 2, 1 and 1, 2, 3. The highest index is (N - 2) * (N - 2) - 1, which at N
// = 258 is 65535, the last value 16 bits can hold.
void TerrainPage::updateIndexBuffer()
{
    const int n = mResolution - 2;
    const int q = n - 1;
    const unsigned count = static_cast<unsigned>(q * q * 6);
    if (!indexBuffer || indexBuffer->getIndexCount() != count)
        indexBuffer = ZylGraphics::BufferManager::Get().createIndexBuffer(static_cast<int>(count), ZylGraphics::Index16,
                                                                          BufferUsage);
    indexBuffer->lockStream(ZylGraphics::LockDiscard);
    for (int c = 0; c < q; ++c) {
        for (int r = 0; r < q; ++r) {
            const int i = r * n + c;
            indexBuffer->writeInt16(i);
            indexBuffer->writeInt16(i + n);
            indexBuffer->writeInt16(i + 1);
            indexBuffer->writeInt16(i + 1);
            indexBuffer->writeInt16(i + n);
            indexBuffer->writeInt16(i + n + 1);
        }
    }
    indexBuffer->unlockStream();
}

void TerrainPage::updateRenderOp()
{
    const int n = mResolution - 2;
    const int q = n - 1;
    renderOp.vertexStart = 0;
    renderOp.vertexCount = n * n;
    renderOp.indexStart = 0;
    renderOp.indexCount = q * q * 6;
    renderOp.indexed = true;
}

void TerrainPage::updateBuffers()
{
    // A page that never got heights (a load that was dropped) has nothing to draw.
    if (mResolution < MinimumPageResolution)
        return;
    updateVertexBuffer();
    updateIndexBuffer();
    updateRenderOp();
}

void TerrainPage::setTexture(ZylGraphics::Texture* texture)
{
    mTexture = texture;
    if (material)
        material->setTexture("color_map", texture);
}

} // namespace ZylPagedTerrain
