/*
 * Splits a scene into cubic pages along x, y and z on several levels of detail, and tells
 * callbacks which pages to load and unload as cameras move. A node keeps a page index plus a
 * position local to that page, and moving a root node can shift it to another page and mark the
 * change. The frame handler collects and clears the marks of the camera nodes; if one was set, it
 * compares the pages now wanted with those recorded as loaded. For drawing, nodes are offset by
 * the distance between their page and the camera's.
 */
#include "ZylGraphics/Scene/PagedSceneXYZ.h"

#include "PagedScenes.h"
#include "PagingMath.h"
#include "ZylEngine/Core.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Services/MessageService.h"
#include "ZylEngine/Tools/StringTools.h"
#include "ZylGraphics/Scene/Camera.h"

namespace ZylGraphics {

using ZylEngine::Math::AABB;
using ZylEngine::Math::Matrix;
using ZylEngine::Math::Vector3;
using ZylEngine::Tools::RefPointer;

namespace {
const PagedSceneXYZNode* topmost(const SceneNode* node) { return Paging::topmost<PagedSceneXYZNode>(node); }

/// Calls visit(lod, x, y, z) for the pages within range of the node on every level below maxLOD.
template <class Visit>
void forEachPageAround(const PagedSceneXYZNode& node, const int& maxLOD, const int& range, Visit&& visit)
{
    // Each level adds (2 * range + 1) cubed pages: range 1 with maxLOD 2 gives 27 per level, 54
    // visits in all. A negative range or a maxLOD of 0 gives none.
    for (int lod = 0; lod < maxLOD; ++lod) {
        int x = 0, y = 0, z = 0;
        Vector3 local;
        node.getLODPosition(lod, x, y, z, local);
        for (int i = -range; i <= range; ++i)
            for (int j = -range; j <= range; ++j)
                for (int k = -range; k <= range; ++k)
                    visit(lod, x + i, y + j, z + k);
    }
}
} // namespace

// PagedSceneXYZNode

PagedSceneXYZNode::PagedSceneXYZNode() = default;

PagedSceneXYZ* PagedSceneXYZNode::getPagedScene() const { return dynamic_cast<PagedSceneXYZ*>(getScene()); }

// Leaves the local position and mPageChanged alone, so placing a node here does not by itself make
// onFrame update the pages.
void PagedSceneXYZNode::setPage(int x, int y, int z, int lod)
{
    mPageX = x;
    mPageY = y;
    mPageZ = z;
    mLOD = lod;
    flagBoundsDirty();
    flagMatrixDirty();
}

void PagedSceneXYZNode::getPage(int& x, int& y, int& z, int& lod) const
{
    // The page of a tree is the one its root holds; this node's own values serve only when the
    // root is not a PagedSceneXYZNode.
    const PagedSceneXYZNode* top = topmost(this);
    if (!top)
        top = this;
    x = top->mPageX;
    y = top->mPageY;
    z = top->mPageZ;
    lod = top->mLOD;
}

void PagedSceneXYZNode::setPosition(const Vector3& position)
{
    // Stored raw first because this is final for a child, and for a node outside a paged scene,
    // where there is no page size to normalise by.
    mTransform.setPosition(position);
    flagBoundsDirty();
    flagMatrixDirty();
    PagedSceneXYZ* scene = getPagedScene();
    if (getParentSceneNode() || !scene)
        return;
    const float s = scene->getPageSize(mLOD);
    Vector3 p = position;
    bool changed = Paging::normaliseAxis(p.x, mPageX, s, "PagedSceneXYZNode::setPosition");
    // The call stands left of the || so that it runs even when x already changed; the other way
    // round, short-circuiting would leave this axis unnormalised.
    changed = Paging::normaliseAxis(p.y, mPageY, s, "PagedSceneXYZNode::setPosition") || changed;
    changed = Paging::normaliseAxis(p.z, mPageZ, s, "PagedSceneXYZNode::setPosition") || changed;
    if (changed)
        mPageChanged = true;
    mTransform.setPosition(p);
    flagBoundsDirty();
    flagMatrixDirty();
}

void PagedSceneXYZNode::translate(const Vector3& offset)
{
    // A child moves within its parent's space and skips the paging; only a root can cross into
    // another page.
    if (getParentSceneNode()) {
        mTransform.translate(offset);
        flagBoundsDirty();
        flagMatrixDirty();
        return;
    }
    setPosition(getPosition() + offset);
}

void PagedSceneXYZNode::setMatrix(const Matrix& matrix)
{
    mTransform.setMatrix(matrix);
    flagBoundsDirty();
    flagMatrixDirty();
    setPosition(matrix.getPosition());
}

Vector3 PagedSceneXYZNode::getWorldPosition() const
{
    PagedSceneXYZ* scene = &Paging::attachedScene(getPagedScene(), "PagedSceneXYZNode::getWorldPosition");
    const float s = scene->getPageSize(mLOD);
    const Vector3& p = getPosition();
    // Summed in double and rounded to float last: page 3 of size 100 with local 25 gives 325.
    // getWorldPositionHP skips that final rounding.
    return Vector3(float(double(p.x) + double(float(mPageX) * s)), float(double(p.y) + double(float(mPageY) * s)),
                   float(double(p.z) + double(float(mPageZ) * s)));
}

void PagedSceneXYZNode::getWorldPositionHP(double& x, double& y, double& z) const
{
    PagedSceneXYZ* scene = &Paging::attachedScene(getPagedScene(), "PagedSceneXYZNode::getWorldPositionHP");
    const float s = scene->getPageSize(mLOD);
    const Vector3& p = getPosition();
    x = double(p.x) + double(float(mPageX) * s);
    y = double(p.y) + double(float(mPageY) * s);
    z = double(p.z) + double(float(mPageZ) * s);
}

void PagedSceneXYZNode::getLODPosition(int lod, int& x, int& y, int& z, Vector3& local) const
{
    PagedSceneXYZ* scene = &Paging::attachedScene(getPagedScene(), "PagedSceneXYZNode::getLODPosition");
    double wx = 0.0, wy = 0.0, wz = 0.0;
    // World coordinates link the levels: the position goes from the node's own page to world, then
    // to the grid of the requested level, in double on the way.
    getWorldPositionHP(wx, wy, wz);
    scene->convertWorldToPagePosition(wx, wy, wz, lod, x, y, z, local);
}

Vector3 PagedSceneXYZNode::getRenderOffset(const Camera& camera) const
{
    const SceneNode* owner = camera.getOwner();
    if (!owner)
        return Vector3();
    const PagedSceneXYZNode* cameraNode = topmost(owner);
    const PagedSceneXYZ* scene = dynamic_cast<const PagedSceneXYZ*>(owner->getScene());
    if (!scene)
        scene = getPagedScene();
    if (!scene)
        return Vector3();
    // These zeros stand when the camera's root is not a paged node, which then counts as being on
    // page 0, 0, 0 of level 0.
    int cx = 0, cy = 0, cz = 0, cl = 0;
    if (cameraNode)
        cameraNode->getPage(cx, cy, cz, cl);
    int nx = 0, ny = 0, nz = 0, nl = 0;
    getPage(nx, ny, nz, nl);
    const double sc = scene->getPageSize(cl);
    const double sn = scene->getPageSize(nl);
    // Subtracting the page origins in double before narrowing keeps precision far from the world
    // origin. With pages of 100, a node on page 5 and a camera on page 3 give 200. Each side uses
    // the page size of its own level.
    return Vector3(float(double(nx) * sn - double(cx) * sc), float(double(ny) * sn - double(cy) * sc),
                   float(double(nz) * sn - double(cz) * sc));
}

void PagedSceneXYZNode::getRenderBounds(const Camera& camera, AABB& out) const
{
    Paging::renderBounds(*this, camera, [&] { return getRenderOffset(camera); }, out);
}

void PagedSceneXYZNode::getRenderMatrix(const Camera& camera, Matrix& out) const
{
    Paging::renderMatrix(*this, camera, [&] { return getRenderOffset(camera); }, out);
}

// PagedSceneXYZ

PagedSceneXYZ::PagedSceneXYZ() { listenToFrames(); }

PagedSceneXYZ::PagedSceneXYZ(const PagedSceneXYZ& other)
    : Scene(other), mInitialized(other.mInitialized), mPageSize(other.mPageSize),
      mLODChildPages(other.mLODChildPages), mMaxLOD(other.mMaxLOD), mPageLoadingRange(other.mPageLoadingRange),
      mCallbacks(other.mCallbacks), mLoadedPages(other.mLoadedPages)
{
    // Mended: a copy gets a listener of its own instead of sharing (and, when destroyed,
    // removing) the original's.
    listenToFrames();
}

PagedSceneXYZ& PagedSceneXYZ::operator=(const PagedSceneXYZ& other)
{
    if (this == &other)
        return *this;
    Scene::operator=(other);
    mInitialized = other.mInitialized;
    mPageSize = other.mPageSize;
    mLODChildPages = other.mLODChildPages;
    mMaxLOD = other.mMaxLOD;
    mPageLoadingRange = other.mPageLoadingRange;
    mCallbacks = other.mCallbacks;
    mLoadedPages = other.mLoadedPages;
    return *this;
}

PagedSceneXYZ::~PagedSceneXYZ()
{
    // The listener points back to this scene, so it comes off the frame messages before the
    // members its handler uses are cleared.
    stopListening();
    mLoadedPages.clear();
    mCallbacks.clear();
    mFrameListener = nullptr;
}

void PagedSceneXYZ::listenToFrames()
{
    Paging::listenToFrames(this, &PagedSceneXYZ::onFrame, mFrameListener);
}

void PagedSceneXYZ::stopListening() { Paging::stopListening(mFrameListener); }

Scene* PagedSceneXYZ::factory() { return new PagedSceneXYZ(); }

std::string PagedSceneXYZ::makeKey(int lod, int x, int y, int z)
{
    using ZylEngine::Tools::IntToString;
    return IntToString(lod) + "," + IntToString(x) + "," + IntToString(y) + "," + IntToString(z);
}

void PagedSceneXYZ::intitialize(float pageSize, int lodChildPages, int maxLOD, int pageLoadingRange)
{
    mPageSize = pageSize;
    mLODChildPages = lodChildPages;
    mMaxLOD = maxLOD;
    mPageLoadingRange = pageLoadingRange;
    mInitialized = true;
}

float PagedSceneXYZ::getPageSize(int lod) const { return Paging::pageSize(mPageSize, mLODChildPages, lod); }

Vector3 PagedSceneXYZ::getPageOffset(int x, int y, int z, int lod) const
{
    const float s = getPageSize(lod);
    return Vector3(float(x) * s, float(y) * s, float(z) * s);
}

void PagedSceneXYZ::convertPageToWorldPosition(int lod, int x, int y, int z, const Vector3& local, double& wx,
                                               double& wy, double& wz) const
{
    const float s = getPageSize(lod);
    // Negative pages work the same way: page -2 of size 100 with local 30 is world -170.
    wx = double(local.x) + double(float(x) * s);
    wy = double(local.y) + double(float(y) * s);
    wz = double(local.z) + double(float(z) * s);
}

void PagedSceneXYZ::convertWorldToPagePosition(double wx, double wy, double wz, int lod, int& x, int& y, int& z,
                                               Vector3& local) const
{
    const float s = getPageSize(lod);
    Paging::worldToPage(wx, s, x, local.x);
    Paging::worldToPage(wy, s, y, local.y);
    Paging::worldToPage(wz, s, z, local.z);
}

SceneNode* PagedSceneXYZ::createSceneNode()
{
    if (!mInitialized)
        throw ZylEngine::Exception(
            "ERROR: PagedSceneXYZ::createSceneNode called on uninitialized PagedScene class instance.");
    return new PagedSceneXYZNode();
}

template <typename F> void PagedSceneXYZ::forEachCameraPage(F&& visit) const
{
    // A copy, so the range stays fixed during the walk even if a callback calls intitialize;
    // mMaxLOD goes by reference and is read afresh at each level.
    const int r = mPageLoadingRange;
    Paging::forEachCameraNode<PagedSceneXYZNode>(
        *this, [&](const PagedSceneXYZNode& node) { forEachPageAround(node, mMaxLOD, r, visit); });
}

void PagedSceneXYZ::updatePageLists()
{
    using ZylEngine::Tools::IntToString;
    // Keyed by page, so a page in range of several cameras is requested once.
    PageMap required;
    const int r = mPageLoadingRange;
    Paging::forEachCameraNode<PagedSceneXYZNode>(*this, [&](const PagedSceneXYZNode& node) {
        int px = 0, py = 0, pz = 0, pl = 0;
        node.getPage(px, py, pz, pl);
        if (pl != 0)
            throw ZylEngine::Exception(
                "*** ERROR: Error in PagedSceneXYZ::updatePageLists.  Camera SceneNode not in LOD 0.");
        forEachPageAround(node, mMaxLOD, r, [&](int lod, int x, int y, int z) {
            required[makeKey(lod, x, y, z)] = PagedSceneXYZID{lod, x, y, z};
        });
    });
    std::vector<std::pair<std::string, PagedSceneXYZID>> toUnload, toLoad;
    for (const auto& entry : mLoadedPages)
        if (!required.count(entry.first))
            toUnload.push_back(entry);
    for (const auto& entry : required)
        if (!mLoadedPages.count(entry.first))
            toLoad.push_back(entry);
    // A callback may add or remove callbacks while it runs; the copy keeps this iteration valid
    // and the objects alive.
    const CallbackList callbacks = mCallbacks;
    for (const auto& [key, id] : toUnload)
        for (const auto& callback : callbacks) {
            Paging::logEvent("Unloading Page: " + key);
            callback->onUnloadPage(*this, id.x, id.y, id.z, id.lod);
        }
    for (const auto& [key, id] : toLoad)
        for (const auto& callback : callbacks) {
            Paging::logEvent("Loading Page: " + key);
            callback->onLoadPage(*this, id.x, id.y, id.z, id.lod);
        }
    const std::string dashes(39, '-');
    Paging::logEvent(dashes);
    Paging::logEvent("New Loaded Page List: ");
    for (const auto& entry : required)
        Paging::logEvent(entry.first);
    Paging::logEvent(dashes);
    // Recorded last: until here mLoadedPages is still the former set, and an exception from a
    // callback leaves it so.
    mLoadedPages = required;
}

void PagedSceneXYZ::onFrame(const std::string&, const ZylEngine::Tools::ValueMap&)
{
    // Before intitialize there is no page geometry: paging waits for it.
    if (!mInitialized)
        return;
    // Asking also clears the marks, so one page change leads to one update. The check above comes
    // first, which keeps marks made before intitialize until paging can act on them.
    const bool changed = Paging::camerasChangedPage<PagedSceneXYZNode>(*this);
    if (changed)
        updatePageLists();
}

void PagedSceneXYZ::addCallback(PagedSceneXYZCallback* callback, bool loadPages)
{
    RefPointer<PagedSceneXYZCallback> held(callback);
    mCallbacks.push_back(held);
    if (!loadPages || !mInitialized)
        return;
    // Only the new callback is told, about pages worked out from the present cameras rather than
    // from mLoadedPages. The visitor gets the level first, while the callback takes it last.
    forEachCameraPage([&](int lod, int x, int y, int z) { held->onLoadPage(*this, x, y, z, lod); });
}

void PagedSceneXYZ::removeCallback(PagedSceneXYZCallback* callback, bool unloadPages)
{
    // Holds the callback for the unload calls below, since eraseCallback drops the list's
    // references. That removes each matching entry, so a callback added twice is gone entirely.
    RefPointer<PagedSceneXYZCallback> held(callback);
    Paging::eraseCallback(mCallbacks, callback);
    if (!unloadPages || !mInitialized)
        return;
    forEachCameraPage([&](int lod, int x, int y, int z) { held->onUnloadPage(*this, x, y, z, lod); });
}

void PagedSceneXYZ::removeSceneNodesOnPage(int x, int y, int z, int lod)
{
    // getPage answers with the root's page, so a child node is judged by its root. The level must
    // match too, and nodes of other types stay.
    Paging::eraseNodes<PagedSceneXYZNode>(mSceneNodes, [&](const PagedSceneXYZNode& node) {
        int nx = 0, ny = 0, nz = 0, nl = 0;
        node.getPage(nx, ny, nz, nl);
        return nx == x && ny == y && nz == z && nl == lod;
    });
}

} // namespace ZylGraphics
