/*
 * Keeps a square of terrain pages loaded around a centre page, at two levels of detail, and maps
 * positions between page and world coordinates. Each update takes the controlled object's page to
 * setCenterPage, which drops pages out of range, starts loading tasks for new ones and shifts
 * every page node so that the centre page's corner lies at the scene origin. mPages, keyed by
 * level, x and z, is the shared state: object placement, ray tests and unloading all look pages up
 * there. A page enters the map before its task has finished, so code that reads its geometry must
 * first ask the task whether it is complete.
 */
#include "Serkala/Client/PagedClientSimulationScene.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "Serkala/Client/CameraManager.h"
#include "Serkala/Client/TerrainPageLoadingTask.h"
#include "Serkala/ClientSimulationService.h"
#include "Serkala/SimulationObjectInstance.h"
#include "Serkala/SimulationPosition.h"
#include "../SimulationLog.h"
#include "ZylEngine/Core.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Math/MathFunctions.h"
#include "ZylEngine/Math/Matrix.h"
#include "ZylEngine/Math/PagedPosition.h"
#include "ZylEngine/Math/Quaternion.h"
#include "ZylEngine/Platform/System.h"
#include "ZylEngine/Services/ResourceManager.h"
#include "ZylEngine/Services/ThreadPool.h"
#include "ZylEngine/Tools/StringTools.h"
#include "ZylGraphics/Shading/Material.h"

