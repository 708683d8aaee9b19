#pragma once

#include <string>

#include "ZylEngine/Base/Task.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylGraphics/Scene/PagedSceneXZ.h"
#include "ZylGraphics/Scene/StaticGeometry.h"
#include "ZylGraphics/Shading/Material.h"
#include "ZylPagedTerrain/PagedTerrain.h"
#include "ZylPagedTerrain/TerrainPageSeaRenderable.h"

namespace ZylPagedTerrain {

/// Writes one line to the log service at level Event with empty library, class and function.
void logTerrainEvent(const std::string& message);

/// The driver's page source for page files under a terrain root: each page is created empty
/// and filled by a `LoadTerrainPageTask` on the thread pool.
class TerrainLoader : public TerrainLoadCallback {
public:
    TerrainLoader(const std::string& root, PagedTerrain* terrain);

    TerrainPage* onLoadPage(ZylGraphics::PagedSceneXZ& scene, int x, int z, int lod,
                            ZylPhysics::PhysicsScene* physicsScene) override;
    void onUnloadPage(ZylGraphics::PagedSceneXZ&, int, int, int, ZylPhysics::PhysicsScene*) override {}

    const std::string& getRoot() const { return mRoot; }

private:
    std::string mRoot;
    ZylEngine::Tools::WeakPointer<PagedTerrain> mTerrain;
};

/// Loads one page: materials, sea and static geometry on the queuing thread, the height grid
/// on a worker, buffers, node, textures and static geometry on the main thread.
class LoadTerrainPageTask : public ZylEngine::Base::Task {
public:
    LoadTerrainPageTask(ZylGraphics::PagedSceneXZ* scene, ZylPhysics::PhysicsScene* physicsScene,
                        PagedTerrain* terrain, TerrainPage* page, int x, int z, int lod, const std::string& root);
    ~LoadTerrainPageTask() override;

    void prepare() override;
    void run() override;
    void cleanup() override;

    TerrainPageSeaRenderable* getSea() const { return mSea.get(); }
    ZylGraphics::StaticGeometry* getStaticGeometry() const { return mStaticGeometry.get(); }
    ZylGraphics::Material* getSeaMaterial() const { return mSeaMaterial.get(); }

private:
    std::string pageText() const;

    ZylEngine::Tools::RefPointer<ZylGraphics::PagedSceneXZ> mScene;
    ZylEngine::Tools::RefPointer<ZylPhysics::PhysicsScene> mPhysicsScene;
    ZylEngine::Tools::RefPointer<ZylGraphics::SceneNode> mSceneNode;
    ZylEngine::Tools::RefPointer<PagedTerrain> mTerrain;
    ZylEngine::Tools::RefPointer<TerrainPage> mPage;
    ZylEngine::Tools::RefPointer<TerrainPageSeaRenderable> mSea;
    ZylEngine::Tools::RefPointer<ZylGraphics::Material> mSeaMaterial;
    ZylEngine::Tools::RefPointer<ZylGraphics::StaticGeometry> mStaticGeometry;
    std::string mRoot;
    int mX;
    int mZ;
    int mLOD;
    /// Read on the queuing thread, so the worker never touches the driver.
    bool mBuildCollision = false;
    float mPageSize = 0.0f;
    bool mLoaded = false;
};

} // namespace ZylPagedTerrain
