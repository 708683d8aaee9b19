#pragma once

#include <string>

#include "ZylEngine/Base/Task.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylGraphics/Scene/Scene.h"
#include "ZylGraphics/Scene/SceneNode.h"
#include "ZylGraphics/Scene/StaticGeometry.h"
#include "ZylGraphics/Shading/Material.h"
#include "ZylPagedTerrain/TerrainPage.h"
#include "ZylPagedTerrain/TerrainPageSeaRenderable.h"
#include "ZylPhysics/PhysicsScene.h"

namespace Serkala {

/// Loads one terrain page of the client scene into a node the scene made: materials, sea and
/// static geometry on the queuing thread, the height grid (always with collision) on a worker,
/// buffers, background textures and static geometry on the main thread.
class TerrainPageLoadingTask : public ZylEngine::Base::Task {
public:
    TerrainPageLoadingTask(ZylGraphics::Scene* scene, ZylPhysics::PhysicsScene* physicsScene, int pageSize,
                           int lodChildPages, int pageLoadingRange, int maxLOD, ZylPagedTerrain::TerrainPage* page,
                           ZylGraphics::SceneNode* node, int x, int z, int lod, const std::string& root);
    ~TerrainPageLoadingTask() override;

    void prepare() override;
    void run() override;
    void cleanup() override;

    ZylPagedTerrain::TerrainPage* getPage() const { return mPage.get(); }
    ZylPagedTerrain::TerrainPageSeaRenderable* getSea() const { return mSea.get(); }
    ZylGraphics::StaticGeometry* getStaticGeometry() const { return mStaticGeometry.get(); }
    /// True once the finish step has put the page into its node.
    bool isAttached() const { return mAttached; }

    static float getLODPageSize(int pageSize, int lodChildPages, int lod);

private:
    std::string pageText() const;

    ZylEngine::Tools::RefPointer<ZylGraphics::Scene> mScene;
    ZylEngine::Tools::RefPointer<ZylGraphics::SceneNode> mNode;
    ZylEngine::Tools::RefPointer<ZylPhysics::PhysicsScene> mPhysicsScene;
    ZylEngine::Tools::RefPointer<ZylPagedTerrain::TerrainPage> mPage;
    ZylEngine::Tools::RefPointer<ZylPagedTerrain::TerrainPageSeaRenderable> mSea;
    ZylEngine::Tools::RefPointer<ZylGraphics::StaticGeometry> mStaticGeometry;
    std::string mRoot;
    int mPageSize;
    int mLODChildPages;
    int mPageLoadingRange;
    int mMaxLOD;
    int mX;
    int mZ;
    int mLOD;
    float mLODPageSize = 0.0f;
    bool mLoaded = false;
    bool mAttached = false;
};

} // namespace Serkala
