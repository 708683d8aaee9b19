/*
 * Loads terrain pages from files below a root folder. TerrainLoader returns a page at once and
 * queues a LoadTerrainPageTask to fill it: prepare creates the materials, the sea and the static
 * geometry, run reads the heights, and cleanup adds textures and places everything in the scene.
 * Missing or unreadable files don't stop a page; it gets a fallback grid or goes without that
 * part. The terrain is told how the load ended through onPageLoadEnded.
 */
#include "ZylPagedTerrain/TerrainLoader.h"

#include <cfloat>
#include <vector>

#include "ZylEngine/Core.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Math/AABB.h"
#include "ZylEngine/Platform/Timer.h"
#include "ZylEngine/Services/LogService.h"
#include "ZylEngine/Services/ResourceManager.h"
#include "ZylEngine/Services/ThreadPool.h"
#include "ZylEngine/Tools/StringTools.h"
#include "ZylGraphics/Render/Texture.h"
#include "ZylGraphics/Scene/SceneNode.h"
#include "ZylGraphics/Scene/StaticGeometryRenderable.h"
#include "ZylPagedTerrain/TerrainPageFiles.h"

namespace ZylPagedTerrain {

using ZylEngine::Tools::IntToString;
using ZylEngine::Tools::RefPointer;

namespace {
ZylEngine::Services::ResourceManager& resources()
{
    return dynamic_cast<ZylEngine::Services::ResourceManager&>(*ZylEngine::Core::Get().getService("ResourceManager"));
}
} // namespace

// Does nothing when there is no core or no log service, so callers can log without checking.
void logTerrainEvent(const std::string& message)
{
    ZylEngine::Core* core = ZylEngine::Core::GetPointer();
    if (!core)
        return;
    if (auto* log = dynamic_cast<ZylEngine::Services::LogService*>(core->getService("LogService")))
        log->write(message, ZylEngine::Services::Event, "", "", "");
}

TerrainLoader::TerrainLoader(const std::string& root, PagedTerrain* terrain) : mRoot(root), mTerrain(terrain) {}

// The page comes back before its heights are read, so the caller must not expect a finished mesh.
// Null means that the terrain is gone or that no page could be created.
TerrainPage* TerrainLoader::onLoadPage(ZylGraphics::PagedSceneXZ& scene, int x, int z, int lod,
                                       ZylPhysics::PhysicsScene* physicsScene)
{
    PagedTerrain* terrain = mTerrain.get();
    if (!terrain)
        return nullptr;
    auto* page = dynamic_cast<TerrainPage*>(resources().createResource("TerrainPage", ""));
    if (!page)
        return nullptr;
    RefPointer<TerrainPage> held(page);
    RefPointer<LoadTerrainPageTask> task(
        new LoadTerrainPageTask(&scene, physicsScene, terrain, page, x, z, lod, mRoot));
    auto& pool = dynamic_cast<ZylEngine::Services::ThreadPool&>(*ZylEngine::Core::Get().getService("ThreadPool"));
    pool.addTask(task.get(), ZylEngine::Base::TaskPriorityAverage);
    return page;
}

LoadTerrainPageTask::LoadTerrainPageTask(ZylGraphics::PagedSceneXZ* scene, ZylPhysics::PhysicsScene* physicsScene,
                                         PagedTerrain* terrain, TerrainPage* page, int x, int z, int lod,
                                         const std::string& root)
    : ZylEngine::Base::Task(""), mScene(scene), mPhysicsScene(physicsScene), mTerrain(terrain), mPage(page),
      mRoot(root), mX(x), mZ(z), mLOD(lod)
{
}

LoadTerrainPageTask::~LoadTerrainPageTask() = default;

std::string LoadTerrainPageTask::pageText() const
{
    return "  LOD: " + IntToString(mLOD) + ", PageX: " + IntToString(mX) + ", PageZ: " + IntToString(mZ);
}

// Must come before run and cleanup, which rely on the members set here: run takes the page size
// and the collision flag from them, cleanup the sea, its material and the static geometry.
void LoadTerrainPageTask::prepare()
{
    ZylGraphics::PagedSceneXZ& scene = *mScene;
    const float pageSize = scene.getPageSize(mLOD);
    const int whole = static_cast<int>(pageSize);
    float nearClip = 0.0f;
    // Each level begins where the next finer one ends. With a range of 3 and level 0 pages of 100,
    // level 0 is drawn up to 300 and level 1 from 300 on. The coarsest level keeps FLT_MAX.
    if (mLOD > 0)
        nearClip = static_cast<float>(scene.getPageLoadingRange()) * scene.getPageSize(mLOD - 1);
    float farClip = FLT_MAX;
    if (mLOD < scene.getMaxLOD() - 1)
        farClip = static_cast<float>(scene.getPageLoadingRange() * whole);
    mPageSize = pageSize;
    mBuildCollision = mTerrain ? mTerrain->getBasicCollisionEnabled() : false;

    RefPointer<ZylGraphics::Material> terrainMaterial(new ZylGraphics::Material());
    terrainMaterial->setShader("pagedterrain/shaders/terrain.shader");
    terrainMaterial->setFloat("nearclip", nearClip);
    terrainMaterial->setFloat("farclip", farClip);
    mPage->setMaterial(terrainMaterial.get());

    // Kept as a member, because the sea's colour map is only set on it in cleanup.
    mSeaMaterial = new ZylGraphics::Material();
    mSeaMaterial->setShader("pagedterrain/shaders/sea_reflective.shader");
    mSeaMaterial->setFloat("nearclip", nearClip);
    mSeaMaterial->setFloat("farclip", farClip);

    mSea = new TerrainPageSeaRenderable(mPage.get());
    mSea->setMaterial(mSeaMaterial.get());

    // Bounds the geometry to the page's square; the height is left open because the terrain's
    // heights are not known yet.
    const ZylEngine::Math::AABB box(ZylEngine::Math::Vector3(0.0f, -FLT_MAX, 0.0f),
                                    ZylEngine::Math::Vector3(static_cast<float>(whole), FLT_MAX, static_cast<float>(whole)));
    mStaticGeometry = new ZylGraphics::StaticGeometry(box, 2, &ZylGraphics::BakedStaticGeometryRenderable::factory, "");
}

// Ends with usable heights even when the file is missing or damaged, by falling back to a
// generated grid. Only engine exceptions are caught; another type leaves run with mLoaded unset,
// and cleanup then doesn't place the page.
void LoadTerrainPageTask::run()
{
    ZylEngine::Platform::Timer timer;
    logTerrainEvent("Loading Terrain Page." + pageText());
    std::vector<float> heights;
    int resolution = 0;
    const std::string path = getHeightFilePath(mRoot, mLOD, mX, mZ);
    try {
        if (resources().resourceFileExists(path)) {
            logTerrainEvent("Heightmap file found." + pageText());
            RefPointer<ZylEngine::Base::Stream> stream(resources().getResourceStream(path));
            if (!stream)
                throw ZylEngine::Exception("The height file could not be opened.");
            readHeightFile(*stream, heights, resolution);
        } else {
            logTerrainEvent("!!! Heightmap file NOT found." + pageText());
        }
    } catch (const ZylEngine::Exception& e) {
        // Mended: a damaged height file left run with the exception, and the finish step then
        // drew a page without vertices. The page now gets the flat fallback grid instead.
        logTerrainEvent("!!! Heightmap file could not be read." + pageText() + ",  Message: " + e.getMessage());
        // Drops whatever was read before the error, because the test below takes an empty list as
        // the sign to build the fallback grid.
        heights.clear();
    }
    if (heights.empty()) {
        makeFallbackGrid(heights, resolution);
        // The fallback gets normals that point straight up, while heights from a file are passed
        // on without normals.
        std::vector<ZylEngine::Math::Vector3> normals(heights.size(), ZylEngine::Math::Vector3(0.0f, 1.0f, 0.0f));
        mPage->setHeights(resolution, mPageSize, heights.data(), normals.data(), mBuildCollision, nullptr);
    } else {
        mPage->setHeights(resolution, mPageSize, heights.data(), nullptr, mBuildCollision, nullptr);
    }
    // Also set for the fallback grid, so a page without a height file still goes into the scene.
    mLoaded = true;
    logTerrainEvent("Terrain Page Loaded in: " + ZylEngine::Tools::FloatToString(static_cast<float>(timer.getDeltaSeconds()), 6));
}

// Places the page if it is still wanted, then loads its textures and static geometry. These come
// after the test, so nothing is fetched for a page that will be dropped. Each of the three has its
// own try block, so one missing file doesn't keep the others from loading.
void LoadTerrainPageTask::cleanup()
{
    mPage->updateBuffers();
    // Mended: a load that ended after the driver was detached (or no longer wanted the page)
    // still put its node in the scene, where nothing took it out again; it is placed only while
    // the driver wants it.
    if (getCanceled() || !mLoaded || !mTerrain || !mTerrain->wantsPage(mPage.get(), mX, mZ, mLOD)) {
        // Tells the terrain that the load is over, although the page was not placed. The terrain
        // itself may be gone by now.
        if (mTerrain)
            mTerrain->onPageLoadEnded(mPage.get(), mX, mZ, mLOD, false);
        return;
    }

    ZylGraphics::PagedSceneXZ& scene = *mScene;
    mSceneNode = scene.createSceneNode();
    if (auto* pagedNode = dynamic_cast<ZylGraphics::PagedSceneXZNode*>(mSceneNode.get()))
        pagedNode->setPage(mX, mZ, mLOD);
    scene.addSceneNode(mSceneNode.get());

    ZylEngine::Services::ResourceManager& manager = resources();
    // Mended: the "found" line was written before the attempt, so a missing texture logged
    // both "found" and "NOT found". It now follows the successful load.
    try {
        auto* texture = dynamic_cast<ZylGraphics::Texture*>(
            manager.getFileResource("Texture", getLandTexturePath(mRoot, mLOD, mX, mZ), false,
                                    ZylEngine::Base::TaskPriorityAverage));
        mPage->setTexture(texture);
        logTerrainEvent("!!! Land Texture file found." + pageText());
    } catch (...) {
        logTerrainEvent("!!! Land Texture file NOT found." + pageText());
    }
    try {
        auto* texture = dynamic_cast<ZylGraphics::Texture*>(
            manager.getFileResource("Texture", getSeaTexturePath(mRoot, mLOD, mX, mZ), false,
                                    ZylEngine::Base::TaskPriorityAverage));
        mSeaMaterial->setTexture("colormap", texture);
        logTerrainEvent("!!! Sea Texture file found." + pageText());
    } catch (...) {
        logTerrainEvent("!!! Sea Texture file NOT found." + pageText());
    }
    try {
        const std::string path = getStaticGeometryPath(mRoot, mLOD, mX, mZ);
        if (manager.resourceFileExists(path)) {
            RefPointer<ZylEngine::Base::Stream> stream(manager.getResourceStream(path));
            if (stream)
                mStaticGeometry->readStream(*stream);
        }
        // Baked even when there was no file to read. A failure in this block is swallowed without
        // a log line, and the page is still placed.
        mStaticGeometry->bakeInstances(nullptr, nullptr);
    } catch (...) {
    }

    mSceneNode->addRenderable(mPage.get());
    mSceneNode->addRenderable(mSea.get());
    mSceneNode->addRenderable(mStaticGeometry.get());
    // The node's extent depends on the renderables just added, so its bounds have to be marked as
    // out of date after them.
    mSceneNode->flagBoundsDirty();
    // Reported last, when the node is in the scene and holds all its renderables.
    if (mTerrain)
        mTerrain->onPageLoadEnded(mPage.get(), mX, mZ, mLOD, true);
}

} // namespace ZylPagedTerrain