namespace Serkala {

using ZylEngine::Math::Vector3;
using ZylEngine::Tools::IntToString;
using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::ValueMap;

namespace {

// The service must be registered under this name before the first call. The cast to a reference
// throws std::bad_cast when the service has another type, so callers need no null check.
ZylEngine::Services::ResourceManager& resources()
{
    return dynamic_cast<ZylEngine::Services::ResourceManager&>(*ZylEngine::Core::Get().getService("ResourceManager"));
}

/// The map under key, or an empty one when the key is absent; a value that is not a map throws.
ValueMap subMap(const ValueMap& settings, const std::string& key)
{
    auto it = settings.find(key);
    if (it == settings.end())
        return ValueMap();
    return it->second.getMap();
}

/// Whether the ray's path over the X/Z plane meets the square [0, size]² (with a margin).
bool crossesSquare(const ZylEngine::Math::Ray& ray, float size)
{
    // The margin grows with the square, so rounding at the border does not drop a ray that just
    // touches an edge. A size of 100 gives 0.101.
    const float margin = 1e-3f * size + 1e-3f;
    // The span [enter, leave] is the part of the ray still inside every strip tested so far. It
    // starts at 0, so a square lying wholly behind the origin is not met.
    float enter = 0.0f;
    float leave = FLT_MAX;
    const float origin[2] = {ray.origin.x, ray.origin.z};
    const float direction[2] = {ray.direction.x, ray.direction.z};
    for (int axis = 0; axis < 2; ++axis) {
        const float low = -margin;
        const float high = size + margin;
        // A ray parallel to this strip never crosses its borders. It is inside for its whole
        // length or not at all, and the division below would be by zero.
        if (direction[axis] == 0.0f) {
            if (origin[axis] < low || origin[axis] > high)
                return false;
            continue;
        }
        float t0 = (low - origin[axis]) / direction[axis];
        float t1 = (high - origin[axis]) / direction[axis];
        if (t0 > t1)
            std::swap(t0, t1);
        // Example with size 100, direction (1, 1) and origin (-50, 50): x gives 49.899 to 150.101
        // and z gives -50.101 to 50.101, so the spans overlap and the square is met. With origin z
        // at 60, z ends at 40.101, before x begins, and the ray misses.
        enter = std::max(enter, t0);
        leave = std::min(leave, t1);
        if (enter > leave)
            return false;
    }
    return true;
}

std::string pageKeyText(int lod, int x, int z)
{
    return "Lod: " + IntToString(lod) + ", X: " + IntToString(x) + ", Z: " + IntToString(z);
}

} // namespace

// The caller takes ownership of the new scene. The pointer loses its type here, so it has to be
// cast back to PagedClientSimulationScene before it is cast to any base class.
void* PagedClientSimulationScene::factory(const ValueMap& settings)
{
    return new PagedClientSimulationScene(settings);
}

// Reads the page layout and terrain path from the settings, then builds the lit graphics scene,
// the sky and the camera manager. No page is loaded here; that waits for the first call that
// changes the centre page.
PagedClientSimulationScene::PagedClientSimulationScene(const ValueMap& settings)
{
    const ValueMap sceneValues = subMap(settings, "scene-values");
    mPageSize = static_cast<float>(ZylEngine::Tools::getValueFromMap(sceneValues, "page-size").getAsInteger());
    mChildPages = ZylEngine::Tools::getValueFromMap(sceneValues, "child-pages").getAsInteger();
    // With two levels and a range of one, setCenterPage wants 3 x 3 pages per level, 18 in all.
    mLODCount = 2;
    mPageRange = 1;

    const ValueMap geometry = subMap(settings, "scene-geometry");
    // The terrain entry is optional: without it the path keeps its initial value. When it is
    // present it has to be a map.
    auto terrain = geometry.find("terrain");
    if (terrain != geometry.end())
        mTerrainResourcePath =
            ZylEngine::Tools::getValueFromMap(terrain->second.getMap(), "resource-path").getAsString();

    mGraphicsScene = new ZylGraphics::Scene();
    ZylGraphics::SceneEnvironmentSettings* environment = mGraphicsScene->getEnvironmentSettings();
    environment->globalLightAmbient = ZylEngine::Math::Color(0.25f, 0.5f, 0.7f, 0.0f) * 0.8f;
    environment->globalLightDiffuse = ZylEngine::Math::Color(1.1f, 0.9f, 0.6f, 1.0f) * 0.8f;
    environment->globalLightDirection = Vector3(1.0f, -1.0f, 1.0f).normalizedCopy();
    environment->fogColor = ZylEngine::Math::Color(0.5f, 0.75f, 1.0f, 1.0f);
    environment->fogDistance = 100000.0f;
    environment->waterFogColor = ZylEngine::Math::Color(0.0f, 0.4f, 0.6f, 0.0f);
    environment->waterFogDistance = 10.0f;

    // A texture already registered under the id is reused. When the lookup throws, an empty one is
    // created under the same id, so later lookups by name find it.
    for (const char* id : {"SceneReraction", "SceneReflection"}) {
        try {
            resources().getResource("Texture", id, true, false, ZylEngine::Base::TaskPriorityAverage);
        } catch (const ZylEngine::Exception&) {
            resources().createResource("Texture", id);
        }
    }

    mSkySphere = new ZylGraphics::SpherePrimitive();
    mSkySphere->build(10000.0f, 32, 16, 2, 3, true, 0.0f, 1.0f, 0.0f, 1.0f, ZylEngine::Math::Color(1, 1, 1, 1),
                      Vector3(0, 0, 0), ZylEngine::Math::Quaternion());
    RefPointer<ZylGraphics::Material> sky(new ZylGraphics::Material());
    sky->setShader("shaders/sky.shader");
    sky->setColor("color0", ZylEngine::Math::Color(0.8f, 0.8f, 0.9f, 1.0f));
    sky->setColor("color1", ZylEngine::Math::Color(0.0f, 0.55f, 0.85f, 1.0f));
    sky->setColor("color2", ZylEngine::Math::Color(0.0f, 0.12f, 0.52f, 1.0f));
    mSkySphere->setMaterial(sky.get());
    mSkySceneNode = mGraphicsScene->createSceneNode();
    mSkySceneNode->addRenderable(mSkySphere.get());
    // The sky is tilted by five degrees about the X axis through its node, so the sphere's own
    // vertices stay as built.
    ZylEngine::Math::Quaternion tilt;
    tilt.setRotationX(ZylEngine::Math::degToRad(5.0f));
    mSkySceneNode->setOrientation(tilt);
    mGraphicsScene->addSceneNode(mSkySceneNode.get());

    // Created last because it receives this scene while the constructor is still running; by now
    // the graphics scene and the sky node exist.
    mCameraManager = new CameraManager(*this);
}

PagedClientSimulationScene::~PagedClientSimulationScene()
{
    // Loads still running finish into nodes nobody shows; their textures are not fetched.
    for (auto& [key, page] : mPages)
        if (page->mLoadingTask)
            page->mLoadingTask->cancel();
}

// Makes the instance's page the centre. Without an instance the centre and the loaded pages stay
// as they are. setCenterPage reads the page numbers as those of level 0.
void PagedClientSimulationScene::notifyControlledCharacter(SimulationObjectInstance* instance)
{
    if (!instance)
        return;
    const SimulationPosition& position = instance->getPosition();
    setCenterPage(position.getPageX(), position.getPageZ());
}

void PagedClientSimulationScene::onControlledObjectMoved(SimulationObjectInstance* instance)
{
    notifyControlledCharacter(instance);
}

// Runs on every update, but costs little: setCenterPage returns at once while the object stays on
// the same page.
void PagedClientSimulationScene::onUpdate(float, SimulationObjectInstance* controlledObject)
{
    notifyControlledCharacter(controlledObject);
}

// The edge length of a page grows by the factor mChildPages with each level. For a page size of
// 512 and 4 child pages, level 0 gives 512 and level 1 gives 2048. TerrainPageLoadingTask uses the
// same formula, and the two must agree or the terrain will not fit its page.
float PagedClientSimulationScene::getLODPageSize(int lod) const
{
    return static_cast<float>(static_cast<double>(mPageSize) * std::pow(static_cast<double>(mChildPages), lod));
}

// A page's origin is its index times the page size, and the local position is added to it in
// double. With size 512, page 3 and local x 10 give 1546. Height is not paged and passes through
// unchanged.
void PagedClientSimulationScene::convertPageToWorldPosition(int lod, int pageX, int pageZ, const Vector3& local,
                                                            double& worldX, double& worldY, double& worldZ) const
{
    const float size = getLODPageSize(lod);
    worldX = static_cast<double>(local.x) + static_cast<double>(static_cast<float>(pageX) * size);
    worldY = local.y;
    worldZ = static_cast<double>(local.z) + static_cast<double>(static_cast<float>(pageZ) * size);
}

// The way back from convertPageToWorldPosition for the given level. X and Z are each split into a
// page index and a local rest, while height is only narrowed to float.
void PagedClientSimulationScene::convertWorldToPagePosition(double worldX, double worldY, double worldZ, int lod,
                                                            int& pageX, int& pageZ, Vector3& local) const
{
    const float size = getLODPageSize(lod);
    ZylEngine::Math::splitPageCoordinate(worldX, static_cast<double>(size), size, pageX, local.x);
    ZylEngine::Math::splitPageCoordinate(worldZ, static_cast<double>(size), size, pageZ, local.z);
    local.y = static_cast<float>(worldY);
}

// Moves the loaded area to a new centre. The order matters: old pages go first, with their objects
// deactivated, then new pages are created, then all nodes are placed, and only then are the
// objects of the new centre requested.
void PagedClientSimulationScene::setCenterPage(int pageX, int pageZ)
{
    if (pageX == mCenterPageX && pageZ == mCenterPageZ)
        return;
    mCenterPageX = pageX;
    mCenterPageZ = pageZ;

    // The centre page's corner is taken to world coordinates and split again for each level, which
    // finds the coarser page that contains it.
    double wx = 0.0, wy = 0.0, wz = 0.0;
    convertPageToWorldPosition(0, pageX, pageZ, Vector3(0, 0, 0), wx, wy, wz);
    std::vector<PageKey> wanted;
    for (int lod = 0; lod < mLODCount; ++lod) {
        int px = 0, pz = 0;
        Vector3 local;
        convertWorldToPagePosition(wx, 0.0, wz, lod, px, pz, local);
        for (int dx = -mPageRange; dx <= mPageRange; ++dx)
            for (int dz = -mPageRange; dz <= mPageRange; ++dz)
                wanted.emplace_back(lod, px + dx, pz + dz);
    }
    // The whole wanted set is logged, including pages that are already loaded and will be kept.
    for (const auto& [lod, x, z] : wanted)
        logSimulationEvent("Loading Page: " + pageKeyText(lod, x, z));

    std::vector<std::string> removed;
    for (auto it = mPages.begin(); it != mPages.end();) {
        if (std::find(wanted.begin(), wanted.end(), it->first) != wanted.end()) {
            ++it;
            continue;
        }
        // This plain pointer is good only until the erase below drops the map's reference, so the
        // object ids are collected and the page is unloaded before that.
        ClientSimulationPage* page = it->second.get();
        ZylEngine::Tools::MergeStringLists(removed, page->mSimulationObjectIDs, true, true);
        unloadPage(page);
        // Erasing invalidates the iterator, so the loop goes on from the one returned and has no
        // step of its own in its header.
        it = mPages.erase(it);
    }
    ClientSimulationService* service = getClientSimulationService();
    if (service)
        service->deactivateSimulationObjects(removed);
    // Mended: the pages of earlier moves were built on the worker threads, and the memory they
    // left when freed stayed with those threads' heaps: the resident memory grew by tens of
    // kilobytes with every move of the centre. It is handed back once per move, before the new
    // pages are built.
    ZylEngine::Platform::releaseFreeMemory();

    // Pages in both the old and the new area are kept with their content. A step of one page along
    // X keeps six of the nine level 0 pages and loads three.
    for (const auto& key : wanted) {
        if (mPages.count(key))
            continue;
        const auto& [lod, x, z] = key;
        mPages[key] = loadPage(lod, x, z);
    }

    // All pages are placed again, not just the new ones, because positions are relative to the
    // centre that has just changed. With size 512, 4 child pages and centre x 5, level 0 page 6
    // lands at 3072 - 2560 = 512 and level 1 page 1 at 2048 - 2560 = -512.
    for (const auto& [key, page] : mPages) {
        const auto& [lod, x, z] = key;
        const float extent = getLODPageSize(lod);
        const Vector3 position(static_cast<float>(x) * extent - static_cast<float>(mCenterPageX) * mPageSize, 0.0f,
                               static_cast<float>(z) * extent - static_cast<float>(mCenterPageZ) * mPageSize);
        logSimulationEvent("Setting Page Position.  " + pageKeyText(lod, x, z) +
                           " ---> Position: " + ZylEngine::Tools::Vector3ToString(position));
        page->mSceneNode->setPosition(position);
    }

    if (service) {
        // The request comes after the pages are in mPages, since setSceneNodePosition and
        // notifySimulationObjectInstance look up an object's page there.
        RefPointer<SimulationPosition> center(new SimulationPosition());
        center->setPageX(mCenterPageX);
        center->setPageZ(mCenterPageZ);
        center->setLOD(0);
        center->setSceneID(getSceneID());
        service->requestSceneObjectDigests(*center);
    }
}

// Returns the page at once while its terrain is loaded by a task in the thread pool. The node
// joins the scene still empty and gets its position from setCenterPage; the task fills it in its
// cleanup step.
RefPointer<ClientSimulationPage> PagedClientSimulationScene::loadPage(int lod, int pageX, int pageZ)
{
    RefPointer<ClientSimulationPage> page(new ClientSimulationPage());
    page->mSceneNode = new ZylGraphics::SceneNode();
    mGraphicsScene->addSceneNode(page->mSceneNode.get());
    // The cast gives null when the resource is of another type. The page then stays without
    // terrain and without a task, which intersects and unloadPage both allow for.
    page->mTerrainPage = dynamic_cast<ZylPagedTerrain::TerrainPage*>(resources().createResource("TerrainPage", ""));
    if (page->mTerrainPage) {
        RefPointer<TerrainPageLoadingTask> task(new TerrainPageLoadingTask(
            mGraphicsScene.get(), nullptr, static_cast<int>(mPageSize), mChildPages, mPageRange, mLODCount,
            page->mTerrainPage.get(), page->mSceneNode.get(), pageX, pageZ, lod, mTerrainResourcePath));
        // The page keeps hold of the task so that unloadPage and the destructor can cancel it and
        // intersects can ask whether it is complete.
        page->mLoadingTask = task.get();
        auto& pool =
            dynamic_cast<ZylEngine::Services::ThreadPool&>(*ZylEngine::Core::Get().getService("ThreadPool"));
        pool.addTask(task.get(), ZylEngine::Base::TaskPriorityAverage);
    }
    return page;
}

// Takes the page out of the graphics scene but not out of mPages; the caller erases the map entry
// afterwards.
void PagedClientSimulationScene::unloadPage(ClientSimulationPage* page)
{
    // Mended: a page dropped while its load still ran had the finish step fetch its textures
    // and bake its geometry into a node nobody shows; the load is now cancelled, so it only
    // builds its buffers, and the page leaves the resource manager with its last reference.
    if (page->mLoadingTask && !page->mLoadingTask->getComplete())
        page->mLoadingTask->cancel();
    page->mLoadingTask = nullptr;
    mGraphicsScene->removeSceneNode(page->mSceneNode.get());
}

// Places an object's node inside its page and records its id there. The position is local to the
// page, so the node has to be a child of the page node, which also carries it along when the
// centre moves. If the page is not loaded, the node is detached and its id is on no page's list.
void PagedClientSimulationScene::setSceneNodePosition(const std::string& instanceID, ZylGraphics::SceneNode* node,
                                                      const SimulationPosition& position)
{
    node->setPosition(position.getPosition());
    node->setOrientation(position.getOrientation());
    // The id is first removed from every page, so an object that changes pages is not left on its
    // old list and deactivated when that page is dropped.
    for (auto& [key, page] : mPages)
        ZylEngine::Tools::RemoveStringFromList(instanceID, page->mSimulationObjectIDs, true);
    ZylGraphics::SceneNode* parent = node->getParentSceneNode();
    auto it = mPages.find(PageKey(position.getLOD(), position.getPageX(), position.getPageZ()));
    if (it != mPages.end()) {
        ZylGraphics::SceneNode* pageNode = it->second->mSceneNode.get();
        if (parent != pageNode) {
            // Removing the node may drop its parent's last reference to it. This one keeps the
            // node alive until the new parent holds it.
            RefPointer<ZylGraphics::SceneNode> keep(node);
            if (parent)
                parent->removeChildNode(node);
            pageNode->addChildNode(node);
        }
        it->second->mSimulationObjectIDs.push_back(instanceID);
        return;
    }
    if (parent)
        parent->removeChildNode(node);
    logSimulationEvent("Error in PagedClientSimulationScene::setSceneNodePosition - Object exists on a page that is "
                       "not loaded.  Aborting.");
}

// Records the id on the instance's page without touching a scene node. An instance whose page is
// not loaded is passed over silently.
void PagedClientSimulationScene::notifySimulationObjectInstance(SimulationObjectInstance* instance)
{
    if (!instance)
        return;
    const SimulationPosition& position = instance->getPosition();
    auto it = mPages.find(PageKey(position.getLOD(), position.getPageX(), position.getPageZ()));
    if (it != mPages.end())
        it->second->mSimulationObjectIDs.push_back(instance->getInstanceID());
}

// Moves a position by an offset that may lead across page borders. With size 512, page 1, local x
// 500 and offset 20, the sum is 1032, which is split again into page and local parts. The level
// stays the same.
void PagedClientSimulationScene::translateSimulationPosition(const std::string&, SimulationPosition& position,
                                                             const Vector3& offset)
{
    const int lod = position.getLOD();
    const float extent = getLODPageSize(lod);
    // This may refer to the vector inside position, so all three sums are finished before the
    // setters change it.
    const Vector3& local = position.getPosition();
    const double x = static_cast<double>(static_cast<float>(position.getPageX()) * extent + local.x) + offset.x;
    const double y = static_cast<double>(local.y) + offset.y;
    const double z = static_cast<double>(static_cast<float>(position.getPageZ()) * extent + local.z) + offset.z;
    int pageX = 0, pageZ = 0;
    Vector3 newLocal;
    convertWorldToPagePosition(x, y, z, lod, pageX, pageZ, newLocal);
    position.setLOD(lod);
    position.setPageX(pageX);
    position.setPageZ(pageZ);
    position.setPosition(newLocal);
}

// Tests the ray against the loaded terrain. With nearest set, every page is tried and the closest
// hit wins; without it, the first hit in map order ends the search. On a miss, hit and normal are
// left as they were.
bool PagedClientSimulationScene::intersects(const ZylEngine::Math::Ray& ray, Vector3& hit, Vector3& normal,
                                            bool nearest)
{
    float best = FLT_MAX;
    bool found = false;
    const ZylEngine::Math::Matrix identity(true);
    for (auto& [key, page] : mPages) {
        // Mended: the collision geometry of a page still loading is being written on a worker;
        // only finished pages are tested.
        if (!page->mTerrainPage || (page->mLoadingTask && !page->mLoadingTask->getComplete()))
            continue;
        const ZylPagedTerrain::TerrainPageCollisionGeometry* geometry = page->mTerrainPage->getCollisionGeometry();
        if (!geometry)
            continue;
        // Page nodes are only moved, never turned or scaled: the ray is taken into the page's
        // own space, where a ray that misses the page's square is dropped at once.
        const int lod = std::get<0>(key);
        const Vector3 offset = page->mSceneNode->getPosition();
        const ZylEngine::Math::Ray local(ray.origin - offset, ray.direction);
        if (!crossesSquare(local, getLODPageSize(lod)))
            continue;
        // The geometry is tested with an identity matrix because the ray is already in page space.
        // Afterwards only the point needs the offset added back; the normal is the same in both
        // spaces, as the page is not turned.
        Vector3 point, pointNormal;
        if (!geometry->intersects(identity, local, point, pointNormal, nearest))
            continue;
        point = point + offset;
        if (!nearest) {
            hit = point;
            normal = pointNormal;
            return true;
        }
        // Squared distances order the hits just as true distances do and save the square root. On
        // a tie the page found first is kept.
        const float distance = ray.origin.squaredDistance(point);
        if (distance < best) {
            hit = point;
            normal = pointNormal;
            best = distance;
            found = true;
        }
    }
    return found;
}

} // namespace Serkala
