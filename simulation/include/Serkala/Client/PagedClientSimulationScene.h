/*
 * Keeps a large world in view through a small set of pages held in one map, each page bundling a
 * scene node, object ids, a terrain page and its load task. Character and movement notices and
 * frame updates arrive through overrides of the base scene, while the centre page is given in page
 * coordinates. Positions pass between double world coordinates and float page-local ones through a
 * pair of convert methods, which depend on the level of detail. Pages, nodes and tasks are held by
 * counted pointers, so dropping a page from the map frees it only once no other holder is left.
 */
#pragma once

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "Serkala/ClientSimulationScene.h"
#include "ZylEngine/Base/Task.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylEngine/Tools/ValueMap.h"
#include "ZylGraphics/Primitives/SpherePrimitive.h"
#include "ZylGraphics/Scene/Scene.h"
#include "ZylGraphics/Scene/SceneNode.h"
#include "ZylPagedTerrain/TerrainPage.h"

namespace Serkala {

class CameraManager;

/// One page of the client scene: its node, the objects shown on it and its terrain.
class ClientSimulationPage : public ZylEngine::Base::RefCounted {
public:
    ClientSimulationPage() = default;
    ClientSimulationPage(const ClientSimulationPage&) = default;
    ClientSimulationPage& operator=(const ClientSimulationPage&) = default;
    ~ClientSimulationPage() override = default;

    ZylEngine::Tools::RefPointer<ZylGraphics::SceneNode> mSceneNode;
    // Ids rather than pointers, so being listed on a page does not keep an object alive; an id has
    // to be looked up again before use.
    std::vector<std::string> mSimulationObjectIDs;
    ZylEngine::Tools::RefPointer<ZylPagedTerrain::TerrainPage> mTerrainPage;
    /// The load that fills the page, cancelled when the page is dropped before it ends.
    ZylEngine::Tools::RefPointer<ZylEngine::Base::Task> mLoadingTask;
};

/// The client scene of a paged world: two levels of detail of 3 × 3 terrain pages around the
/// centre page, each page a node of the graphics scene carrying the objects that stand on it.
/// The graphics scene's origin is the corner of the LOD-0 centre page.
class PagedClientSimulationScene : public ClientSimulationScene {
public:
    /// (LOD, page X, page Z).
    using PageKey = std::tuple<int, int, int>;
    using PageMap = std::map<PageKey, ZylEngine::Tools::RefPointer<ClientSimulationPage>>;

    // The result is untyped, so a caller must cast it back to the same pointer type that was
    // converted to void*; another base class could give a wrong address.
    static void* factory(const ZylEngine::Tools::ValueMap& settings);
    explicit PagedClientSimulationScene(const ZylEngine::Tools::ValueMap& settings);
    PagedClientSimulationScene(const PagedClientSimulationScene&) = default;
    PagedClientSimulationScene& operator=(const PagedClientSimulationScene&) = default;
    ~PagedClientSimulationScene() override;

    void notifyControlledCharacter(SimulationObjectInstance* instance) override;
    void onControlledObjectMoved(SimulationObjectInstance* instance) override;
    // Constantly true, so it tells nothing about whether page loads are still running.
    bool isReady() const override { return true; }
    ZylGraphics::Scene* getGraphicsScene() const override { return mGraphicsScene.get(); }
    // Always null: callers that work with any client scene must check before using physics.
    ZylPhysics::PhysicsScene* getPhysicsScene() const override { return nullptr; }
    CameraManager* getCameraManager() const override { return mCameraManager.get(); }
    void setSceneNodePosition(const std::string& instanceID, ZylGraphics::SceneNode* node,
                              const SimulationPosition& position) override;
    void translateSimulationPosition(const std::string& instanceID, SimulationPosition& position,
                                     const ZylEngine::Math::Vector3& offset) override;
    void onUpdate(float delta, SimulationObjectInstance* controlledObject) override;
    bool intersects(const ZylEngine::Math::Ray& ray, ZylEngine::Math::Vector3& hit, ZylEngine::Math::Vector3& normal,
                    bool nearest) override;
    void notifySimulationObjectInstance(SimulationObjectInstance* instance) override;

    void setCenterPage(int pageX, int pageZ);

    const PageMap& getPages() const { return mPages; }
    int getCenterPageX() const { return mCenterPageX; }
    int getCenterPageZ() const { return mCenterPageZ; }
    float getPageSize() const { return mPageSize; }
    int getChildPages() const { return mChildPages; }
    const std::string& getTerrainResourcePath() const { return mTerrainResourcePath; }
    ZylGraphics::SceneNode* getSkySceneNode() const { return mSkySceneNode.get(); }

    float getLODPageSize(int lod) const;
    // World values are doubles because float steps grow with distance: near 100,000 units
    // neighbouring floats lie about 0.008 apart, while a page-local offset stays small enough for
    // float.
    void convertPageToWorldPosition(int lod, int pageX, int pageZ, const ZylEngine::Math::Vector3& local,
                                    double& worldX, double& worldY, double& worldZ) const;
    void convertWorldToPagePosition(double worldX, double worldY, double worldZ, int lod, int& pageX, int& pageZ,
                                    ZylEngine::Math::Vector3& local) const;

private:
    ZylEngine::Tools::RefPointer<ClientSimulationPage> loadPage(int lod, int pageX, int pageZ);
    void unloadPage(ClientSimulationPage* page);

    float mPageSize = 0.0f;
    int mLODCount = 2;
    int mChildPages = 1;
    // Pages on each side of the centre: a range of 1 gives 2 × 1 + 1 = 3 pages per axis, so 9 per
    // level and 18 for two levels.
    int mPageRange = 1;
    // Tuple keys sort by level first, then X, then Z, so (0, 5, 5) comes before (1, 0, 0) and a
    // walk finishes one level before the next.
    PageMap mPages;
    int mCenterPageX = -100000;
    int mCenterPageZ = -100000;
    ZylEngine::Tools::RefPointer<ZylGraphics::Scene> mGraphicsScene;
    ZylEngine::Tools::RefPointer<CameraManager> mCameraManager;
    ZylEngine::Tools::RefPointer<ZylGraphics::SpherePrimitive> mSkySphere;
    ZylEngine::Tools::RefPointer<ZylGraphics::SceneNode> mSkySceneNode;
    std::string mTerrainResourcePath;
};

} // namespace Serkala
