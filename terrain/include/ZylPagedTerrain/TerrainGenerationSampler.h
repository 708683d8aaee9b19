/*
 * Holds the recipe for generated terrain as four ordered layer stacks, a base height, a base
 * colour and two resolutions, and answers queries for height, colour and normal at world points.
 * Callers fill the stacks first, then hand the sampler to page tasks, which keep it by RefPointer
 * and fill their pages from it on workers. The stacks carry no lock, so adding, removing or
 * clearing layers must not overlap with a running task.
 */
#pragma once

#include <vector>

#include "ZylEngine/Base/RefCounted.h"
#include "ZylEngine/Math/Color.h"
#include "ZylEngine/Math/Vector3.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylPagedTerrain/TerrainGeneratorLayer.h"

namespace ZylPagedTerrain {

/// The generator's four layer stacks (land and water heights and colours), blended in order,
/// with the resolutions of generated pages. Sampling is const and may run on many workers.
class TerrainGenerationSampler : public ZylEngine::Base::RefCounted {
public:
    using HeightLayers = std::vector<ZylEngine::Tools::RefPointer<TerrainGeneratorHeightLayer>>;
    using ColorLayers = std::vector<ZylEngine::Tools::RefPointer<TerrainGeneratorColorLayer>>;

    // The page resolution counts one border sample on each side: with 258, samples 1 to 256 span
    // the page. TerrainPage::setHeights throws outside 4 to 258, so keep the value in that range.
    TerrainGenerationSampler(int pageResolution, float baseHeight, int textureResolution,
                             const ZylEngine::Math::Color& baseColor);
    TerrainGenerationSampler(const TerrainGenerationSampler& other);
    TerrainGenerationSampler& operator=(const TerrainGenerationSampler& other);

    // Appends at the end, and each layer blends with the result of those before it, so call order
    // shapes the terrain. Adding the same layer twice gives it two entries.
    void addLandHeightsLayer(TerrainGeneratorHeightLayer* layer) { mLandHeightLayers.emplace_back(layer); }
    void addLandColorsLayer(TerrainGeneratorColorLayer* layer) { mLandColorLayers.emplace_back(layer); }
    void addWaterHeightsLayer(TerrainGeneratorHeightLayer* layer) { mWaterHeightLayers.emplace_back(layer); }
    void addWaterColorsLayer(TerrainGeneratorColorLayer* layer) { mWaterColorLayers.emplace_back(layer); }
    void removeLandHeightsLayer(TerrainGeneratorHeightLayer* layer);
    void removeLandColorsLayer(TerrainGeneratorColorLayer* layer);
    void removeWaterHeightsLayer(TerrainGeneratorHeightLayer* layer);
    void removeWaterColorsLayer(TerrainGeneratorColorLayer* layer);
    void clearLandHeightsLayers() { mLandHeightLayers.clear(); }
    void clearLandColorsLayers() { mLandColorLayers.clear(); }
    void clearWaterHeightsLayers() { mWaterHeightLayers.clear(); }
    void clearWaterColorsLayers() { mWaterColorLayers.clear(); }

    int getPageResolution() const { return mPageResolution; }
    int getTextureResolution() const { return mTextureResolution; }
    // This is the live stack, not a copy: adding or removing layers while iterating over it can
    // invalidate the iterators.
    const HeightLayers& getLandHeightLayers() const { return mLandHeightLayers; }
    const ColorLayers& getLandColorLayers() const { return mLandColorLayers; }

    // Pass world coordinates as doubles: from 8,388,608 upward a float can no longer hold half
    // units.
    void sampleLandHeight(double x, double z, float& height) const;
    void sampleWaterHeight(double x, double z, float& height) const;
    /// The land height is sampled afresh; the given height is not used.
    void sampleLandColor(float height, const ZylEngine::Math::Vector3& normal, double x, double z,
                         ZylEngine::Math::Color& colour) const;
    void sampleWaterColor(float height, const ZylEngine::Math::Vector3& normal, double x, double z,
                          ZylEngine::Math::Color& colour) const;
    void sampleLandNormalHeight(float sampleDistance, float horizontalScale, double x, double z,
                                ZylEngine::Math::Vector3& normal) const;

private:
    void sampleHeights(const HeightLayers& layers, double x, double z, float& height) const;
    void sampleColors(const ColorLayers& layers, float height, const ZylEngine::Math::Vector3& normal, double x,
                      double z, ZylEngine::Math::Color& colour) const;

    int32_t mPageResolution;
    float mBaseHeight;
    int32_t mTextureResolution;
    // Element order is blend order, so a reordering changes the output.
    HeightLayers mLandHeightLayers;
    ColorLayers mLandColorLayers;
    HeightLayers mWaterHeightLayers;
    ColorLayers mWaterColorLayers;
    ZylEngine::Math::Color mBaseColor;
};

} // namespace ZylPagedTerrain
