#pragma once

#include <string>
#include <vector>

#include "ZylEngine/Base/Task.h"
#include "ZylEngine/Math/Rectangle.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylGraphics/Images/Image.h"
#include "ZylGraphics/Scene/PagedSceneXZ.h"
#include "ZylPagedTerrain/PagedTerrain.h"
#include "ZylPagedTerrain/TerrainGenerationSampler.h"

namespace ZylPagedTerrain {

/// Told on the main thread when a generated page is finished or unloaded.
class TerrainGenerationCompleteCallback : public ZylEngine::Base::RefCounted {
public:
    virtual void onLoadPage(ZylGraphics::PagedSceneXZ& scene, int pageX, int pageZ, int lod) {}
    virtual void onUnloadPage(ZylGraphics::PagedSceneXZ& scene, int pageX, int pageZ, int lod) {}
};

/// The generator's side of a page, shared by the tasks: world points of the height grid are
/// counted in level-0 pages, grid samples 1 … R - 2 spanning the page.
struct GeneratedPageGrid {
    int resolution = 0;
    std::vector<float> heights;
    std::vector<ZylEngine::Math::Vector3> normals;
};

/// The texel-to-grid mapping of a generated page: texel i of T lies at u = i / (T - 1), and
/// reads the grid sample 1 + round(u · (R - 3)).
int texelGridSample(int texel, int textureResolution, int pageResolution);

/// A page source for the driver that generates its pages from a sampler on the pool.
class TerrainGenerationCallback : public TerrainLoadCallback {
public:
    TerrainGenerationCallback(ZylGraphics::PagedSceneXZ* scene, PagedTerrain* pagedTerrain,
                              TerrainGenerationSampler* sampler, TerrainGenerationCompleteCallback* completeCallback);

    TerrainPage* onLoadPage(ZylGraphics::PagedSceneXZ& scene, int pageX, int pageZ, int lod,
                            ZylPhysics::PhysicsScene* physicsScene) override;
    void onUnloadPage(ZylGraphics::PagedSceneXZ& scene, int pageX, int pageZ, int lod,
                      ZylPhysics::PhysicsScene* physicsScene) override;
    void stopGeneration() {}

private:
    ZylEngine::Tools::WeakPointer<ZylGraphics::PagedSceneXZ> mScene;
    ZylEngine::Tools::WeakPointer<PagedTerrain> mPagedTerrain;
    ZylEngine::Tools::RefPointer<TerrainGenerationSampler> mSampler;
    ZylEngine::Tools::RefPointer<TerrainGenerationCompleteCallback> mCompleteCallback;
};

/// Fills one page of the paged scene from the sampler: heights, normals and colour texture on a
/// worker; buffers, texture, node and the complete callback on the main thread.
class GenerateTerrainPageTask : public ZylEngine::Base::Task {
public:
    GenerateTerrainPageTask(ZylGraphics::PagedSceneXZ* scene, PagedTerrain* pagedTerrain, TerrainPage* page,
                            TerrainGenerationSampler* sampler, TerrainGenerationCompleteCallback* completeCallback,
                            int pageX, int pageZ, int lod, bool basicCollision);

    void prepare() override;
    void run() override;
    void cleanup() override;

    const ZylGraphics::Image& getImage() const { return mImage; }
    bool getHeightsSet() const { return mHeightsSet; }

private:
    ZylEngine::Tools::RefPointer<ZylGraphics::PagedSceneXZ> mScene;
    ZylEngine::Tools::RefPointer<PagedTerrain> mPagedTerrain;
    ZylEngine::Tools::RefPointer<TerrainPage> mPage;
    ZylEngine::Tools::RefPointer<TerrainGenerationSampler> mSampler;
    ZylEngine::Tools::RefPointer<TerrainGenerationCompleteCallback> mCompleteCallback;
    ZylGraphics::Image mImage;
    bool mBasicCollision;
    int32_t mPageX;
    int32_t mPageZ;
    int32_t mLOD;
    // Read from the scene on the queuing thread.
    float mPageSize = 0.0f;
    int mChildPages = 1;
    ZylGraphics::PixelFormat mTextureFormat = ZylGraphics::PixelFormat::RGBA8;
    bool mHeightsSet = false;
};

/// Fills one page over an arbitrary world rectangle, outside any paged scene.
class GenerateTerrainPageTask2 : public ZylEngine::Base::Task {
public:
    GenerateTerrainPageTask2(TerrainPage* page, int pageSize, TerrainGenerationSampler* sampler,
                             const ZylEngine::Math::Rectangle& area, bool basicCollision);

    void prepare() override;
    void run() override;
    void cleanup() override;

    const ZylGraphics::Image& getImage() const { return mImage; }

private:
    ZylEngine::Tools::RefPointer<TerrainPage> mPage;
    ZylEngine::Tools::RefPointer<TerrainGenerationSampler> mSampler;
    ZylGraphics::Image mImage;
    bool mBasicCollision;
    ZylEngine::Math::Rectangle mArea;
    int32_t mPageSize;
    ZylGraphics::PixelFormat mTextureFormat = ZylGraphics::PixelFormat::RGBA8;
    bool mHeightsSet = false;
};

/// Generates one page exactly as the page task does and writes its height file and colour
/// image under "TerrainOutput/lod-L/heights" and ".../texture", then pauses its worker.
class GenerateTerrainAndSaveTask : public ZylEngine::Base::Task {
public:
    GenerateTerrainAndSaveTask(ZylGraphics::PagedSceneXZ* scene, PagedTerrain* pagedTerrain,
                               TerrainGenerationSampler* sampler, TerrainGenerationCompleteCallback* completeCallback,
                               int pageX, int pageZ, int lod, float pauseMilliseconds);

    void prepare() override {}
    void run() override;
    void cleanup() override {}

    static constexpr const char* OutputFolder = "TerrainOutput";

private:
    ZylEngine::Tools::RefPointer<ZylGraphics::PagedSceneXZ> mScene;
    ZylEngine::Tools::RefPointer<PagedTerrain> mPagedTerrain;
    ZylEngine::Tools::RefPointer<TerrainGenerationSampler> mSampler;
    ZylEngine::Tools::RefPointer<TerrainGenerationCompleteCallback> mCompleteCallback;
    ZylGraphics::Image mImage;
    int32_t mPageX;
    int32_t mPageZ;
    int32_t mLOD;
    float mPauseMilliseconds;
    float mPageSize;
    int mChildPages;
};

/// The height file bytes of a grid: R, the compressed size and the zlib block of R² heights and
/// the normals' x and z bytes, column by column.
std::string makeHeightFile(int resolution, const std::vector<float>& heights,
                           const std::vector<ZylEngine::Math::Vector3>& normals);

} // namespace ZylPagedTerrain
