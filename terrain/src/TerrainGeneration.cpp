/*
 * Builds terrain pages by evaluating a TerrainGenerationSampler, for the paged scene, for a free
 * rectangle or as files on disk. The callback returns a page that is still unfilled and queues a
 * GenerateTerrainPageTask for it. In the two tasks that fill a page, prepare sets the material,
 * run samples heights, derives normals and then samples colours, and cleanup uploads the result.
 * mHeightsSet tells cleanup that run got as far as the heights. Page grids carry one border sample
 * beyond the edge on each side, so r samples span r - 3 steps across the page.
 */
#include "ZylPagedTerrain/TerrainGeneration.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <chrono>
#include <fstream>
#include <thread>

#include "ZylEngine/Core.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/IO/Compressor.h"
#include "ZylEngine/IO/Files.h"
#include "ZylEngine/Services/ResourceManager.h"
#include "ZylEngine/Services/ThreadPool.h"
#include "ZylEngine/Tools/Buffer.h"
#include "ZylEngine/Tools/StringTools.h"
#include "ZylGraphics/Render/Renderer.h"
#include "ZylGraphics/Render/Texture.h"
#include "ZylGraphics/Scene/SceneNode.h"
#include "ZylGraphics/Shading/Material.h"
#include "ZylPagedTerrain/TerrainPageFiles.h"

