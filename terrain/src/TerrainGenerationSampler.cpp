/*
 * Works out terrain height, colour and normal at a point by running through ordered lists of
 * layers, with separate lists for land and water. Each evaluation starts from the base height or
 * base colour, and each layer that returns true is blended onto the result so far, so the order of
 * the layers matters. The sampling methods are const and write only to their output argument.
 */
#include "ZylPagedTerrain/TerrainGenerationSampler.h"

namespace ZylPagedTerrain {

using ZylEngine::Math::Color;
using ZylEngine::Math::Vector3;

namespace {
// Compares by address and takes out the first match only, so a layer that was added twice needs
// two calls. An unknown layer changes nothing. The return right after erase matters, as the
// iterator is no longer valid.
template <class List, class Layer>
void removeFirst(List& list, Layer* layer)
{
    for (auto it = list.begin(); it != list.end(); ++it)
        if (it->get() == layer) {
            list.erase(it);
            return;
        }
}
} // namespace

// Until layers are added, each point has just baseHeight and baseColor.
TerrainGenerationSampler::TerrainGenerationSampler(int pageResolution, float baseHeight, int textureResolution,
                                                   const Color& baseColor)
    : mPageResolution(pageResolution), mBaseHeight(baseHeight), mTextureResolution(textureResolution),
      mBaseColor(baseColor)
{
}

// Copies the lists but not the layers in them: both samplers then point to the same layer objects,
// and a changed layer setting shows in both.
TerrainGenerationSampler::TerrainGenerationSampler(const TerrainGenerationSampler& other)
    : ZylEngine::Base::RefCounted(other), mPageResolution(other.mPageResolution), mBaseHeight(other.mBaseHeight),
      mTextureResolution(other.mTextureResolution), mLandHeightLayers(other.mLandHeightLayers),
      mLandColorLayers(other.mLandColorLayers), mWaterHeightLayers(other.mWaterHeightLayers),
      mWaterColorLayers(other.mWaterColorLayers), mBaseColor(other.mBaseColor)
{
}

// Leaves the RefCounted base alone, because the references held to this object don't change when
// its contents do.
TerrainGenerationSampler& TerrainGenerationSampler::operator=(const TerrainGenerationSampler& other)
{
    mPageResolution = other.mPageResolution;
    mBaseHeight = other.mBaseHeight;
    mTextureResolution = other.mTextureResolution;
    mLandHeightLayers = other.mLandHeightLayers;
    mLandColorLayers = other.mLandColorLayers;
    mWaterHeightLayers = other.mWaterHeightLayers;
    mWaterColorLayers = other.mWaterColorLayers;
    mBaseColor = other.mBaseColor;
    return *this;
}

void TerrainGenerationSampler::removeLandHeightsLayer(TerrainGeneratorHeightLayer* layer) { removeFirst(mLandHeightLayers, layer); }
void TerrainGenerationSampler::removeLandColorsLayer(TerrainGeneratorColorLayer* layer) { removeFirst(mLandColorLayers, layer); }
void TerrainGenerationSampler::removeWaterHeightsLayer(TerrainGeneratorHeightLayer* layer) { removeFirst(mWaterHeightLayers, layer); }
void TerrainGenerationSampler::removeWaterColorsLayer(TerrainGeneratorColorLayer* layer) { removeFirst(mWaterColorLayers, layer); }

// Folds the layers over the base height in list order. From base 10, Add 5 and then Multiply 2
// gives 30, the other way round 25. A Set layer discards what the layers before it produced.
void TerrainGenerationSampler::sampleHeights(const HeightLayers& layers, double x, double z, float& height) const
{
    height = mBaseHeight;
    for (const auto& layer : layers) {
        float s = 0.0f;
        // False means that the layer has nothing to say at this point, so the height passes
        // through unchanged.
        if (!layer->sample(x, z, s))
            continue;
        switch (layer->getBlendMode()) {
        case TerrainBlendSet:
            height = s;
            break;
        case TerrainBlendAdd:
            height = height + s;
            break;
        case TerrainBlendSubtract:
            height = height - s;
            break;
        case TerrainBlendMultiply:
            height = height * s;
            break;
        }
    }
}

void TerrainGenerationSampler::sampleColors(const ColorLayers& layers, float height, const Vector3& normal, double x,
                                            double z, Color& colour) const
{
    colour = mBaseColor;
    for (const auto& layer : layers) {
        // Starts with alpha 0, so a layer that returns true without writing a colour gets no
        // weight below.
        Color c(0.0f, 0.0f, 0.0f, 0.0f);
        if (!layer->sample(height, normal, x, z, c))
            continue;
        Color target;
        switch (layer->getBlendMode()) {
        case TerrainBlendSet:
            target = c;
            break;
        case TerrainBlendAdd:
            target = colour + c;
            break;
        case TerrainBlendSubtract:
            target = colour - c;
            break;
        case TerrainBlendMultiply:
            target = colour * c;
            break;
        default:
            continue;
        }
        // The blend mode picks the target and the layer's alpha decides how far to move towards
        // it. With 0.2 in a channel, an Add layer of 0.4 and alpha 0.5, the target is 0.6 and the
        // result 0.2 + 0.4 * 0.5 = 0.4.
        colour = colour + (target - colour) * c.a;
        // Alpha serves only as a weight, so the result is made opaque again after each layer. If
        // no layer applies, the base colour keeps its own alpha.
        colour.a = 1.0f;
    }
}

void TerrainGenerationSampler::sampleLandHeight(double x, double z, float& height) const
{
    sampleHeights(mLandHeightLayers, x, z, height);
}

void TerrainGenerationSampler::sampleWaterHeight(double x, double z, float& height) const
{
    sampleHeights(mWaterHeightLayers, x, z, height);
}

// Ignores the height passed in and samples it again at exactly (x, z), so colour layers see the
// point's own height and not that of a nearby grid sample. The price is a full pass over the
// height layers per call. sampleWaterColor uses the height it is given.
void TerrainGenerationSampler::sampleLandColor(float, const Vector3& normal, double x, double z, Color& colour) const
{
    float h = 0.0f;
    sampleLandHeight(x, z, h);
    sampleColors(mLandColorLayers, h, normal, x, z, colour);
}

void TerrainGenerationSampler::sampleWaterColor(float height, const Vector3& normal, double x, double z,
                                                Color& colour) const
{
    sampleColors(mWaterColorLayers, height, normal, x, z, colour);
}

// Takes heights sampleDistance away on both sides along x and z and crosses the two difference
// vectors. x and z are negated, so the normal belongs to mirrored axes: ground rising by 1 per
// unit towards +x, at distance and scale 1, gives (4, 4, 0) before normalizing. Neither distance
// nor scale may be 0, or the cross product vanishes.
void TerrainGenerationSampler::sampleLandNormalHeight(float sampleDistance, float horizontalScale, double x, double z,
                                                      Vector3& normal) const
{
    const double d = sampleDistance;
    const double s = horizontalScale;
    const double xs[4] = {x - d, x + d, x, x};
    const double zs[4] = {z, z, z - d, z + d};
    Vector3 p[4];
    for (int i = 0; i < 4; ++i) {
        float h = 0.0f;
        sampleLandHeight(xs[i], zs[i], h);
        p[i] = Vector3(static_cast<float>(-(xs[i] * s)), h, static_cast<float>(-(zs[i] * s)));
    }
    normal = (p[2] - p[3]).crossProduct(p[0] - p[1]);
    normal.normalize();
}

} // namespace ZylPagedTerrain
