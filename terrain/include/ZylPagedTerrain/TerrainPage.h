#pragma once

#include <string>
#include <vector>

#include "ZylEngine/Base/Resource.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylEngine/Tools/ValueMap.h"
#include "ZylGraphics/Primitives/SimpleRenderable.h"
#include "ZylGraphics/Render/Texture.h"
#include "ZylPagedTerrain/TerrainPageCollisionGeometry.h"
#include "ZylPagedTerrain/TerrainPageVertex.h"

namespace ZylPhysics {
class PhysicsMesh;
}

namespace ZylPagedTerrain {

/// One square piece of terrain at one level of detail: a resource ("TerrainPage") that draws
/// itself. A height grid with one border sample on each side becomes a vertex array; the inner
/// (N - 2)² samples are drawn, the page covering 0 … S on X and Z.
class TerrainPage : public ZylEngine::Base::Resource, public ZylGraphics::SimpleRenderable {
public:
    TerrainPage();
    ~TerrainPage() override;
    TerrainPage(const TerrainPage&) = delete;
    TerrainPage& operator=(const TerrainPage&) = delete;

    static void* factory(const ZylEngine::Tools::ValueMap& values);

    std::string getClassName() const override { return "TerrainPage"; }
    void _loadStream(ZylEngine::Base::Stream* stream, void* userData, bool background) override {}
    void _saveStream(ZylEngine::Base::Stream* stream) override {}
    void _prepare(ZylEngine::Base::Stream* stream, void* userData) override {}
    void _finalize(ZylEngine::Base::Stream* stream, void* userData) override {}

    void buildVertexDeclaration();
    /// Builds the vertex array (and, when asked, the collision geometry) from resolution²
    /// heights, row by row. Touches no device object, so it may run on a worker. Throws for a
    /// resolution outside 4 … 258.
    void setHeights(int resolution, float pageSize, const float* heights, const ZylEngine::Math::Vector3* normals,
                    bool buildCollision, ZylPhysics::PhysicsMesh* physicsMesh);
    /// (Re)writes the vertex and index buffers and the draw record; main thread only.
    void updateBuffers();
    /// Keeps the texture and sets it as the material's "color_map".
    void setTexture(ZylGraphics::Texture* texture);
    ZylGraphics::Texture* getTexture() const { return mTexture.get(); }
    const TerrainPageCollisionGeometry* getCollisionGeometry() const { return mCollisionGeometry.get(); }

    int getResolution() const { return mResolution; }
    const TerrainPageVertex* getVertices() const { return mVertices.empty() ? nullptr : mVertices.data(); }

    static ZylEngine::Math::Vector3 calculatePosition(const float* heights, int resolution, float pageSize, int x,
                                                      int z);
    static ZylEngine::Math::Vector3 calculateNormal(const float* heights, int resolution, float pageSize, int x,
                                                    int z);

private:
    static ZylEngine::Math::Vector2 calculateUV(int resolution, int x, int z);
    void updateVertexBuffer();
    void updateIndexBuffer();
    void updateRenderOp();

    int mResolution = 0;
    std::vector<TerrainPageVertex> mVertices;
    ZylEngine::Tools::RefPointer<ZylGraphics::Texture> mTexture;
    ZylEngine::Tools::RefPointer<TerrainPageCollisionGeometry> mCollisionGeometry;
};

} // namespace ZylPagedTerrain
