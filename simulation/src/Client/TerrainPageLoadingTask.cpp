/*
 * Loads one terrain page in three steps that must run in order. prepare sets the page size and
 * creates the materials, the sea and the static geometry; run reads the heights and fills the
 * terrain page; cleanup updates the buffers, requests the textures and attaches everything to the
 * page's scene node. mLODPageSize carries the size from prepare to run, and mLoaded tells cleanup
 * that run reached its end. Missing or unreadable files are logged or passed over, so the page
 * still appears with what could be loaded.
 */
#include "Serkala/Client/TerrainPageLoadingTask.h"

#include <cfloat>
#include <cmath>
#include <vector>

#include "../SimulationLog.h"
#include "ZylEngine/Core.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Math/AABB.h"
#include "ZylEngine/Platform/Timer.h"
#include "ZylEngine/Services/ResourceManager.h"
#include "ZylEngine/Tools/StringTools.h"
#include "ZylGraphics/Render/Texture.h"
#include "ZylGraphics/Scene/StaticGeometryRenderable.h"
#include "ZylPagedTerrain/TerrainPageFiles.h"

namespace Serkala {

using ZylEngine::Tools::IntToString;
using ZylEngine::Tools::RefPointer;

namespace {
ZylEngine::Services::ResourceManager& resources()
{
    return dynamic_cast<ZylEngine::Services::ResourceManager&>(*ZylEngine::Core::Get().getService("ResourceManager"));
}
} // namespace

// Only stores its arguments; nothing is loaded or created yet. maxLOD is the number of levels, so
// the coarsest one is maxLOD - 1.
TerrainPageLoadingTask::TerrainPageLoadingTask(ZylGraphics::Scene* scene, ZylPhysics::PhysicsScene* physicsScene,
                                               int pageSize, int lodChildPages, int pageLoadingRange, int maxLOD,
                                               ZylPagedTerrain::TerrainPage* page, ZylGraphics::SceneNode* node,
                                               int x, int z, int lod, const std::string& root)
    : ZylEngine::Base::Task(""), mScene(scene), mNode(node), mPhysicsScene(physicsScene), mPage(page), mRoot(root),
      mPageSize(pageSize), mLODChildPages(lodChildPages), mPageLoadingRange(pageLoadingRange), mMaxLOD(maxLOD), mX(x),
      mZ(z), mLOD(lod)
{
}

TerrainPageLoadingTask::~TerrainPageLoadingTask() = default;

// The power is computed in double and narrowed at the end. A page size of 512 with 4 child pages
// gives 2048 at level 1.
float TerrainPageLoadingTask::getLODPageSize(int pageSize, int lodChildPages, int lod)
{
    return static_cast<float>(static_cast<double>(pageSize) * std::pow(static_cast<double>(lodChildPages), lod));
}

std::string TerrainPageLoadingTask::pageText() const
{
    return "  LOD: " + IntToString(mLOD) + ", PageX: " + IntToString(mX) + ", PageZ: " + IntToString(mZ);
}

// Sets up everything that needs no file. run depends on the page size stored here, and cleanup on
// the sea and the static geometry.
void TerrainPageLoadingTask::prepare()
{
    const float pageSize = getLODPageSize(mPageSize, mLODChildPages, mLOD);
    const int whole = static_cast<int>(pageSize);
    // Each level is drawn from where the finer one ends to its own loading range. With size 512, 4
    // child pages, range 1 and two levels, level 0 covers 0 to 512 and level 1 covers 512 onward.
    // The finest level starts at 0.
    float nearClip = 0.0f;
    if (mLOD > 0)
        nearClip = static_cast<float>(mPageLoadingRange) * getLODPageSize(mPageSize, mLODChildPages, mLOD - 1);
    // The coarsest level has no successor to take over, so it keeps an unlimited far distance.
    float farClip = FLT_MAX;
    if (mLOD < mMaxLOD - 1)
        farClip = static_cast<float>(mPageLoadingRange * whole);
    mLODPageSize = pageSize;

    RefPointer<ZylGraphics::Material> terrainMaterial(new ZylGraphics::Material());
    terrainMaterial->setShader("pagedterrain/shaders/terrain.shader");
    terrainMaterial->setFloat("nearclip", nearClip);
    terrainMaterial->setFloat("farclip", farClip);
    mPage->setMaterial(terrainMaterial.get());

    // The sea has a material of its own but the same clip distances as the land, so both change
    // level at the same distance.
    RefPointer<ZylGraphics::Material> seaMaterial(new ZylGraphics::Material());
    seaMaterial->setShader("pagedterrain/shaders/sea_reflective.shader");
    seaMaterial->setFloat("nearclip", nearClip);
    seaMaterial->setFloat("farclip", farClip);
    mSea = new ZylPagedTerrain::TerrainPageSeaRenderable(mPage.get());
    mSea->setMaterial(seaMaterial.get());

    // The box spans the page's square from its corner at the local origin and is unlimited in
    // height, so no object is left out for being too high or too low.
    const ZylEngine::Math::AABB box(ZylEngine::Math::Vector3(0.0f, -FLT_MAX, 0.0f),
                                    ZylEngine::Math::Vector3(static_cast<float>(whole), FLT_MAX, static_cast<float>(whole)));
    mStaticGeometry =
        new ZylGraphics::StaticGeometry(box, 2, &ZylGraphics::BakedStaticGeometryRenderable::factory, "Deferred");
}

// Fills the terrain page with heights from its file, or with a fallback grid. An empty heights
// list is the sign of failure, for a missing file as well as for one that could not be read.
void TerrainPageLoadingTask::run()
{
    ZylEngine::Platform::Timer timer;
    logSimulationEvent("Loading Terrain Page." + pageText());
    std::vector<float> heights;
    int resolution = 0;
    const std::string path = ZylPagedTerrain::getHeightFilePath(mRoot, mLOD, mX, mZ);
    try {
        if (resources().resourceFileExists(path)) {
            RefPointer<ZylEngine::Base::Stream> stream(resources().getResourceStream(path));
            if (!stream)
                throw ZylEngine::Exception("The height file could not be opened.");
            ZylPagedTerrain::readHeightFile(*stream, heights, resolution);
        } else {
            logSimulationEvent("Heightmap file not found." + pageText());
        }
    } catch (const ZylEngine::Exception& e) {
        // Mended: a damaged height file left the work step with the exception and the page was
        // drawn without vertices; it now gets the flat fallback grid like a missing file.
        logSimulationEvent("Heightmap file could not be read." + pageText() + ".  Message: " + e.getMessage());
        // A read that failed midway may have left some values behind; clearing them makes the
        // check below choose the fallback.
        heights.clear();
    }
    if (heights.empty()) {
        ZylPagedTerrain::makeFallbackGrid(heights, resolution);
        // The fallback grid gets one normal per height, all pointing straight up. For heights from
        // a file, no normals are passed.
        std::vector<ZylEngine::Math::Vector3> normals(heights.size(), ZylEngine::Math::Vector3(0.0f, 1.0f, 0.0f));
        mPage->setHeights(resolution, mLODPageSize, heights.data(), normals.data(), true, nullptr);
    } else {
        mPage->setHeights(resolution, mLODPageSize, heights.data(), nullptr, true, nullptr);
    }
    // Set only after setHeights has returned. If it throws, cleanup sees false and attaches
    // nothing.
    mLoaded = true;
    logSimulationEvent("Terrain Page Loaded in: " +
                       ZylEngine::Tools::FloatToString(static_cast<float>(timer.getDeltaSeconds()), 6));
}

// Finishes the page after run. The buffers are updated even for a cancelled task, but then it
// stops: no texture is requested and the node stays empty.
void TerrainPageLoadingTask::cleanup()
{
    mPage->updateBuffers();
    if (getCanceled() || !mLoaded)
        return;

    ZylEngine::Services::ResourceManager& manager = resources();
    // A background request only fails later, in the load; a file that is not there is
    // reported here and not requested at all.
    const auto requestTexture = [&](const std::string& path) -> ZylGraphics::Texture* {
        if (!manager.resourceFileExists(path))
            return nullptr;
        // A failed request, or a resource that is not a texture, counts as a missing file, so one
        // bad texture does not stop the page from being attached.
        try {
            return dynamic_cast<ZylGraphics::Texture*>(
                manager.getFileResource("Texture", path, true, ZylEngine::Base::TaskPriorityAverage));
        } catch (...) {
            return nullptr;
        }
    };
    if (ZylGraphics::Texture* texture = requestTexture(ZylPagedTerrain::getLandTexturePath(mRoot, mLOD, mX, mZ)))
        mPage->setTexture(texture);
    else
        logSimulationEvent("Land Texture file not found." + pageText());
    ZylGraphics::Texture* seaTexture = requestTexture(ZylPagedTerrain::getSeaTexturePath(mRoot, mLOD, mX, mZ));
    // The texture belongs to the sea's material, so without a material it cannot be set and the
    // same message is logged.
    if (seaTexture && mSea->getMaterial())
        mSea->getMaterial()->setTexture("colormap", seaTexture);
    else
        logSimulationEvent("Sea Texture file not found." + pageText());
    const std::string path = ZylPagedTerrain::getStaticGeometryPath(mRoot, mLOD, mX, mZ);
    // Baking also runs when there is no file, on geometry that is then empty. An exception ends
    // only this block; terrain and sea are still attached below.
    try {
        if (manager.resourceFileExists(path)) {
            RefPointer<ZylEngine::Base::Stream> stream(manager.getResourceStream(path));
            if (stream)
                mStaticGeometry->readStream(*stream);
        }
        mStaticGeometry->bakeInstances(nullptr, nullptr);
    } catch (const ZylEngine::Exception& e) {
        logSimulationEvent("Exception loading static geometry.  File: \"" + path + "\".  Message: " + e.getMessage());
    } catch (...) {
    }

    // Attached at the very end, so the node never shows a page whose buffers and static geometry
    // are still being set up.
    mNode->addRenderable(mPage.get());
    mNode->addRenderable(mSea.get());
    mNode->addRenderable(mStaticGeometry.get());
    mNode->flagBoundsDirty();
    mAttached = true;
}

} // namespace Serkala
