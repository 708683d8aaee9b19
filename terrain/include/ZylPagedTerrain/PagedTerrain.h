#pragma once

#include <atomic>
#include <map>
#include <set>
#include <string>

#include "ZylEngine/Base/RefCounted.h"
#include "ZylEngine/Math/Ray.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylGraphics/Scene/PagedSceneXZ.h"
#include "ZylPagedTerrain/TerrainPage.h"
#include "ZylPhysics/PhysicsScene.h"

namespace ZylPagedTerrain {

/// A source of pages for the driver.
class TerrainLoadCallback : public ZylEngine::Base::RefCounted {
public:
    virtual TerrainPage* onLoadPage(ZylGraphics::PagedSceneXZ& scene, int x, int z, int lod,
                                    ZylPhysics::PhysicsScene* physicsScene) = 0;
    virtual void onUnloadPage(ZylGraphics::PagedSceneXZ& scene, int x, int z, int lod,
                              ZylPhysics::PhysicsScene* physicsScene) = 0;
};

/// Connects a paged scene to a page source: asks the callback for each page the scene brings
/// into range, keeps the pages by "L:X:Z", takes a page's node out of the scene when the page
/// leaves, and answers ray tests over every page's collision geometry.
class PagedTerrain : public ZylGraphics::PagedSceneXZCallback {
public:
    PagedTerrain();
    ~PagedTerrain() override;
    PagedTerrain(const PagedTerrain&) = delete;
    PagedTerrain& operator=(const PagedTerrain&) = delete;

    static std::string makeKey(int lod, int x, int z);

    void attachToScene(ZylGraphics::PagedSceneXZ* scene, ZylPhysics::PhysicsScene* physicsScene, bool loadPagesNow);
    void detatchFromScene();
    void setLoadCallback(TerrainLoadCallback* callback) { mLoadCallback = callback; }
    TerrainLoadCallback* getLoadCallback() const { return mLoadCallback.get(); }
    void setBasicCollisionEnabled(bool enabled) { mBasicCollisionEnabled.store(enabled); }
    /// Read by loading tasks on workers as well.
    bool getBasicCollisionEnabled() const { return mBasicCollisionEnabled.load(); }
    bool getAttached() const { return mAttached; }
    ZylGraphics::PagedSceneXZ* getScene() const { return mScene.get(); }

    bool intersects(const ZylEngine::Math::Ray& ray, ZylEngine::Math::Vector3& hitPoint,
                    ZylEngine::Math::Vector3& hitNormal, bool nearest) const;

    void onLoadPage(ZylGraphics::PagedSceneXZ& scene, int x, int z, int lod) override;
    void onUnloadPage(ZylGraphics::PagedSceneXZ& scene, int x, int z, int lod) override;

    /// A page source tells the driver, on the main thread, that the load of a page it handed
    /// out has ended: with its node in the scene (loaded) or not (cancelled or failed). A page
    /// that left the scene's range meanwhile is dropped now; a failed one leaves the table so
    /// that the next report asks for it again.
    void onPageLoadEnded(TerrainPage* page, int x, int z, int lod, bool loaded);
    /// True while the driver is attached and still wants the page it handed out for (x, z, lod):
    /// a page source places a finished page's node in the scene only then.
    bool wantsPage(const TerrainPage* page, int x, int z, int lod) const;

    const std::map<std::string, ZylEngine::Tools::RefPointer<TerrainPage>>& getPages() const { return mPages; }

private:
    void removePageNode(TerrainPage* page);

    ZylEngine::Tools::WeakPointer<ZylGraphics::PagedSceneXZ> mScene;
    ZylEngine::Tools::WeakPointer<ZylPhysics::PhysicsScene> mPhysicsScene;
    ZylEngine::Tools::RefPointer<TerrainLoadCallback> mLoadCallback;
    std::map<std::string, ZylEngine::Tools::RefPointer<TerrainPage>> mPages;
    std::set<std::string> mPendingUnloads;
    std::atomic<bool> mBasicCollisionEnabled{false};
    bool mAttached = false;
};

} // namespace ZylPagedTerrain
