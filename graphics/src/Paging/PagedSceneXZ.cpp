/*
 * Pages a scene along x and z only, while y remains a plain height. The wanted pages come from one
 * of two places: the frame handler, when a camera node has crossed into another page, or
 * setCenterPage, when the caller names the middle page itself. Both build a set of pages and hand
 * it to setLoadedPages, which compares it with the recorded set, runs the callbacks and replaces
 * the record. Nodes hold a page and a local position, and drawing shifts them relative to the
 * camera's page. intitialize supplies the page size, level count and range these steps use.
 */
#include "ZylGraphics/Scene/PagedSceneXZ.h"

#include "PagedScenes.h"
#include "PagingMath.h"
#include "ZylEngine/Core.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Services/MessageService.h"
#include "ZylEngine/Tools/StringTools.h"
#include "ZylEngine/Tools/Variant.h"
#include "ZylGraphics/Scene/Camera.h"

namespace ZylGraphics {

using ZylEngine::Math::AABB;
using ZylEngine::Math::Matrix;
using ZylEngine::Math::Quaternion;
using ZylEngine::Math::Vector3;
using ZylEngine::Tools::RefPointer;

namespace {
// The node must not be null, as the walk up the parents reads it at once. The result is null when
// the root is another type of node.
const PagedSceneXZNode* topmost(const SceneNode* node) { return Paging::topmost<PagedSceneXZNode>(node); }

/// Calls visit(lod, x, z) for the pages within range of the node on every level below maxLOD.
template <class Visit>
void forEachPageAround(const PagedSceneXZNode& node, const int& maxLOD, const int& range, Visit&& visit)
{
    // Each level adds (2 * range + 1) squared pages, so range 1 and maxLOD 2 give 9 per level and
    // 18 visits.
    for (int lod = 0; lod < maxLOD; ++lod) {
        int x = 0, z = 0;
        Vector3 local;
        node.getLODPosition(lod, x, z, local);
        for (int i = -range; i <= range; ++i)
            for (int j = -range; j <= range; ++j)
                visit(lod, x + i, z + j);
    }
}
} // namespace

// PagedSceneXZNode

PagedSceneXZNode::PagedSceneXZNode() = default;

// Null both for a node in no scene and for one in another type of scene; callers either test for
// it or let attachedScene throw.
PagedSceneXZ* PagedSceneXZNode::getPagedScene() const { return dynamic_cast<PagedSceneXZ*>(getScene()); }

void PagedSceneXZNode::setPage(int x, int z, int lod)
{
    mPageX = x;
    mPageZ = z;
    mLOD = lod;
    flagBoundsDirty();
    flagMatrixDirty();
}

void PagedSceneXZNode::getPage(int& x, int& z, int& lod) const
{
    const PagedSceneXZNode* top = topmost(this);
    if (!top)
        top = this;
    x = top->mPageX;
    z = top->mPageZ;
    lod = top->mLOD;
}

void PagedSceneXZNode::setPosition(const Vector3& position)
{
    mTransform.setPosition(position);
    flagBoundsDirty();
    flagMatrixDirty();
    PagedSceneXZ* scene = getPagedScene();
    if (getParentSceneNode() || !scene)
        return;
    const float s = scene->getPageSize(mLOD);
    Vector3 p = position;
    // y is not normalised, so a change of height alone never changes the page. In the next line
    // the call comes before the || so that z is handled even when x already changed.
    bool changed = Paging::normaliseAxis(p.x, mPageX, s, "PagedSceneXZNode::setPosition");
    changed = Paging::normaliseAxis(p.z, mPageZ, s, "PagedSceneXZNode::setPosition") || changed;
    if (changed)
        mPageChanged = true;
    mTransform.setPosition(p);
    flagBoundsDirty();
    flagMatrixDirty();
}

void PagedSceneXZNode::setTransformValues(const Vector3& position, const Quaternion& orientation,
                                          const ZylEngine::Tools::ValueMap& values, const Vector3& scale)
{
    using ZylEngine::Tools::Variant;
    // The current page and level are passed as defaults, so the map may name just some of the
    // three.
    const int x = ZylEngine::Tools::getValueFromMap(values, "page-x", Variant(mPageX)).getAsInteger();
    const int z = ZylEngine::Tools::getValueFromMap(values, "page-z", Variant(mPageZ)).getAsInteger();
    const int lod = ZylEngine::Tools::getValueFromMap(values, "lod", Variant(mLOD)).getAsInteger();
    setPage(x, z, lod);
    // The position is taken as already local to the page just set: unlike in setPosition, nothing
    // is normalised and mPageChanged is not marked.
    mTransform.set(position, scale, orientation);
    flagBoundsDirty();
    flagMatrixDirty();
}

// A child needs no branch of its own here, since setPosition stores its position and returns
// before the paging.
void PagedSceneXZNode::translate(const Vector3& offset) { setPosition(getPosition() + offset); }

void PagedSceneXZNode::setMatrix(const Matrix& matrix)
{
    mTransform.setMatrix(matrix);
    flagBoundsDirty();
    flagMatrixDirty();
    // The matrix brings in a raw position, so it goes through setPosition to have the page and
    // local part of a root in a scene worked out.
    setPosition(matrix.getPosition());
}

Vector3 PagedSceneXZNode::getWorldPosition() const
{
    PagedSceneXZ* scene = &Paging::attachedScene(getPagedScene(), "PagedSceneXZNode::getWorldPosition");
    const float s = scene->getPageSize(mLOD);
    const Vector3& p = getPosition();
    // Only x and z carry a page part: page 3, 0 of size 100 with local 25, 7, 40 is world 325, 7,
    // 40.
    return Vector3(float(double(p.x) + double(float(mPageX) * s)), p.y, float(double(p.z) + double(float(mPageZ) * s)));
}

void PagedSceneXZNode::getWorldPositionHP(double& x, double& y, double& z) const
{
    PagedSceneXZ* scene = &Paging::attachedScene(getPagedScene(), "PagedSceneXZNode::getWorldPositionHP");
    const float s = scene->getPageSize(mLOD);
    const Vector3& p = getPosition();
    x = double(p.x) + double(float(mPageX) * s);
    y = double(p.y);
    z = double(p.z) + double(float(mPageZ) * s);
}

void PagedSceneXZNode::getLODPosition(int lod, int& x, int& z, Vector3& local) const
{
    PagedSceneXZ* scene = &Paging::attachedScene(getPagedScene(), "PagedSceneXZNode::getLODPosition");
    double wx = 0.0, wy = 0.0, wz = 0.0;
    getWorldPositionHP(wx, wy, wz);
    scene->convertWorldToPagePosition(wx, wy, wz, lod, x, z, local);
}

Vector3 PagedSceneXZNode::getRenderOffset(const Camera& camera) const
{
    const SceneNode* owner = camera.getOwner();
    if (!owner)
        return Vector3();
    const PagedSceneXZNode* cameraNode = topmost(owner);
    // Page sizes come from the camera's scene first, and from the node's own scene only when the
    // camera's is not a PagedSceneXZ; with neither, the offset is zero.
    const PagedSceneXZ* scene = dynamic_cast<const PagedSceneXZ*>(owner->getScene());
    if (!scene)
        scene = getPagedScene();
    if (!scene)
        return Vector3();
    int cx = 0, cz = 0, cl = 0;
    if (cameraNode)
        cameraNode->getPage(cx, cz, cl);
    int nx = 0, nz = 0, nl = 0;
    getPage(nx, nz, nl);
    const double sc = scene->getPageSize(cl);
    const double sn = scene->getPageSize(nl);
    // With pages of 100, a node on page 1 and a camera on page 4 along x give -300. Heights have
    // no page, so y needs no shift.
    return Vector3(float(double(nx) * sn - double(cx) * sc), 0.0f, float(double(nz) * sn - double(cz) * sc));
}

void PagedSceneXZNode::getRenderBounds(const Camera& camera, AABB& out) const
{
    // The offset is passed as a function, so it is worked out only for a camera that has an owner.
    Paging::renderBounds(*this, camera, [&] { return getRenderOffset(camera); }, out);
}

void PagedSceneXZNode::getRenderMatrix(const Camera& camera, Matrix& out) const
{
    Paging::renderMatrix(*this, camera, [&] { return getRenderOffset(camera); }, out);
}

// PagedSceneXZ

PagedSceneXZ::PagedSceneXZ() { listenToFrames(); }

// The callbacks are shared with the original through their reference pointers, and the record of
// loaded pages is copied without running any callback.
PagedSceneXZ::PagedSceneXZ(const PagedSceneXZ& other)
    : Scene(other), mInitialized(other.mInitialized), mPageSize(other.mPageSize),
      mLODChildPages(other.mLODChildPages), mMaxLOD(other.mMaxLOD), mPageLoadingRange(other.mPageLoadingRange),
      mUpdateByCamera(other.mUpdateByCamera), mCenterPageX(other.mCenterPageX), mCenterPageZ(other.mCenterPageZ),
      mCallbacks(other.mCallbacks), mLoadedPages(other.mLoadedPages)
{
    // Mended: a copy used to share the original's frame listener, so destroying the copy took
    // the original off the frame messages; every scene now listens for itself.
    listenToFrames();
}

PagedSceneXZ& PagedSceneXZ::operator=(const PagedSceneXZ& other)
{
    if (this == &other)
        return *this;
    Scene::operator=(other);
    // mFrameListener is not assigned: the present one is bound to this scene and keeps calling its
    // onFrame.
    mInitialized = other.mInitialized;
    mPageSize = other.mPageSize;
    mLODChildPages = other.mLODChildPages;
    mMaxLOD = other.mMaxLOD;
    mPageLoadingRange = other.mPageLoadingRange;
    mUpdateByCamera = other.mUpdateByCamera;
    mCenterPageX = other.mCenterPageX;
    mCenterPageZ = other.mCenterPageZ;
    mCallbacks = other.mCallbacks;
    mLoadedPages = other.mLoadedPages;
    return *this;
}

PagedSceneXZ::~PagedSceneXZ()
{
    stopListening();
    mLoadedPages.clear();
    mCallbacks.clear();
    mFrameListener = nullptr;
}

void PagedSceneXZ::listenToFrames()
{
    Paging::listenToFrames(this, &PagedSceneXZ::onFrame, mFrameListener);
}

void PagedSceneXZ::stopListening() { Paging::stopListening(mFrameListener); }

Scene* PagedSceneXZ::factory() { return new PagedSceneXZ(); }

std::string PagedSceneXZ::makeKey(int lod, int x, int z)
{
    using ZylEngine::Tools::IntToString;
    // The commas keep the numbers apart: pages 1, 12 and 11, 2 would otherwise run together into
    // the same text.
    return IntToString(lod) + "," + IntToString(x) + "," + IntToString(z);
}

void PagedSceneXZ::intitialize(float pageSize, int lodChildPages, int maxLOD, int pageLoadingRange, bool updateByCamera)
{
    // Nothing is loaded or unloaded here, and mLoadedPages stays as it is; the next page update
    // compares the pages wanted under the new settings against that record.
    mPageSize = pageSize;
    mLODChildPages = lodChildPages;
    mMaxLOD = maxLOD;
    mPageLoadingRange = pageLoadingRange;
    mUpdateByCamera = updateByCamera;
    mInitialized = true;
}

float PagedSceneXZ::getPageSize(int lod) const { return Paging::pageSize(mPageSize, mLODChildPages, lod); }

Vector3 PagedSceneXZ::getPageOffset(int x, int z, int lod) const
{
    const float s = getPageSize(lod);
    return Vector3(float(x) * s, 0.0f, float(z) * s);
}

void PagedSceneXZ::convertPageToWorldPosition(int lod, int x, int z, const Vector3& local, double& wx, double& wy,
                                              double& wz) const
{
    const float s = getPageSize(lod);
    wx = double(local.x) + double(float(x) * s);
    wy = double(local.y);
    wz = double(local.z) + double(float(z) * s);
}

void PagedSceneXZ::convertWorldToPagePosition(double wx, double wy, double wz, int lod, int& x, int& z,
                                              Vector3& local) const
{
    const float s = getPageSize(lod);
    Paging::worldToPage(wx, s, x, local.x);
    local.y = float(wy);
    Paging::worldToPage(wz, s, z, local.z);
}

SceneNode* PagedSceneXZ::createSceneNode()
{
    if (!mInitialized)
        throw ZylEngine::Exception(
            "ERROR: PagedSceneXZ::createSceneNode called on uninitialized PagedScene class instance.");
    return new PagedSceneXZNode();
}

template <typename F> void PagedSceneXZ::forEachCameraPage(F&& visit) const
{
    // Level count and range go in by reference, so the loops read them live: a callback that calls
    // intitialize changes the rest of the walk.
    Paging::forEachCameraNode<PagedSceneXZNode>(
        *this, [&](const PagedSceneXZNode& node) { forEachPageAround(node, mMaxLOD, mPageLoadingRange, visit); });
}

void PagedSceneXZ::updatePageListsByCamera()
{
    PageMap required;
    Paging::forEachCameraNode<PagedSceneXZNode>(*this, [&](const PagedSceneXZNode& node) {
        int px = 0, pz = 0, pl = 0;
        node.getPage(px, pz, pl);
        Paging::logEvent("RUnning updatePageListsByCamera.  Adding pages for camera at " +
                         ZylEngine::Tools::IntToString(px) + ", " + ZylEngine::Tools::IntToString(pz));
        // Only level 0 cameras are accepted. The throw comes before setLoadedPages, so no callback
        // has run and the page record is unchanged.
        if (pl != 0)
            throw ZylEngine::Exception(
                "*** ERROR: Error in PagedSceneXZ::updatePageLists.  Camera SceneNode not in LOD 0.");
        forEachPageAround(node, mMaxLOD, mPageLoadingRange, [&](int lod, int x, int z) {
            required[makeKey(lod, x, z)] = PagedSceneXZID{lod, x, z};
        });
    });
    // Not forced, so pages that were loaded and are still wanted get no callback.
    setLoadedPages(required, false);
}

void PagedSceneXZ::setCenterPage(int x, int z, bool force)
{
    using ZylEngine::Tools::IntToString;
    // With force the same centre can be set again, which unloads and reloads all its pages.
    if (x == mCenterPageX && z == mCenterPageZ && !force)
        return;
    Paging::logEvent("Setting Center Page to " + IntToString(x) + ", " + IntToString(z) + " (From: " +
                     IntToString(mCenterPageX) + ", " + IntToString(mCenterPageZ) + ")");
    // Stored before any callback runs, so a callback that sets the same centre again without force
    // returns at once.
    mCenterPageX = x;
    mCenterPageZ = z;
    const float s0 = getPageSize(0);
    // The point at local 0 on the level 0 page stands for the centre on every level; the loop
    // looks up which page of each level it falls on.
    const double wx = double(float(x) * s0);
    const double wz = double(float(z) * s0);
    PageMap required;
    for (int lod = 0; lod < mMaxLOD; ++lod) {
        int cx = 0, cz = 0;
        Vector3 local;
        convertWorldToPagePosition(wx, 0.0, wz, lod, cx, cz, local);
        for (int i = -mPageLoadingRange; i <= mPageLoadingRange; ++i)
            for (int j = -mPageLoadingRange; j <= mPageLoadingRange; ++j)
                required[makeKey(lod, cx + i, cz + j)] = PagedSceneXZID{lod, cx + i, cz + j};
    }
    setLoadedPages(required, force);
}

void PagedSceneXZ::setLoadedPages(const PageMap& required, bool force)
{
    using ZylEngine::Tools::IntToString;
    // Without force only the differences count: loaded A and B with required B and C unloads A and
    // loads C. With force, A and B are unloaded, then B and C loaded. Both lists are complete
    // before the first callback, so callbacks cannot alter them.
    std::vector<PagedSceneXZID> toUnload;
    std::vector<std::string> unloadKeys;
    for (const auto& [key, id] : mLoadedPages)
        if (force || !required.count(key)) {
            toUnload.push_back(id);
            unloadKeys.push_back(key);
        }
    std::vector<PagedSceneXZID> toLoad;
    std::vector<std::string> loadKeys;
    for (const auto& [key, id] : required)
        if (force || !mLoadedPages.count(key)) {
            toLoad.push_back(id);
            loadKeys.push_back(key);
        }
    // The list may change while a callback runs; walk a copy that keeps each one alive.
    const CallbackList callbacks = mCallbacks;
    // All unloads go out before the first load, so a forced page is released before it is loaded
    // again.
    for (size_t n = 0; n < toUnload.size(); ++n)
        for (const auto& callback : callbacks) {
            Paging::logEvent("Unloading Page: " + unloadKeys[n]);
            callback->onUnloadPage(*this, toUnload[n].x, toUnload[n].z, toUnload[n].lod);
        }
    for (size_t n = 0; n < toLoad.size(); ++n)
        for (const auto& callback : callbacks) {
            Paging::logEvent("Loading Page: " + loadKeys[n]);
            callback->onLoadPage(*this, toLoad[n].x, toLoad[n].z, toLoad[n].lod);
        }
    const std::string dashes(44, '-');
    Paging::logEvent(dashes);
    Paging::logEvent("Required Page List");
    Paging::logEvent(dashes);
    for (const auto& [key, id] : required)
        Paging::logEvent("   PageID: " + key + ", LOD: " + IntToString(id.lod) + ", X: " + IntToString(id.x) +
                         ", Z: " + IntToString(id.z));
    Paging::logEvent(dashes);
    mLoadedPages = required;
}

void PagedSceneXZ::onFrame(const std::string&, const ZylEngine::Tools::ValueMap&)
{
    // Before intitialize there is no page geometry: paging waits for it.
    if (!mUpdateByCamera || !mInitialized)
        return;
    // Not reached while camera updating is off, so the page marks stay set and are acted on at the
    // first frame after it is turned on.
    const bool changed = Paging::camerasChangedPage<PagedSceneXZNode>(*this);
    if (!changed)
        return;
    Paging::logEvent("Camera changed pages.  Updating Scene Pages.");
    updatePageListsByCamera();
}

void PagedSceneXZ::addCallback(PagedSceneXZCallback* callback, bool loadPages)
{
    RefPointer<PagedSceneXZCallback> held(callback);
    mCallbacks.push_back(held);
    if (!loadPages || !mInitialized)
        return;
    // Uses the pages around the present cameras, not a centre given to setCenterPage, and tells
    // only the new callback.
    forEachCameraPage([&](int lod, int x, int z) { held->onLoadPage(*this, x, z, lod); });
}

void PagedSceneXZ::removeCallback(PagedSceneXZCallback* callback, bool unloadPages)
{
    // Keeps the callback alive for the unload calls after the list has let go of it.
    RefPointer<PagedSceneXZCallback> held(callback);
    Paging::eraseCallback(mCallbacks, callback);
    if (!unloadPages || !mInitialized)
        return;
    forEachCameraPage([&](int lod, int x, int z) { held->onUnloadPage(*this, x, z, lod); });
}

void PagedSceneXZ::removeSceneNodesOnPage(int x, int z, int lod)
{
    // Height plays no part: a node goes when its root's x, z and level all match.
    Paging::eraseNodes<PagedSceneXZNode>(mSceneNodes, [&](const PagedSceneXZNode& node) {
        int nx = 0, nz = 0, nl = 0;
        node.getPage(nx, nz, nl);
        return nx == x && nz == z && nl == lod;
    });
}

} // namespace ZylGraphics
