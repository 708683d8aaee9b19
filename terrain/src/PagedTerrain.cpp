/*
 * Keeps the terrain pages of a paged scene in a map keyed by detail level and grid position. The
 * scene asks for pages through onLoadPage and drops them through onUnloadPage, while the load
 * callback makes them and onPageLoadEnded reports how a load finished. A page without an owner
 * node counts as still loading, so dropping it only marks its key until the load ends. Ray tests
 * walk the same map and use the pages that have both a scene node and collision geometry.
 */
#include "ZylPagedTerrain/PagedTerrain.h"

#include <cfloat>

#include "ZylEngine/Math/Matrix.h"
#include "ZylEngine/Tools/StringTools.h"
#include "ZylGraphics/Scene/SceneNode.h"

namespace ZylPagedTerrain {

using ZylEngine::Math::Ray;
using ZylEngine::Math::Vector3;
using ZylEngine::Tools::IntToString;
using ZylEngine::Tools::RefPointer;

PagedTerrain::PagedTerrain() = default;

PagedTerrain::~PagedTerrain()
{
    detatchFromScene();
    // Needed besides the detach, which returns early and leaves the map alone when no scene is
    // held.
    mPages.clear();
    mLoadCallback.release();
}

// The separators keep keys distinct: without them, level 1 with x 12 and z 3 would read the same
// as level 1 with x 1 and z 23.
std::string PagedTerrain::makeKey(int lod, int x, int z)
{
    return IntToString(lod) + ":" + IntToString(x) + ":" + IntToString(z);
}

void PagedTerrain::attachToScene(ZylGraphics::PagedSceneXZ* scene, ZylPhysics::PhysicsScene* physicsScene,
                                 bool loadPagesNow)
{
    // The fields are set before the callback is registered, because a scene that asks for pages at
    // once reaches onLoadPage, which passes the physics scene on.
    mScene = scene;
    mPhysicsScene = physicsScene;
    mAttached = true;
    if (scene)
        scene->addCallback(this, loadPagesNow);
}

void PagedTerrain::removePageNode(TerrainPage* page)
{
    // A page that is still loading has no node, so there is nothing to take out of the scene.
    ZylGraphics::SceneNode* node = page->getOwner();
    if (!node)
        return;
    if (ZylGraphics::PagedSceneXZ* scene = mScene.get())
        scene->removeSceneNode(node);
}

void PagedTerrain::detatchFromScene()
{
    ZylGraphics::PagedSceneXZ* scene = mScene.get();
    if (!scene) {
        mAttached = false;
        return;
    }
    // The scene may hold the last reference besides the caller's: keep this alive meanwhile
    // (never from the destructor, which a held callback cannot reach).
    RefPointer<PagedTerrain> self;
    // In the destructor the count is already 0, and a reference taken and dropped there would
    // destroy the object a second time.
    if (getReferenceCount() > 0)
        self = this;
    // Unregistering comes before the loop: an onUnloadPage arriving during it would erase from the
    // map being walked.
    scene->removeCallback(this, true);
    for (auto& [key, page] : mPages)
        removePageNode(page.get());
    mPages.clear();
    mPendingUnloads.clear();
    mScene.reset();
    mAttached = false;
}

void PagedTerrain::onLoadPage(ZylGraphics::PagedSceneXZ& scene, int x, int z, int lod)
{
    if (!mLoadCallback)
        return;
    const std::string key = makeKey(lod, x, z);
    if (mPages.count(key)) {
        // Wanted again before its load ended: it stays.
        mPendingUnloads.erase(key);
        return;
    }
    // The callback may return null; no entry is then made and the next request asks again. The
    // entry exists only once the callback has returned, so a load must end after that for
    // onPageLoadEnded to find its page.
    TerrainPage* page = mLoadCallback->onLoadPage(scene, x, z, lod, mPhysicsScene.get());
    if (page)
        mPages[key] = page;
}

void PagedTerrain::onUnloadPage(ZylGraphics::PagedSceneXZ&, int x, int z, int lod)
{
    const std::string key = makeKey(lod, x, z);
    auto it = mPages.find(key);
    if (it == mPages.end())
        return;
    if (it->second->getOwner()) {
        removePageNode(it->second.get());
        mPages.erase(it);
        return;
    }
    // Mended: a page still loading kept its entry for good and was shown when its load ended,
    // however far away the scene had moved. It is now dropped when its load ends.
    mPendingUnloads.insert(key);
}

void PagedTerrain::onPageLoadEnded(TerrainPage* page, int x, int z, int lod, bool loaded)
{
    const std::string key = makeKey(lod, x, z);
    auto it = mPages.find(key);
    // The pointer is compared as well as the key, so a late report from an earlier page cannot
    // remove the one that now holds its place.
    if (it == mPages.end() || it->second.get() != page)
        return;
    // Erasing returns whether the key was marked and clears the mark in the same step, so it
    // cannot affect a later page with that key.
    const bool unload = mPendingUnloads.erase(key) > 0;
    // Mended: a cancelled or failed load left an entry without a node, which blocked the
    // page for as long as the driver lived.
    if (unload || !loaded) {
        // Erasing the entry drops the map's reference; this one delays the page's destruction
        // until the map is whole again.
        RefPointer<TerrainPage> keep(page);
        removePageNode(page);
        mPages.erase(it);
    }
}

// True only while attached, for the very page stored under the key and not marked for unloading.
bool PagedTerrain::wantsPage(const TerrainPage* page, int x, int z, int lod) const
{
    if (!mAttached || !mScene.get())
        return false;
    const std::string key = makeKey(lod, x, z);
    auto it = mPages.find(key);
    return it != mPages.end() && it->second.get() == page && !mPendingUnloads.count(key);
}

bool PagedTerrain::intersects(const Ray& ray, Vector3& hitPoint, Vector3& hitNormal, bool nearest) const
{
    float best = FLT_MAX;
    bool found = false;
    Vector3 keptPoint(0.0f, 0.0f, 0.0f);
    Vector3 keptNormal(0.0f, 0.0f, 0.0f);
    const ZylGraphics::PagedSceneXZ* scene = mScene.get();
    ZylEngine::Math::Matrix identity(true);
    for (const auto& [key, page] : mPages) {
        const auto* node = dynamic_cast<const ZylGraphics::PagedSceneXZNode*>(page->getOwner());
        const TerrainPageCollisionGeometry* geometry = page->getCollisionGeometry();
        if (!node || !geometry || !scene)
            continue;
        int px = 0, pz = 0, lod = 0;
        node->getPage(px, pz, lod);
        const float size = scene->getPageSize(lod);
        // Collision geometry is local to its page, so the ray is moved instead. Page (2, -1) with
        // size 512 has its origin at (1024, 0, -512), and a ray starting at x 1100 becomes local x
        // 76. The direction stays, and the origin is added back to the hit.
        const Vector3 origin(static_cast<float>(px) * size, 0.0f, static_cast<float>(pz) * size);
        const Ray local(ray.origin - origin, ray.direction);
        Vector3 boxHit, p, n;
        // The qualified name calls the base version directly, past any override in the page, so
        // the box is tested with the local ray. It is a cheap test ahead of the mesh.
        if (!page->ZylGraphics::SimpleRenderable::getBounds().intersects(local, boxHit))
            continue;
        if (!geometry->intersects(identity, local, p, n, nearest))
            continue;
        p = p + origin;
        // Without nearest, the first page hit in map order wins, which need not be the closest to
        // the ray's start.
        if (!nearest) {
            hitPoint = p;
            hitNormal = n;
            return true;
        }
        const Vector3 d = p - ray.origin;
        // Squared distance orders hits just as distance does, without a square root.
        const float distance = d.x * d.x + d.y * d.y + d.z * d.z;
        if (distance < best) {
            best = distance;
            keptPoint = p;
            keptNormal = n;
            found = true;
        }
    }
    // After a miss, in either mode, both outputs are overwritten with zero vectors, so the return
    // value must be checked.
    hitPoint = keptPoint;
    hitNormal = keptNormal;
    return found;
}

} // namespace ZylPagedTerrain