namespace ZylPagedTerrain {

using ZylEngine::Math::Color;
using ZylEngine::Math::Vector3;
using ZylEngine::Tools::IntToString;
using ZylEngine::Tools::RefPointer;

namespace {

// Both tasks that fill a page use this shader, and their prepare methods have to set its nearclip
// and farclip.
constexpr const char* EndlessTerrainShader = "core/endlessterrain/shaders/terrain.shader";

// The ResourceManager service has to be registered before this is called. The cast is to a
// reference, so a service of another type raises std::bad_cast instead of giving a null.
ZylEngine::Services::ResourceManager& resources()
{
    return dynamic_cast<ZylEngine::Services::ResourceManager&>(*ZylEngine::Core::Get().getService("ResourceManager"));
}

ZylGraphics::PixelFormat textureFormat()
{
    // Without a renderer there is nobody to ask for a suitable format, so plain RGBA8 is used and
    // images can still be sampled.
    if (ZylGraphics::Renderer* renderer = ZylGraphics::Renderer::Get())
        return renderer->getSuitableTextureFormat(ZylGraphics::PixelFormat::RGBA8);
    return ZylGraphics::PixelFormat::RGBA8;
}

// The run methods call this before they sample, because r - 3 and t - 1 become divisors later. At
// the lower limits, r = 4 and t = 2, both divisors are 1.
void checkResolutions(int pageResolution, int textureResolution)
{
    // Mended: a new resolution past 258 overran the page's 16-bit indices, and below 4 (or a
    // texture below 2) the grid spacing divided by zero or less.
    if (pageResolution < MinimumPageResolution || pageResolution > MaximumPageResolution)
        throw ZylEngine::Exception("A generated page's resolution must lie in 4 to 258, not " +
                                   IntToString(pageResolution) + ".");
    if (textureResolution < 2)
        throw ZylEngine::Exception("A generated page's texture resolution must be at least 2, not " +
                                   IntToString(textureResolution) + ".");
}

/// Heights column by column from a mapping of grid indices to world points; false when the
/// task was cancelled after a column.
template <class WorldX, class WorldZ>
bool sampleGrid(const ZylEngine::Base::Task& task, const TerrainGenerationSampler& sampler, int r,
                std::vector<float>& heights, WorldX worldX, WorldZ worldZ)
{
    // The cast comes before the product, so the size is worked out in size_t and not in int.
    heights.assign(static_cast<size_t>(r) * r, 0.0f);
    for (int i = 0; i < r; ++i) {
        const double x = worldX(i);
        // x runs along a row and z picks the row: sample (i, j) lies at j * r + i. The normals and
        // the colour lookup use the same layout, so a change here has to be made there too.
        for (int j = 0; j < r; ++j)
            sampler.sampleLandHeight(x, worldZ(j), heights[static_cast<size_t>(j) * r + i]);
        // Polled once per column, so a cancelled task still finishes up to r samples before it
        // stops. The caller then holds a partly filled grid and must not use it.
        if (task.getCanceled())
            return false;
    }
    return true;
}

// Needs the complete height grid, since it runs only after sampleGrid has succeeded. Border
// samples get a normal as well, but texelGridSample never picks one of those for a texel.
void gridNormals(const std::vector<float>& heights, int r, float pageSize, std::vector<Vector3>& normals)
{
    normals.assign(heights.size(), Vector3(0.0f, 0.0f, 0.0f));
    for (int i = 0; i < r; ++i)
        for (int j = 0; j < r; ++j)
            normals[static_cast<size_t>(j) * r + i] = TerrainPage::calculateNormal(heights.data(), r, pageSize, i, j);
}

/// The colour image, texel column by texel column; false when cancelled after a column.
template <class WorldX, class WorldZ>
bool sampleColours(const ZylEngine::Base::Task& task, const TerrainGenerationSampler& sampler, int r, int t,
                   const std::vector<float>& heights, const std::vector<Vector3>& normals, ZylGraphics::Image& image,
                   WorldX worldX, WorldZ worldZ)
{
    for (int i = 0; i < t; ++i) {
        // Height and normal come from the nearest grid sample, while the position handed to the
        // sampler is the texel's own. Colour layers can therefore vary more finely than the height
        // grid.
        const int hx = texelGridSample(i, t, r);
        const double x = worldX(i);
        for (int j = 0; j < t; ++j) {
            const int hz = texelGridSample(j, t, r);
            const size_t k = static_cast<size_t>(hz) * r + hx;
            Color colour;
            sampler.sampleLandColor(heights[k], normals[k], x, worldZ(j), colour);
            image.setPixel(i, j, colour, 0);
        }
        if (task.getCanceled())
            return false;
    }
    return true;
}

// Distance at which a level stops being drawn. With a loading range of 3 and pages of 100, level 0
// ends at 300, which is also the near clip that prepare gives level 1. The coarsest level has
// nothing behind it to take over, so it gets no limit.
float farClipFor(const ZylGraphics::PagedSceneXZ& scene, int lod)
{
    // Mended: the far clip compared the LOD with the page loading range instead of the number
    // of LODs, so that the wrong levels were cut off.
    if (lod < scene.getMaxLOD() - 1)
        return static_cast<float>(scene.getPageLoadingRange() * static_cast<int>(scene.getPageSize(lod)));
    return FLT_MAX;
}

/// The world scale of a page of a level: children per page ^ level.
double levelScale(int childPages, int lod)
{
    // With 3 children per page, levels 0, 1 and 2 give 1, 3 and 9. Sampler coordinates thus count
    // pages of level 0, whatever level is being generated.
    return static_cast<double>(std::pow(static_cast<float>(childPages), static_cast<float>(lod)));
}

/// Heights and normals of the grid of page (x, z) at a level's scale, one sample beyond the
/// page on each side; false when the task was cancelled.
bool samplePageGrid(const ZylEngine::Base::Task& task, const TerrainGenerationSampler& sampler, int r, int32_t pageX,
                    int32_t pageZ, double scale, float pageSize, std::vector<float>& heights,
                    std::vector<Vector3>& normals)
{
    // Steps between the page's own edges: r samples less the two border ones leave r - 2 points,
    // which have r - 3 gaps.
    const double d = r - 3;
    // Sample 1 falls on the near edge and sample r - 2 on the far edge. For page 2 at scale 3
    // these are 6 and 9, and page 3 starts at 9 again, so neighbours sample the same points along
    // their common edge.
    auto worldX = [&](int i) { return ((i - 1) / d + pageX) * scale; };
    auto worldZ = [&](int j) { return ((j - 1) / d + pageZ) * scale; };
    if (!sampleGrid(task, sampler, r, heights, worldX, worldZ))
        return false;
    gridNormals(heights, r, pageSize, normals);
    return true;
}

/// The colour image of page (x, z), t × t texels across the page; false when cancelled.
bool samplePageColours(const ZylEngine::Base::Task& task, const TerrainGenerationSampler& sampler, int r, int t,
                       int32_t pageX, int32_t pageZ, double scale, const std::vector<float>& heights,
                       const std::vector<Vector3>& normals, ZylGraphics::Image& image)
{
    image.setData(nullptr, t, t, 1, textureFormat(), 0);
    // Texels have no border: texel 0 and texel t - 1 lie exactly on the page edges, so the divisor
    // is t - 1 here and not the grid's r - 3.
    const double td = t - 1;
    auto texelX = [&](int i) { return (i / td + pageX) * scale; };
    auto texelZ = [&](int j) { return (j / td + pageZ) * scale; };
    return sampleColours(task, sampler, r, t, heights, normals, image, texelX, texelZ);
}

} // namespace

// Maps a texel to the nearest grid sample inside the border, from 1 to pageResolution - 2. With
// 256 texels and 66 samples, texel 0 gives 1, texel 100 gives 1 + round(24.7) = 26 and texel 255
// gives 1 + 63 = 64. textureResolution must be at least 2.
int texelGridSample(int texel, int textureResolution, int pageResolution)
{
    // Mended: texels were mapped onto the whole grid (i / T · R) including its border samples,
    // whose normals point down, which left seams at page edges and shifted every texel from
    // its own position.
    const double u = static_cast<double>(texel) / static_cast<double>(textureResolution - 1);
    return 1 + static_cast<int>(std::lround(u * static_cast<double>(pageResolution - 3)));
}

// ---- Generation callback

TerrainGenerationCallback::TerrainGenerationCallback(ZylGraphics::PagedSceneXZ* scene, PagedTerrain* pagedTerrain,
                                                     TerrainGenerationSampler* sampler,
                                                     TerrainGenerationCompleteCallback* completeCallback)
    : mScene(scene), mPagedTerrain(pagedTerrain), mSampler(sampler), mCompleteCallback(completeCallback)
{
}

// Returns at once with a page that has no heights yet; the queued task fills it and puts it in the
// scene later. A null result means that the terrain is gone or that no page could be created.
TerrainPage* TerrainGenerationCallback::onLoadPage(ZylGraphics::PagedSceneXZ& scene, int pageX, int pageZ, int lod,
                                                   ZylPhysics::PhysicsScene*)
{
    PagedTerrain* terrain = mPagedTerrain.get();
    if (!terrain)
        return nullptr;
    auto* page = dynamic_cast<TerrainPage*>(resources().createResource("TerrainPage", ""));
    if (!page)
        return nullptr;
    // Keeps a reference to the new page while the task that will fill it is created and queued.
    RefPointer<TerrainPage> held(page);
    RefPointer<GenerateTerrainPageTask> task(new GenerateTerrainPageTask(&scene, terrain, page, mSampler.get(),
                                                                         mCompleteCallback.get(), pageX, pageZ, lod,
                                                                         terrain->getBasicCollisionEnabled()));
    auto& pool = dynamic_cast<ZylEngine::Services::ThreadPool&>(*ZylEngine::Core::Get().getService("ThreadPool"));
    pool.addTask(task.get(), ZylEngine::Base::TaskPriorityAverage);
    return page;
}

void TerrainGenerationCallback::onUnloadPage(ZylGraphics::PagedSceneXZ& scene, int pageX, int pageZ, int lod,
                                             ZylPhysics::PhysicsScene*)
{
    // The complete callback is optional, here as in the task's cleanup.
    if (mCompleteCallback)
        mCompleteCallback->onUnloadPage(scene, pageX, pageZ, lod);
}

// ---- Page task

GenerateTerrainPageTask::GenerateTerrainPageTask(ZylGraphics::PagedSceneXZ* scene, PagedTerrain* pagedTerrain,
                                                 TerrainPage* page, TerrainGenerationSampler* sampler,
                                                 TerrainGenerationCompleteCallback* completeCallback, int pageX,
                                                 int pageZ, int lod, bool basicCollision)
    : ZylEngine::Base::Task(""), mScene(scene), mPagedTerrain(pagedTerrain), mPage(page), mSampler(sampler),
      mCompleteCallback(completeCallback), mBasicCollision(basicCollision), mPageX(pageX), mPageZ(pageZ), mLOD(lod)
{
}

// Reads from the scene what run needs, the page size and the number of child pages, so that run
// works without touching the scene. It must therefore come before run.
void GenerateTerrainPageTask::prepare()
{
    const ZylGraphics::PagedSceneXZ& scene = *mScene;
    const int range = scene.getPageLoadingRange();
    // A level starts where the next finer one ends, at the loading range times the finer page
    // size. Level 0 has no finer level and starts at the camera.
    const float nearClip = mLOD >= 1 ? static_cast<float>(range) * scene.getPageSize(mLOD - 1) : 0.0f;
    RefPointer<ZylGraphics::Material> material(new ZylGraphics::Material());
    material->setShader(EndlessTerrainShader);
    material->setFloat("nearclip", nearClip);
    material->setFloat("farclip", farClipFor(scene, mLOD));
    mPage->setMaterial(material.get());
    mPageSize = scene.getPageSize(mLOD);
    mChildPages = scene.getLODChildPages();
}

void GenerateTerrainPageTask::run()
{
    const TerrainGenerationSampler& sampler = *mSampler;
    const int r = sampler.getPageResolution();
    int t = sampler.getTextureResolution();
    // Levels 0 and 1 keep the full texture, coarser ones get half, with the fraction dropped: 65
    // becomes 32. The check that follows sees the halved value, so a sampler texture below 4 is
    // refused from level 2 on.
    if (mLOD > 1)
        t = static_cast<int>(static_cast<float>(t) * 0.5f);
    checkResolutions(r, t);
    const double scale = levelScale(mChildPages, mLOD);
    std::vector<float> heights;
    std::vector<Vector3> normals;
    // The normals are computed for the page size cut to a whole number, while setHeights below
    // receives the size as it is.
    if (!samplePageGrid(*this, sampler, r, mPageX, mPageZ, scale, static_cast<float>(static_cast<int>(mPageSize)),
                        heights, normals))
        return;
    mPage->setHeights(r, mPageSize, heights.data(), normals.data(), mBasicCollision, nullptr);
    // Set only once the page has its heights. If run returns or throws earlier, the flag stays as
    // it was and cleanup reports the load as failed.
    mHeightsSet = true;

    // The result can be ignored: false means that the task was cancelled, and cleanup tests for
    // that before it uses the half-filled image.
    samplePageColours(*this, sampler, r, t, mPageX, mPageZ, scale, heights, normals, mImage);
}

// Finishes the page and reports to the terrain through onPageLoadEnded on both paths, with the
// last argument telling whether the page went into the scene. The terrain may have gone since the
// task was queued, so its pointer is tested before each use.
void GenerateTerrainPageTask::cleanup()
{
    PagedTerrain* terrain = mPagedTerrain.get();
    if (getCanceled() || !mHeightsSet) {
        if (terrain)
            terrain->onPageLoadEnded(mPage.get(), mPageX, mPageZ, mLOD, false);
        return;
    }
    // The heights from run are in the page by now, which is why its buffers are updated here and
    // not in prepare.
    mPage->updateBuffers();
    auto* texture = dynamic_cast<ZylGraphics::Texture*>(resources().createResource("Texture", ""));
    if (texture) {
        texture->upload(mImage, true);
        mPage->setTexture(texture);
    }
    bool placed = false;
    // Mended: a page whose driver was detached and attached again meanwhile, or that the
    // driver dropped, was placed with nobody to take it out; only a wanted page is placed.
    if (terrain && terrain->wantsPage(mPage.get(), mPageX, mPageZ, mLOD)) {
        ZylGraphics::PagedSceneXZ& scene = *mScene;
        RefPointer<ZylGraphics::SceneNode> node(scene.createSceneNode());
        scene.addSceneNode(node.get());
        node->addRenderable(mPage.get());
        if (auto* pagedNode = dynamic_cast<ZylGraphics::PagedSceneXZNode*>(node.get()))
            pagedNode->setPage(mPageX, mPageZ, mLOD);
        placed = true;
    }
    // Called for a page that was generated but no longer wanted as well, so a listener can't take
    // this call as proof that the page is in the scene. Cancelled and failed loads don't reach it.
    if (mCompleteCallback)
        mCompleteCallback->onLoadPage(*mScene, mPageX, mPageZ, mLOD);
    if (terrain)
        terrain->onPageLoadEnded(mPage.get(), mPageX, mPageZ, mLOD, placed);
}

// ---- Area task

GenerateTerrainPageTask2::GenerateTerrainPageTask2(TerrainPage* page, int pageSize, TerrainGenerationSampler* sampler,
                                                   const ZylEngine::Math::Rectangle& area, bool basicCollision)
    : ZylEngine::Base::Task(""), mPage(page), mSampler(sampler), mBasicCollision(basicCollision), mArea(area),
      mPageSize(pageSize)
{
}

// A page for a free area belongs to no level of detail, so it is drawn at every distance.
void GenerateTerrainPageTask2::prepare()
{
    RefPointer<ZylGraphics::Material> material(new ZylGraphics::Material());
    material->setShader(EndlessTerrainShader);
    material->setFloat("nearclip", 0.0f);
    material->setFloat("farclip", FLT_MAX);
    mPage->setMaterial(material.get());
}

void GenerateTerrainPageTask2::run()
{
    const TerrainGenerationSampler& sampler = *mSampler;
    const int r = sampler.getPageResolution();
    const int t = sampler.getTextureResolution();
    checkResolutions(r, t);
    const double x0 = mArea.left, z0 = mArea.top;
    const double width = mArea.getWidth(), height = mArea.getHeight();
    // The same r - 3 steps as for scene pages, spread over the rectangle. With left 10, width 20
    // and r = 7, samples 1 and 5 fall on 10 and 30, and the border samples 0 and 6 on 5 and 35.
    const double d = r - 3;
    std::vector<float> heights;
    auto worldX = [&](int i) { return x0 + width * (i - 1) / d; };
    auto worldZ = [&](int j) { return z0 + height * (j - 1) / d; };
    if (!sampleGrid(*this, sampler, r, heights, worldX, worldZ))
        return;
    std::vector<Vector3> normals;
    gridNormals(heights, r, static_cast<float>(mPageSize), normals);
    // mPageSize sets the size of the mesh, mArea only where the sampler is read. The two are
    // independent, so the same rectangle can fill a page of another size.
    mPage->setHeights(r, static_cast<float>(mPageSize), heights.data(), normals.data(), mBasicCollision, nullptr);
    mHeightsSet = true;

    mImage.setData(nullptr, t, t, 1, textureFormat(), 0);
    // Mended: texels were placed at (i - 1) / T of the area, one texel off and short of its far
    // edge; texel i now lies at i / (T - 1), as the grid's samples do.
    const double td = t - 1;
    auto texelX = [&](int i) { return x0 + width * i / td; };
    auto texelZ = [&](int j) { return z0 + height * j / td; };
    sampleColours(*this, sampler, r, t, heights, normals, mImage, texelX, texelZ);
}

// Only fills the page; unlike the scene page task it creates no node and reports to nobody, so
// whoever made the page has to place it. After a cancelled or failed run the page is left without
// buffers and texture from here.
void GenerateTerrainPageTask2::cleanup()
{
    if (getCanceled() || !mHeightsSet)
        return;
    mPage->updateBuffers();
    auto* texture = dynamic_cast<ZylGraphics::Texture*>(resources().createResource("Texture", ""));
    if (texture) {
        texture->upload(mImage, true);
        mPage->setTexture(texture);
    }
}

// ---- Export task

std::string makeHeightFile(int resolution, const std::vector<float>& heights, const std::vector<Vector3>& normals)
{
    const int r = resolution;
    // The block holds 4 bytes of height and 2 of normal per sample, so 6 * r * r bytes before
    // compression: 96 for r = 4.
    ZylEngine::Tools::Buffer block;
    block.append(heights.data(), static_cast<unsigned>(heights.size() * sizeof(float)));
    std::vector<unsigned char> normalBytes;
    normalBytes.reserve(heights.size() * 2);
    // Normals are written column by column, while the heights above keep their row order. For r =
    // 4 the second pair of bytes belongs to entry 4 of the array, not to entry 1. A reader has to
    // follow both orders.
    for (int i = 0; i < r; ++i)
        for (int j = 0; j < r; ++j) {
            const Vector3& n = normals[static_cast<size_t>(j) * r + i];
            // Maps -1 to 1 onto 0 to 255 with the fraction dropped, so 0 becomes 127. Only x and z
            // are stored.
            normalBytes.push_back(static_cast<unsigned char>(static_cast<int>((n.x + 1.0f) * 0.5f * 255.0f)));
            normalBytes.push_back(static_cast<unsigned char>(static_cast<int>((n.z + 1.0f) * 0.5f * 255.0f)));
        }
    block.append(normalBytes.data(), static_cast<unsigned>(normalBytes.size()));
    ZylEngine::Tools::Buffer compressed;
    ZylEngine::IO::Compressor().compress(block, compressed);
    // The 8 byte header holds the resolution and then the compressed size, each as 4 bytes in the
    // machine's own byte order. The compressed block follows directly.
    std::string bytes(8, '\0');
    const uint32_t n = static_cast<uint32_t>(r);
    const uint32_t c = compressed.getSize();
    std::memcpy(bytes.data(), &n, 4);
    std::memcpy(bytes.data() + 4, &c, 4);
    bytes.append(reinterpret_cast<const char*>(compressed.get()), compressed.getSize());
    return bytes;
}

// Copies the page size and child count from the scene while the task is being made, so scene must
// not be null and run doesn't need to ask it.
GenerateTerrainAndSaveTask::GenerateTerrainAndSaveTask(ZylGraphics::PagedSceneXZ* scene, PagedTerrain* pagedTerrain,
                                                       TerrainGenerationSampler* sampler,
                                                       TerrainGenerationCompleteCallback* completeCallback, int pageX,
                                                       int pageZ, int lod, float pauseMilliseconds)
    : ZylEngine::Base::Task(""), mScene(scene), mPagedTerrain(pagedTerrain), mSampler(sampler),
      mCompleteCallback(completeCallback), mPageX(pageX), mPageZ(pageZ), mLOD(lod),
      mPauseMilliseconds(pauseMilliseconds), mPageSize(scene->getPageSize(lod)), mChildPages(scene->getLODChildPages())
{
}

void GenerateTerrainAndSaveTask::run()
{
    const TerrainGenerationSampler& sampler = *mSampler;
    const int r = sampler.getPageResolution();
    // The texture keeps its full resolution at every level here, whereas GenerateTerrainPageTask
    // halves it from level 2 on.
    const int t = sampler.getTextureResolution();
    checkResolutions(r, t);
    const double scale = levelScale(mChildPages, mLOD);
    std::vector<float> heights;
    std::vector<Vector3> normals;
    if (!samplePageGrid(*this, sampler, r, mPageX, mPageZ, scale, static_cast<float>(static_cast<int>(mPageSize)),
                        heights, normals))
        return;

    const std::string lodFolder = std::string(OutputFolder) + "/lod-" + IntToString(mLOD);
    // Parents are created before their subfolders, so each call has just one folder level to add.
    ZylEngine::IO::createDirectoryIfMissing(OutputFolder);
    ZylEngine::IO::createDirectoryIfMissing(lodFolder);
    ZylEngine::IO::createDirectoryIfMissing(lodFolder + "/heights");
    ZylEngine::IO::createDirectoryIfMissing(lodFolder + "/texture");

    const std::string bytes = makeHeightFile(r, heights, normals);
    // The height name has an underscore before its extension, the texture name below has none:
    // page (3, -2) gives 3_-2_.data and 3_-2.jpg.
    const std::string heightPath = lodFolder + "/heights/" + IntToString(mPageX) + "_" + IntToString(mPageZ) + "_" + ".data";
    {
        std::ofstream out(heightPath, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Also catches a file that could not be opened, since writing to an unopened stream leaves
        // it in a failed state.
        if (!out)
            throw ZylEngine::Exception("The height file " + heightPath + " could not be written.");
    }

    // A cancel during the colours leaves the height file on disk without its texture.
    if (!samplePageColours(*this, sampler, r, t, mPageX, mPageZ, scale, heights, normals, mImage))
        return;
    mImage.save(lodFolder + "/texture/" + IntToString(mPageX) + "_" + IntToString(mPageZ) + ".jpg");
    // Rests after a finished page only; a cancelled one returns earlier. The fraction is dropped,
    // so 2.5 waits 2 ms, and the value must not be negative.
    std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<unsigned>(mPauseMilliseconds)));
}

} // namespace ZylPagedTerrain
